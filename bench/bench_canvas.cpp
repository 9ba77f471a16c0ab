// How long one canvas frame takes while a stroke is being drawn, against the
// frame of the bare image, in the same run.
//
//   bench_canvas [frames]
//
// A 5120 × 2880 screenshot-like image shown at 2560 × 1440 points (unit 2),
// with 200 finished marks: pen strokes of 200 points, fields, arrows, 50 of
// them labelled. A frame is one pointer move of the stroke and the redraw it
// causes (the partial one the canvas asks for, and for comparison a full
// one); the bare frame is a full redraw of the canvas without marks.

#include "editor/CanvasView.h"
#include "bench/Median.h"
#include "core/Prefs.h"
#include "bench/ScreenshotLike.h"
#include "core/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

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
            marks.append({Tool::pen, ink, points, text, 6, ink == Ink::erase ? std::optional(QColor(Qt::white)) : std::nullopt});
        } else if (i % 10 < 8) {
            marks.append({Tool::rect, ink, {at, at + QPointF(300, 160)}, text, 6, std::nullopt});
        } else {
            marks.append({Tool::arrow, ink == Ink::erase ? Ink::red : ink, {at + QPointF(140, -98), at}, text, 6,
                          std::nullopt});
        }
    }
    return marks;
}

void sendMouse(QWidget &widget, QEvent::Type type, QPointF position, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, widget.mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void showExposed(QWidget &widget)
{
    widget.show();
    QElapsedTimer waited;
    waited.start();
    while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    widget.repaint();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(5, atoi(argv[1])) : 200;
    QTemporaryDir dir;
    SettingsStore::useSharedFile(dir.filePath(QStringLiteral("settings.json")));

    const QImage image = screenshotLike(5120, 2880);
    const QSizeF points(2560, 1440);

    CanvasView bare(image, points);
    showExposed(bare);
    const double bareMs = medianMs(frames, [&] { bare.repaint(); });
    bare.setLayersEnabled(false);
    const double bareScratchMs = medianMs(std::max(5, frames / 20), [&] { bare.repaint(); });
    bare.hide();

    CanvasView canvas(image, points);
    for (const Mark &mark : manyMarks(QSizeF(image.size())))
        canvas.appendMark(mark);
    canvas.setInk(Ink::blue);
    showExposed(canvas);

    // A stroke of 200 points wandering over the marks, one frame per point.
    QPointF at(300, 300);
    int step = 0;
    auto nextPoint = [&] {
        ++step;
        at += QPointF(5, 3 * std::sin(step / 7.0) + (step % 400 < 200 ? 1 : -1));
        if (at.x() > 2400)
            at.setX(300);
        return at;
    };
    auto strokeFrames = [&](const std::function<void()> &redraw) {
        sendMouse(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton);
        const double ms = medianMs(frames, [&] {
            sendMouse(canvas, QEvent::MouseMove, nextPoint(), Qt::LeftButton);
            redraw();
        });
        sendMouse(canvas, QEvent::MouseButtonRelease, at, Qt::NoButton);
        canvas.endText();
        canvas.undo();
        canvas.repaint();
        return ms;
    };
    const double partialMs = strokeFrames([] { QCoreApplication::processEvents(); });
    const double fullMs = strokeFrames([&] { canvas.repaint(); });

    std::printf("canvas           %d x %d image at %g x %g points, widget %d x %d, %lld marks, %d frames\n",
                image.width(), image.height(), points.width(), points.height(), canvas.width(), canvas.height(),
                static_cast<long long>(canvas.marks().size()), frames);
    std::printf("bare image frame           %8.2f ms (drawn from scratch: %.2f ms)\n", bareMs, bareScratchMs);
    std::printf("stroke frame               %8.2f ms  ratio %.3f (goal <= 1.5)\n", partialMs, partialMs / bareMs);
    std::printf("stroke frame, full redraw  %8.2f ms  ratio %.3f\n", fullMs, fullMs / bareMs);
    return 0;
}
