// The frames a person waits for in the editor, against the frame that shows
// the bare picture at the same zoom and device pixel ratio.
//
//   bench_canvas [cycles]
//   QT_SCALE_FACTOR=2 bench_canvas [cycles]     (device pixel ratio 2)
//
// Writes a 5120 × 2880 screenshot-like PNG stated at 144 dpi and opens it with
// EditorController::open, as a capture is opened, on a 2560 × 1440 pixel
// offscreen screen (unless QT_QPA_PLATFORM names another). One editor gets
// 200 finished marks (pen strokes of 200 points, fields, arrows; 50 labelled),
// a second one stays bare. At 100 % and at 400 % zoom, each cycle times, in
// turn: the pointer moves of a stroke, its end (release, label field open,
// next paint), the label closed with Return, an undo, a zoom step in and one
// out, two 40-pixel scroll steps (when zoomed in), and a full frame of the
// bare editor drawn from scratch and from its kept layers. A frame is the
// event and every paint it causes. The reference is the bare picture as the
// view shows it, drawn in one call into a buffer of the view's size, which
// does not depend on how the canvas draws. Prints median and 99th percentile
// in milliseconds, and each as a ratio to the reference's.

#include "bench/FrameTimes.h"
#include "bench/ScreenshotLike.h"
#include "core/Mark.h"
#include "core/SettingsStore.h"
#include "editor/CanvasView.h"
#include "editor/EditorController.h"
#include "editor/LabelField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace {

constexpr int movesPerStroke = 20;
constexpr int scrollStep = 40;

QList<Mark> manyMarks(QSizeF imageSize)
{
    QRandomGenerator random(7);
    auto somewhere = [&] {
        return QPointF(random.bounded(imageSize.width() - 800) + 200, random.bounded(imageSize.height() - 600) + 200);
    };
    QList<Mark> marks;
    for (int i = 0; i < 200; ++i) {
        const Ink ink = i % 7 == 6 ? Ink::erase : (i % 2 ? Ink::blue : Ink::red);
        const QString text = i % 4 == 0 ? QStringLiteral("Beschriftung Nummer %1").arg(i) : QString();
        const QPointF at = somewhere();
        if (i % 10 < 6) {
            QList<QPointF> points;
            for (int k = 0; k < 200; ++k)
                points.append(at + QPointF(3 * k, 40 * std::sin(k / 9.0)));
            marks.append({Tool::pen, ink, points, text, 6,
                          ink == Ink::erase ? std::optional(QColor(Qt::white)) : std::nullopt});
        } else if (i % 10 < 8) {
            marks.append({Tool::rect, ink, {at, at + QPointF(300, 160)}, text, 6, std::nullopt});
        } else {
            marks.append({Tool::arrow, ink == Ink::erase ? Ink::red : ink, {at + QPointF(140, -98), at}, text, 6,
                          std::nullopt});
        }
    }
    return marks;
}

// Counts the paints of one widget, so that a frame is timed until it was painted.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// One editor window as the benchmark drives it.
struct Editor {
    std::unique_ptr<EditorController> controller;
    CanvasView *canvas = nullptr;
    QScrollArea *scroll = nullptr;
    std::unique_ptr<PaintCounter> counter;

    bool open(const QString &path)
    {
        controller = EditorController::open(path, [](auto &&...) {});
        if (!controller)
            return false;
        canvas = controller->canvas();
        scroll = controller->window()->findChild<QScrollArea *>(QStringLiteral("canvasScroll"));
        counter = std::make_unique<PaintCounter>(canvas);
        QWidget *window = controller->window();
        window->show();
        QElapsedTimer waited;
        waited.start();
        while (!(window->windowHandle() && window->windowHandle()->isExposed()) && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        settle();
        return scroll != nullptr;
    }

    // Delivers what the last event asked for, its paints included.
    void settle() const
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // The time from the event to the end of the paints it caused.
    double frame(const std::function<void()> &event) const
    {
        const int paintsBefore = counter->paints;
        QElapsedTimer timer;
        timer.start();
        event();
        settle();
        const double ms = timer.nsecsElapsed() / 1e6;
        unpainted += counter->paints == paintsBefore;
        return ms;
    }
    mutable int unpainted = 0;  // frames whose event caused no paint of the canvas

    // Zooms like a pinch around the view's centre.
    void zoomTo(double zoom) const
    {
        QWidget *viewport = scroll->viewport();
        const QPointF centre = QRectF(viewport->rect()).center();
        QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, centre,
                                  centre, viewport->mapToGlobal(centre), zoom / controller->zoom() - 1, QPointF());
        QApplication::sendEvent(viewport, &pinch);
        settle();
    }

    void scrollTo(QPoint position) const
    {
        scroll->horizontalScrollBar()->setValue(position.x());
        scroll->verticalScrollBar()->setValue(position.y());
        settle();
    }

    void mouse(QEvent::Type type, QPointF position, Qt::MouseButtons buttons) const
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, position, canvas->mapToGlobal(position), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    }
};

void sendReturn(QWidget *widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(widget, &release);
}

const char *const kinds[] = {"pointer move in a stroke", "stroke end (release, field, paint)", "label closed",
                             "undo", "zoom step", "scroll step"};

struct Results {
    FrameTimes reference;
    FrameTimes bareDrawn;
    FrameTimes bareKept;
    std::map<QString, FrameTimes> kinds;
};

// The bare picture as the view shows it, drawn in one call into a buffer of
// the view's device pixels: the reference, the same whatever the canvas does.
// The buffer is made before the clock starts, as a window's backing store
// exists before a frame is drawn into it: fresh memory would add its page
// faults to the reference.
double referenceMs(const Editor &bare)
{
    QWidget *viewport = bare.scroll->viewport();
    const qreal ratio = bare.canvas->devicePixelRatioF();
    const QRect visible(bare.canvas->mapFrom(viewport, QPoint(0, 0)), viewport->size());
    static QImage frame;
    const QSize pixels = (QSizeF(visible.size()) * ratio).toSize();
    if (frame.size() != pixels) {
        frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::black);
    }
    frame.setDevicePixelRatio(ratio);
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&frame);
    painter.translate(-visible.topLeft());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(bare.canvas->size())), bare.canvas->image());
    painter.end();
    return timer.nsecsElapsed() / 1e6;
}

void measureCycle(Editor &marked, Editor &bare, double zoom, int cycle, Results &results)
{
    // One stroke near the view's centre, ended, labelled and undone.
    // A press on a label would open it instead of starting a stroke: the
    // stroke starts where there is none.
    QWidget *viewport = marked.scroll->viewport();
    const QPointF corner = marked.canvas->mapFrom(viewport, QPoint(0, 0));
    const double width = viewport->width() - movesPerStroke * 8 - 20, height = viewport->height() - 40;
    QPointF at;
    for (int attempt = 0; attempt < 400 && !marked.canvas->current(); ++attempt) {
        marked.canvas->endText();
        const int k = cycle * 31 + attempt;
        at = corner + QPointF(10 + std::fmod(k * 137.0, width), 20 + std::fmod(k * 89.0, height));
        marked.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        marked.settle();
    }
    if (!marked.canvas->current()) {
        std::fprintf(stderr, "no place to start a stroke\n");
        std::exit(1);
    }
    const qsizetype marksBefore = marked.canvas->marks().size();
    for (int i = 0; i < movesPerStroke; ++i) {
        at += QPointF(8, 5 * std::sin(i / 2.0));
        results.kinds[kinds[0]].add(marked.frame([&] { marked.mouse(QEvent::MouseMove, at, Qt::LeftButton); }));
    }
    results.kinds[kinds[1]].add(
        marked.frame([&] { marked.mouse(QEvent::MouseButtonRelease, at, Qt::NoButton); }));
    if (LabelField *field = marked.canvas->field())
        results.kinds[kinds[2]].add(marked.frame([&] { sendReturn(field); }));
    if (marked.canvas->marks().size() != marksBefore + 1) {
        std::fprintf(stderr, "the stroke made no mark\n");
        std::exit(1);
    }
    results.kinds[kinds[3]].add(marked.frame([&] { marked.canvas->undo(); }));

    results.reference.add(referenceMs(bare));
    results.bareDrawn.add(bare.frame([&] {
        bare.canvas->setLayersEnabled(false);
        bare.canvas->update();
    }));
    bare.canvas->setLayersEnabled(true);
    bare.canvas->update();
    bare.settle();
    results.bareKept.add(bare.frame([&] { bare.canvas->update(); }));
    marked.unpainted += bare.unpainted;
    bare.unpainted = 0;

    results.kinds[kinds[4]].add(marked.frame([&] { marked.controller->zoomIn(); }));
    results.kinds[kinds[4]].add(marked.frame([&] { marked.zoomTo(zoom); }));

    // Scrolls on in one direction, turning at the ends, so that every step
    // brings a strip into view.
    QScrollBar *bar = marked.scroll->verticalScrollBar();
    if (bar->maximum() > 0) {
        static int direction = 1;
        for (int i = 0; i < 2; ++i) {
            if (bar->value() + direction * scrollStep > bar->maximum() || bar->value() + direction * scrollStep < 0)
                direction = -direction;
            results.kinds[kinds[5]].add(marked.frame([&] { bar->setValue(bar->value() + direction * scrollStep); }));
        }
    }
}

void report(const Results &results, double zoom, const Editor &marked)
{
    const double ratio = marked.canvas->devicePixelRatioF();
    const QSize viewport = marked.scroll->viewport()->size();
    std::printf("\nzoom %.0f %%, device pixel ratio %g, viewport %d x %d (%d x %d device pixels)\n", zoom * 100,
                ratio, viewport.width(), viewport.height(), int(viewport.width() * ratio),
                int(viewport.height() * ratio));
    const double bare = results.reference.median();
    const double bareP99 = results.reference.p99();
    std::printf("  %-36s %9s %9s %7s %11s %11s\n", "frame", "median ms", "p99 ms", "frames", "median/bare",
                "p99/bare");
    auto line = [&](const char *name, const FrameTimes &times) {
        std::printf("  %-36s %9.2f %9.2f %7d %11.2f %11.2f\n", name, times.median(), times.p99(), times.count(),
                    times.median() / bare, times.p99() / bareP99);
    };
    line("bare picture, one call (reference)", results.reference);
    line("bare editor drawn from scratch", results.bareDrawn);
    line("bare editor from kept layers", results.bareKept);
    for (const char *kind : kinds) {
        const auto found = results.kinds.find(QString::fromLatin1(kind));
        if (found == results.kinds.end() || found->second.isEmpty()) {
            std::printf("  %-36s %9s %9s %7d %11s %11s\n", kind, "-", "-", 0, "-", "-");
            continue;
        }
        const FrameTimes &times = found->second;
        std::printf("  %-36s %9.2f %9.2f %7d %11.2f %11.2f\n", kind, times.median(), times.p99(), times.count(),
                    times.median() / bare, times.p99() / bareP99);
    }
    std::printf("  frames that painted nothing of the canvas: %d\n", marked.unpainted);
    std::fflush(stdout);
}

// A screen of 2560 × 1440 device pixels, like a common desktop monitor.
QString offscreenScreen(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("screens.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 2560, "height": 1440,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + offscreenScreen(dir)).toLocal8Bit());
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(5, atoi(argv[1])) : 50;
    SettingsStore::useSharedFile(dir.filePath(QStringLiteral("settings.json")));

    QImage picture = screenshotLike(5120, 2880);
    picture.setDotsPerMeterX(qRound(144 / 0.0254));
    picture.setDotsPerMeterY(qRound(144 / 0.0254));
    const QString path = dir.filePath(QStringLiteral("capture.png"));
    if (!picture.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return 1;
    }

    Editor bare, marked;
    if (!bare.open(path) || !marked.open(path)) {
        std::fprintf(stderr, "could not open the editor on %s\n", qPrintable(path));
        return 1;
    }
    for (const Mark &mark : manyMarks(QSizeF(picture.size())))
        marked.canvas->appendMark(mark);
    marked.canvas->setInk(Ink::red);
    marked.settle();

    const QSize canvasPoints = marked.canvas->size();
    std::printf("bench_canvas: picture %d x %d at 144 dpi, %lld marks (50 labelled), canvas %d x %d points at "
                "100 %%, device pixel ratio %g, %d cycles of %d pointer moves\n",
                picture.width(), picture.height(), static_cast<long long>(marked.canvas->marks().size()),
                canvasPoints.width(), canvasPoints.height(), marked.canvas->devicePixelRatioF(), cycles,
                movesPerStroke);

    for (double zoom : {1.0, 4.0}) {
        for (Editor *editor : {&bare, &marked}) {
            editor->zoomTo(zoom);
            QScrollBar *h = editor->scroll->horizontalScrollBar();
            QScrollBar *v = editor->scroll->verticalScrollBar();
            editor->scrollTo(QPoint(h->maximum() / 3, v->maximum() / 3));
        }
        Results results;
        marked.unpainted = 0;
        for (int cycle = 0; cycle < cycles; ++cycle)
            measureCycle(marked, bare, zoom, cycle, results);
        report(results, zoom, marked);
    }
    std::printf("\ngoal: every kind at most 3 x the reference, median and p99\n");
    return 0;
}
