#pragma once

// A screen capture that does what the test tells it: it records the file it
// was asked to write, and the test ends the capture with a picture written
// into that file, a cancel or a failure.

#include "platform/ScreenCapture.h"

#include <QFile>
#include <QImage>

class ScriptedScreenCapture : public ScreenCapture
{
public:
    Access granted = Access::granted;
    QStringList starts;

    Access access() const override { return granted; }
    QString accessHint() const override { return QString(); }
    void start(const QString &targetFile) override { starts << targetFile; }

    bool writeAndCapture(const QByteArray &bytes)
    {
        QFile file(starts.back());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return false;
        file.close();
        emit captured();
        return true;
    }
    void cancel() { emit cancelled(); }
    void fail(const QString &reason) { emit failed(reason); }
};
