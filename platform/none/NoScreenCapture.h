#pragma once

#include "platform/ScreenCapture.h"

// A desktop Pelkan cannot capture on: every start fails with the reason.
class NoScreenCapture : public ScreenCapture
{
    Q_OBJECT

public:
    using ScreenCapture::ScreenCapture;

    Access access() const override { return Access::unsupported; }
    QString accessHint() const override;
    void start(const QString &targetFile) override;

    static QString reason();
};
