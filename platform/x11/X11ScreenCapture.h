#pragma once

#include "core/Outcome.h"
#include "platform/ScreenCapture.h"
#include "platform/ScreenSelection.h"

#include <QPointer>

// Captures on X11 with Pelkan's own overlay: every screen grabbed at once at
// its device resolution, frozen under the overlay, and the chosen pixels
// written as PNG (stated resolution 72 × the screen's device pixel ratio).
class X11ScreenCapture : public ScreenCapture
{
    Q_OBJECT

public:
    using ScreenCapture::ScreenCapture;
    ~X11ScreenCapture() override;

    Access access() const override { return Access::granted; }
    QString accessHint() const override { return QString(); }
    void start(const QString &targetFile) override;

    // The selection on screen while a capture runs; none otherwise.
    ScreenSelection *selection() const { return m_selection; }
    // Every screen now, at device resolution; failed when one cannot be read.
    static Outcome<QList<FrozenScreen>> grabScreens();
    // The frame of the window under a pixel of an overlay, in its pixels.
    static std::optional<QRect> windowAt(QWindow *overlay, QPoint pixel);
    // The picture as PNG into the existing file, without following a link.
    static Status writePicture(const QImage &picture, const QString &file);

signals:
    // The overlay under the pointer is on screen and holds the input.
    void selectionShown();

private:
    void finish();

    QPointer<ScreenSelection> m_selection;
};
