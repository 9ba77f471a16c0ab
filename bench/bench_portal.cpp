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
// the measured time. Prints the medians and their ratio (goal <= 1.3), and
// where (b)'s time goes: up to the portal's answer on the bus, from there to
// the overlay painted (the picture is decoded alongside the overlay's window).
// Three kinds of capture: the first after start (one run), captures soon
// after another, while Pelkan keeps the last one's overlays, and captures
// after a pause, when nothing is kept any more.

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
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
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

// Where the time of one run of (b) went, each from the one before.
struct Stages {
    double answer, showing;
};
std::vector<Stages> stages;

// Hears the portal's answers on the bus, on a thread of its own: stamped when
// they arrive, even while the GUI thread is busy with the one before.
class AnswerWatch : public QObject
{
    Q_OBJECT

public:
    explicit AnswerWatch(const QElapsedTimer *timer) : m_timer(timer) {}

    // Starts hearing on the watching thread.
    void listen()
    {
        QDBusConnection::sessionBus().connect(QString(), QString(), QStringLiteral("org.freedesktop.portal.Request"),
                                              QStringLiteral("Response"), this, SLOT(answered()));
    }

    // Ms of the timer at the first answer since the last reset; negative
    // while there was none.
    std::atomic<double> at{-1};

public slots:
    void answered()
    {
        double none = -1;
        at.compare_exchange_strong(none, m_timer->nsecsElapsed() / 1e6);
    }

private:
    const QElapsedTimer *m_timer;
};

QElapsedTimer runTimer;
AnswerWatch *answerWatch = nullptr;

// (b): Pelkan's capture up to its overlay on screen.
double pelkanOverlay(PortalScreenshot &capture, const QString &target)
{
    QEventLoop loop;
    bool shown = false;
    QObject::connect(&capture, &PortalScreenshot::selectionShown, &loop, [&] { shown = true, loop.quit(); });
    QObject::connect(&capture, &ScreenCapture::captured, &loop, &QEventLoop::quit);
    QObject::connect(&capture, &ScreenCapture::cancelled, &loop, &QEventLoop::quit);
    QObject::connect(&capture, &ScreenCapture::failed, &loop, [&](const QString &reason) {
        std::fprintf(stderr, "capture failed: %s\n", qPrintable(reason));
        loop.quit();
    });
    QElapsedTimer &timer = runTimer;
    answerWatch->at = -1;
    timer.start();
    capture.start(target);
    loop.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!shown) {
        std::fprintf(stderr, "no overlay\n");
        return ms;
    }
    const double answeredAt = answerWatch->at;
    if (answeredAt >= 0)
        stages.push_back({answeredAt, ms - answeredAt});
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

// Interleaves the bare request and Pelkan's, run by run, and prints their
// medians and where Pelkan's time went.
void report(const QString &resolution, int scale, const char *kind, const std::function<double()> &pelkanRun,
            int runs)
{
    std::vector<double> bare, pelkan;
    stages.clear();
    for (int i = 0; i < runs; ++i) {
        bare.push_back(bareRoundTrip());
        pelkan.push_back(pelkanRun());
    }
    const double a = median(bare), b = median(pelkan);
    std::printf("%s scale %d, %s, %d runs: bare portal round trip %.1f ms, request to Pelkan's overlay painted "
                "%.1f ms, ratio %.2f (goal <= 1.3)\n",
                qPrintable(resolution), scale, kind, runs, a, b, b / a);
    std::vector<double> answer, showing;
    for (const Stages &run : stages) {
        answer.push_back(run.answer);
        showing.push_back(run.showing);
    }
    if (!stages.empty())
        std::printf("  medians: portal's answer on the bus %.1f ms, then picture read, decoded and overlay painted "
                    "%.1f ms\n",
                    median(answer), median(showing));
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
        QThread watching;
        AnswerWatch watch(&runTimer);
        runTimer.start();
        watch.moveToThread(&watching);
        watching.start();
        QMetaObject::invokeMethod(&watch, &AnswerWatch::listen, Qt::BlockingQueuedConnection);
        answerWatch = &watch;
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("shot.png"));
        bareRoundTrip(); // warm-up: the frontend and grim's first start
        // One capture object, as the running program has: its first capture,
        // then captures while it keeps the overlays of the one before.
        PortalScreenshot capture;
        const double firstBare = bareRoundTrip();
        stages.clear();
        const double first = pelkanOverlay(capture, target);
        std::printf("first capture after start: bare %.1f ms, Pelkan %.1f ms, ratio %.2f", firstBare, first,
                    first / firstBare);
        if (!stages.empty())
            std::printf(" (portal's answer %.1f ms, then %.1f ms)", stages.front().answer, stages.front().showing);
        std::printf("\n");
        report(resolution, scale, "again within the keep time (overlays kept)", [&] {
            return pelkanOverlay(capture, target);
        }, runs);
        // A new capture object keeps nothing, as after a pause longer than
        // the keep time; the graphics integration stays loaded, as it does.
        report(resolution, scale, "after a pause (nothing kept)", [&] {
            PortalScreenshot fresh;
            return pelkanOverlay(fresh, target);
        }, runs);
        watching.quit();
        watching.wait();
        desktop.endActivatedServices();
    }
    desktop.stop();
    return 0;
}

#include "bench_portal.moc"
