// How long a screenshot through the portal takes in Pelkan against the bare
// portal round trip of the same request, on a private headless sway with the
// real xdg-desktop-portal and xdg-desktop-portal-wlr.
//
//   bench_portal [runs] [WIDTHxHEIGHT] [scale]
//
// Interleaves, run by run, (a) the bare request: Screenshot with interactive
// false, Response subscribed first, the answer's file left as it is; and (b)
// PortalScreenshot::start until Pelkan's selection overlay has been painted:
// the same request, then reading and removing the portal's file, decoding the
// picture and showing it full screen. The overlay is then cancelled outside
// the measured time. Prints the medians and their ratio (goal <= 1.3).

#include "platform/SelectionOverlay.h"
#include "platform/portal/PortalRequest.h"
#include "platform/portal/PortalScreenshot.h"
#include "tests/support/WaylandSession.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// (a): the floor any portal client pays.
double bareRoundTrip()
{
    PortalRequest request(QDBusConnection::sessionBus(), QStringLiteral("Bildschirmfoto"));
    QEventLoop loop;
    QString file;
    QElapsedTimer timer;
    timer.start();
    request.send(QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"), {QString()},
                 {{QStringLiteral("interactive"), false}}, std::chrono::seconds(20),
                 [&](const Outcome<QVariantMap> &outcome) {
                     if (outcome.isDone())
                         file = QUrl(outcome.value().value(QStringLiteral("uri")).toString()).toLocalFile();
                     loop.quit();
                 });
    loop.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (file.isEmpty())
        std::fprintf(stderr, "bare request failed\n");
    return ms;
}

// When the picture was read and decoded, within (b).
std::vector<double> decodedAt;

// (b): Pelkan's capture up to its overlay on screen.
double pelkanOverlay(const QString &target)
{
    PortalScreenshot capture;
    QEventLoop loop;
    bool shown = false;
    QObject::connect(&capture, &PortalScreenshot::selectionShown, &loop, [&] { shown = true, loop.quit(); });
    QObject::connect(&capture, &ScreenCapture::captured, &loop, &QEventLoop::quit);
    QObject::connect(&capture, &ScreenCapture::cancelled, &loop, &QEventLoop::quit);
    QObject::connect(&capture, &ScreenCapture::failed, &loop, [&](const QString &reason) {
        std::fprintf(stderr, "capture failed: %s\n", qPrintable(reason));
        loop.quit();
    });
    QElapsedTimer timer;
    QObject::connect(&capture, &PortalScreenshot::pictureReceived, &loop,
                     [&] { decodedAt.push_back(timer.nsecsElapsed() / 1e6); });
    timer.start();
    capture.start(target);
    loop.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!shown) {
        std::fprintf(stderr, "no overlay\n");
        return ms;
    }
    // Escape, as the user would press it, ends the selection.
    bool cancelled = false;
    QEventLoop ended;
    QObject::connect(&capture, &ScreenCapture::cancelled, &ended, [&] { cancelled = true, ended.quit(); });
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(capture.selection()->overlays().first(), &escape);
    if (!cancelled)
        ended.exec();
    // The overlay goes once the event loop has run.
    QCoreApplication::processEvents();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QString resolution = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("1920x1080");
    const int scale = argc > 3 ? std::max(1, atoi(argv[3])) : 1;
    WaylandSession desktop;
    if (!desktop.start(resolution, scale)) {
        std::fprintf(stderr, "headless Wayland desktop: %s\n", qPrintable(desktop.failure()));
        return 1;
    }
    desktop.enter();
    {
        QApplication app(argc, argv);
        if (!desktop.usePortals(WaylandSession::Portals::desktop)) {
            std::fprintf(stderr, "portals: %s\n", qPrintable(desktop.failure()));
            return 1;
        }
        QTemporaryDir dir;
        std::vector<double> bare, pelkan;
        bareRoundTrip(); // warm-up: the frontend and grim's first start
        for (int i = 0; i < runs; ++i) {
            bare.push_back(bareRoundTrip());
            pelkan.push_back(pelkanOverlay(dir.filePath(QStringLiteral("shot.png"))));
        }
        QFile::remove(QStringLiteral("/tmp/out.png"));
        const double a = median(bare), b = median(pelkan);
        std::printf("(of which %.1f ms up to the picture read and decoded)\n", median(decodedAt));
        std::printf("%s scale %d, %d runs: bare portal round trip %.1f ms, request to Pelkan's overlay painted "
                    "%.1f ms, ratio %.2f (goal <= 1.3)\n",
                    qPrintable(resolution), scale, runs, a, b, b / a);
        desktop.endActivatedServices();
    }
    desktop.stop();
    return 0;
}
