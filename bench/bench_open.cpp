// `pelkan BILD` with Pelkan running, against its floor, on Xvfb with openbox:
// from starting the command with a 5K PNG to the editor painted with the
// picture, against reading the same PNG and showing it in a bare Qt window
// until painted. The running Pelkan is played by this process with the real
// single-instance socket and capture flow; the command is the real program.
// A second floor is a bare Qt viewer started as its own process, as a user
// would start one from the shell instead: process start, read, window
// painted. Runs are interleaved (floor, viewer, road, ...) and medians printed.
//
//   bench_open [runs]               its own X server, 1920x1080
//   bench_open --here [runs]        on the display in DISPLAY
//   bench_open --viewer FILE        the bare viewer: prints "painted" once shown

#include "app/CaptureFlow.h"
#include "app/Delivery.h"
#include "app/PictureSource.h"
#include "app/SingleInstance.h"
#include "bench/ScreenshotLike.h"
#include "core/SettingsStore.h"
#include "editor/CanvasView.h"
#include "editor/EditorController.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11WindowSystem.h"
#include "tests/support/XvfbSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Notes the first paint of a widget, once it has reached the window.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(const QElapsedTimer &timer) : m_timer(timer) {}
    bool painted = false;
    double atMs = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted)
            QTimer::singleShot(0, this, [this] {
                if (!painted) {
                    painted = true;
                    atMs = m_timer.nsecsElapsed() / 1e6;
                }
            });
        return false;
    }

private:
    const QElapsedTimer &m_timer;
};

void waitFor(const bool &done, const QElapsedTimer &timer)
{
    while (!done && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// The floor: a bare window that shows a picture scaled into it, as any viewer does.
class PictureWindow : public QWidget
{
public:
    explicit PictureWindow(QImage image) : m_image(std::move(image)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_image);
    }

private:
    QImage m_image;
};

// The window of a bare viewer, sized as a viewer would size it.
void showFitting(PictureWindow &window)
{
    const QSize available = QGuiApplication::primaryScreen()->availableSize();
    window.resize(QSize(5120, 2880).scaled(available * 0.9, Qt::KeepAspectRatio));
    window.show();
}

int runViewer(const QString &path)
{
    QImage image;
    if (!QImageReader(path).read(&image))
        return 1;
    PictureWindow window(std::move(image));
    QElapsedTimer timer;
    PaintWatch watch(timer);
    window.installEventFilter(&watch);
    timer.start();
    showFitting(window);
    waitFor(watch.painted, timer);
    std::puts("painted");
    std::fflush(stdout);
    return 0;
}

double viewerMs(const QString &path, const char *program)
{
    QProcess viewer;
    QElapsedTimer timer;
    timer.start();
    viewer.start(QString::fromLocal8Bit(program), {QStringLiteral("--viewer"), path});
    while (!viewer.readAllStandardOutput().contains("painted") && timer.elapsed() < 30000)
        viewer.waitForReadyRead(5);
    const double ms = timer.nsecsElapsed() / 1e6;
    viewer.waitForFinished(10000);
    return ms;
}

double floorMs(const QString &path)
{
    QElapsedTimer timer;
    PaintWatch watch(timer);
    timer.start();
    QImage image;
    if (!QImageReader(path).read(&image))
        return -1;
    PictureWindow window(std::move(image));
    window.installEventFilter(&watch);
    showFitting(window);
    waitFor(watch.painted, timer);
    return watch.painted ? watch.atMs : -1;
}

struct RunningPelkan {
    X11ScreenCapture capture;
    X11WindowSystem windows;
    Delivery delivery{windows};
    CaptureFlow flow{capture, windows, delivery};
    SingleInstance instance;
    // Where the time of one run went, from the command's start.
    const QElapsedTimer *timer = nullptr;
    double requestedMs = 0, loadedMs = 0, shownMs = 0;
    RunningPelkan()
    {
        instance.onRequest = [this](const InstanceRequest &request) {
            requestedMs = timer->nsecsElapsed() / 1e6;
            const Status opened = flow.openPicture([this, &request] {
                Outcome<LoadedImage> picture = PictureSource::file(request.path);
                loadedMs = timer->nsecsElapsed() / 1e6;
                return picture;
            });
            shownMs = timer->nsecsElapsed() / 1e6;
            return opened;
        };
    }
};

double roadMs(RunningPelkan &pelkan, const QString &path)
{
    QElapsedTimer timer;
    PaintWatch watch(timer);
    const auto connection = QObject::connect(&pelkan.flow, &CaptureFlow::editorShown, [&pelkan, &watch] {
        pelkan.flow.editor()->canvas()->installEventFilter(&watch);
    });
    QProcess command;
    pelkan.timer = &timer;
    timer.start();
    command.start(QStringLiteral(PELKAN_BINARY), {path});
    waitFor(watch.painted, timer);
    QObject::disconnect(connection);
    command.waitForFinished(10000);
    if (command.exitCode() != 0)
        std::fprintf(stderr, "pelkan: %s\n", command.readAllStandardError().constData());
    if (pelkan.flow.editor())
        pelkan.flow.editor()->cancel();
    QCoreApplication::processEvents();
    return watch.painted ? watch.atMs : -1;
}

int measure(int runs, const char *program)
{
    QTemporaryDir dir;
    SettingsStore::useSharedFile(dir.filePath(QStringLiteral("settings.json")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    QImage picture = screenshotLike(5120, 2880);
    picture.setDotsPerMeterX(5669);  // 144 dpi: a capture of a screen at scale 2
    picture.setDotsPerMeterY(5669);
    const QString path = dir.filePath(QStringLiteral("Bildschirmfoto 5K.png"));
    if (!picture.save(path, "PNG"))
        return 1;
    RunningPelkan pelkan;
    if (pelkan.instance.listen().isFailed())
        return 1;
    std::vector<double> floors, viewers, roads, requested, loaded, shown;
    for (int i = 0; i < runs; ++i) {
        floors.push_back(floorMs(path));
        viewers.push_back(viewerMs(path, program));
        roads.push_back(roadMs(pelkan, path));
        requested.push_back(pelkan.requestedMs);
        loaded.push_back(pelkan.loadedMs - pelkan.requestedMs);
        shown.push_back(pelkan.shownMs - pelkan.loadedMs);
    }
    const double floor = median(floors), road = median(roads);
    std::printf("road, medians: command start -> request %.1f ms, read %.1f ms, editor built and shown %.1f ms\n",
                median(requested), median(loaded), median(shown));
    std::printf("5120x2880 PNG (%lld bytes), %d runs: bare read + window painted %.1f ms, "
                "pelkan BILD -> editor painted %.1f ms, ratio %.2f (goal <= 1.3)\n",
                QFileInfo(path).size(), runs, floor, road, road / floor);
    std::printf("bare viewer process started -> window painted %.1f ms; pelkan BILD against it %.2f\n",
                median(viewers), road / median(viewers));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--viewer") {
        QApplication app(argc, argv);
        return runViewer(QString::fromLocal8Bit(argv[2]));
    }
    if (argc > 1 && QByteArray(argv[1]) == "--here") {
        QApplication app(argc, argv);
        return measure(argc > 2 ? std::max(1, atoi(argv[2])) : 7, argv[0]);
    }
    XvfbSession desktop;
    if (!desktop.isRunning()) {
        std::fputs("Xvfb and openbox are needed\n", stderr);
        return 1;
    }
    return desktop.runClient(QString::fromLocal8Bit(argv[0]),
                             {QStringLiteral("--here"), argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("7")});
}
