#pragma once

#include "platform/OverlayShelf.h"
#include "platform/ScreenCapture.h"
#include "platform/ScreenSelection.h"
#include "platform/portal/PortalRequest.h"

#include <QDBusConnection>
#include <QFutureWatcher>
#include <QImage>
#include <QPointer>

#include <chrono>

// Screenshots through org.freedesktop.portal.Screenshot, the only way a
// Wayland client may read the screen. Asks for the whole screen without the
// portal's own dialog and lets the user choose the region on it in Pelkan's
// own selection overlay, one full-screen window per screen that the
// compositor places; a portal that refuses that is asked again with its
// dialog, and its selection taken as it comes. The file the portal wrote is
// read, removed (no copy stays where the user did not ask for one) and the
// chosen pixels written to the target with the output's scale as their
// resolution (72 dpi × scale), so a scale-2 picture states 144 dpi.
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
    // How long the overlays stay ready for the next capture: a series of
    // captures, each marked up between them.
    static constexpr std::chrono::milliseconds keepOverlaysFor{120000};

    explicit PortalScreenshot(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~PortalScreenshot() override;

    // Missing where no portal for screenshots runs: something to install.
    Access access() const override;
    QString accessTitle() const override;
    QString accessHint() const override;
    void start(const QString &targetFile) override;

    void setTimeouts(std::chrono::milliseconds wholeScreen, std::chrono::milliseconds interactive);

    // The scale (device pixels per logical pixel) of a whole-screen picture of
    // that width on a desktop of that logical width; the highest screen scale
    // (screenScale) when the widths say nothing, as for a region.
    static double pictureScale(int pictureWidth, int desktopWidth, double screenScale);
    // The screens' parts of a whole-desktop picture of that size; empty when
    // the screens do not fit into it at that scale.
    static QList<FrozenScreen> screensOf(const QFuture<QImage> &picture, QSize pixels, double scale);

    // The selection on screen while the user chooses a region; none otherwise.
    ScreenSelection *selection() const { return m_selection; }
    const OverlayShelf &shelf() const { return m_shelf; }

signals:
    // The picture as the portal gave it, once decoded: whole when wholeScreen
    // (the overlay is on its way or on screen), else the portal's own
    // selection, before it is written.
    void pictureReceived(const QImage &picture, bool wholeScreen);
    // The overlay that holds the input has been painted.
    void selectionShown();

private:
    void ask(bool interactive);
    void onAnswer(const Outcome<QVariantMap> &outcome, bool interactive);
    Outcome<QByteArray> takeFile(const QVariantMap &results);
    // Without Pelkan's overlay: the portal chose the region, or there is no screen to choose on.
    void writeAsItCame(const QByteArray &file, bool wholeScreen);
    void selectWhileDecoding(const QByteArray &file);
    void decoded();
    void select(QList<FrozenScreen> screens, double scale);
    void endSelection();
    Status write(const QImage &picture, double scale) const;
    void end(const Status &status);

    QDBusConnection m_bus;
    PortalRequest m_request;
    OverlayShelf m_shelf;
    QString m_target;
    QPointer<ScreenSelection> m_selection;
    QFutureWatcher<Outcome<QImage>> m_decoding;
    bool m_busy = false;
    std::chrono::milliseconds m_wholeScreenTimeout = defaultWholeScreenTimeout;
    std::chrono::milliseconds m_interactiveTimeout = defaultInteractiveTimeout;
};
