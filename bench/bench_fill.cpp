// The fills of a zoom step on one thread: the marks' outlines filled by Qt's
// rasteriser and by the canvas's own, turn about.
//
//   QT_QPA_PLATFORM=offscreen bench_fill [rounds]
//
// Fills the outlines of 120 pen strokes like bench_canvas's (200 points each,
// wavy, 6 pixels wide, spread over a 5120 × 2880 picture) into an opaque
// image of the picture's size at three scales: a 5K picture fitted to a
// window, at a device pixel ratio of 2, and zoomed in. Prints the median of
// each in milliseconds, their ratio, and the largest difference of a pixel.

#include "core/PathFill.h"
#include "core/Renderer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QList<QPainterPath> strokeOutlines()
{
    QRandomGenerator random(7);
    QList<QPainterPath> outlines;
    QPen pen(Qt::red, 6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    for (int i = 0; i < 120; ++i) {
        const QPointF at(random.bounded(5120 - 800) + 200, random.bounded(2880 - 600) + 200);
        QList<QPointF> points;
        for (int k = 0; k < 200; ++k)
            points.append(at + QPointF(3 * k, 40 * std::sin(k / 9.0)));
        outlines.append(QPainterPathStroker(pen).createStroke(Renderer::smoothPath(points)));
    }
    return outlines;
}

int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            largest = std::max({largest, std::abs(qRed(rowA[x]) - qRed(rowB[x])),
                                std::abs(qGreen(rowA[x]) - qGreen(rowB[x]))});
    }
    return largest;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const QList<QPainterPath> outlines = strokeOutlines();
    const QColor ink(220, 40, 40);
    std::printf("120 strokes, %d rounds each, medians\n", rounds);
    std::printf("scale   Qt ms   own ms   own/Qt   largest pixel difference\n");
    for (double scale : {0.44, 0.88, 1.76}) {
        QImage image(QSize(int(5120 * scale), int(2880 * scale)), QImage::Format_RGB32);
        // The time of the fills alone, the image cleared before.
        const auto fillAll = [&](bool own) {
            image.fill(Qt::white);
            QElapsedTimer timer;
            timer.start();
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            for (const QPainterPath &outline : outlines) {
                if (own)
                    PathFill::fill(painter, outline, ink);
                else
                    painter.fillPath(outline, ink);
            }
            painter.end();
            return timer.nsecsElapsed() / 1e6;
        };
        // Turn about, so that a busy machine's drift falls on both.
        std::vector<double> qt, own;
        for (int i = 0; i < rounds; ++i) {
            qt.push_back(fillAll(false));
            own.push_back(fillAll(true));
        }
        std::sort(qt.begin(), qt.end());
        std::sort(own.begin(), own.end());
        fillAll(false);
        const QImage byQt = image.copy();
        fillAll(true);
        const double qtMs = qt[qt.size() / 2], ownMs = own[own.size() / 2];
        std::printf("%5.2f %7.2f %8.2f %8.2f   %d\n", scale, qtMs, ownMs, ownMs / qtMs, largestDifference(byQt, image));
    }
    return 0;
}
