#pragma once

#include "platform/ScreenCapture.h"
#include "platform/portal/PortalRequest.h"

#include <QDBusConnection>
#include <QImage>

#include <chrono>

// Screenshots through org.freedesktop.portal.Screenshot, the only way a
// Wayland client may read the screen. Asks for the whole screen without the
// portal's own dialog; a portal that refuses that is asked again with its
// dialog, and its selection taken as it comes. The file the portal wrote is
// read, removed (no copy stays where the user did not ask for one) and
// written anew to the target with the output's scale as its resolution
// (72 dpi × scale), so a scale-2 picture states 144 dpi.
class PortalScreenshot : public ScreenCapture
{
    Q_OBJECT

public:
    // Generous: the desktop may first ask the user for permission.
    static constexpr std::chrono::milliseconds defaultWholeScreenTimeout{60000};
    // The user selects a region in the portal's dialog.
    static constexpr std::chrono::milliseconds defaultInteractiveTimeout{300000};
    // Largest portal file read; a 8K screen's PNG is far below.
    static constexpr qint64 maxFileBytes = qint64(512) << 20;

    explicit PortalScreenshot(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    Access access() const override;
    QString accessHint() const override;
    void start(const QString &targetFile) override;

    void setTimeouts(std::chrono::milliseconds wholeScreen, std::chrono::milliseconds interactive);

    // The scale (device pixels per logical pixel) of a whole-screen picture of
    // that width on a desktop of that logical width; the highest screen scale
    // (screenScale) when the widths say nothing, as for a region.
    static double pictureScale(int pictureWidth, int desktopWidth, double screenScale);

signals:
    // The picture as the portal gave it, before it is written: whole when
    // wholeScreen (no selection made yet), else the portal's own selection.
    void pictureReceived(const QImage &picture, bool wholeScreen);

private:
    void ask(bool interactive);
    void onAnswer(const Outcome<QVariantMap> &outcome, bool interactive);
    Status takePicture(const QVariantMap &results, bool wholeScreen);
    void end(const Status &status);

    QDBusConnection m_bus;
    PortalRequest m_request;
    QString m_target;
    bool m_busy = false;
    std::chrono::milliseconds m_wholeScreenTimeout = defaultWholeScreenTimeout;
    std::chrono::milliseconds m_interactiveTimeout = defaultInteractiveTimeout;
};
