// The canvas's own fill of outlines: the coverage Qt's antialiased fill
// gives, the same pixels wherever the target starts, kept to every clip.

#include "core/PathFill.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

QPainterPath wavyStroke(QPointF at, int points, double width)
{
    QPainterPath path(at);
    for (int k = 1; k < points; ++k)
        path.lineTo(at + QPointF(3 * k, 40 * std::sin(k / 9.0)));
    QPen pen(Qt::black, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return QPainterPathStroker(pen).createStroke(path);
}

// A stroke that runs through itself, so that its outline winds twice there.
QPainterPath loopingStroke()
{
    QPainterPath path(QPointF(10, 60));
    path.cubicTo(QPointF(200, 0), QPointF(200, 120), QPointF(40, 20));
    path.lineTo(QPointF(220, 100));
    return QPainterPathStroker(QPen(Qt::black, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)).createStroke(path);
}

// A field's frame: an outer and an inner outline, the inside left clear.
QPainterPath frame()
{
    QPainterPath rect;
    rect.addRect(QRectF(20.3, 15.7, 150.2, 80.9));
    return QPainterPathStroker(QPen(Qt::black, 7, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin)).createStroke(rect);
}

QPainterPath triangle()
{
    QPainterPath path(QPointF(30.5, 90.2));
    path.lineTo(QPointF(160.7, 40.1));
    path.lineTo(QPointF(50.3, 10.9));
    path.closeSubpath();
    return path;
}

QImage blank(QSize size, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(size, format);
    image.fill(Qt::white);
    return image;
}

// Draws with a painter set up as the canvas sets up its own.
template <typename Draw>
QImage drawn(QImage image, const QTransform &transform, const Draw &draw)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(transform);
    draw(painter);
    return image;
}

struct Difference {
    int largest = 0;      // in any channel of any pixel
    double inkShare = 0;  // how much more (or less) ink one image holds, as a share of the other's
};

Difference compare(const QImage &a, const QImage &b)
{
    Difference difference;
    double inkA = 0, inkB = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (int shift : {0, 8, 16})
                difference.largest = std::max(difference.largest,
                                              std::abs(int((rowA[x] >> shift) & 0xff) - int((rowB[x] >> shift) & 0xff)));
            inkA += 255 - qGreen(rowA[x]);
            inkB += 255 - qGreen(rowB[x]);
        }
    }
    difference.inkShare = inkA > 0 ? std::abs(inkA - inkB) / inkA : inkB;
    return difference;
}

// How the path drawn here differs from the same path filled by Qt.
Difference againstQt(const QPainterPath &path, const QTransform &transform, QSize size, QImage::Format format,
                     const QColor &color, QImage *ours = nullptr)
{
    const QImage own = drawn(blank(size, format), transform,
                             [&](QPainter &painter) { PathFill::fill(painter, path, color); });
    const QImage qts = drawn(blank(size, format), transform, [&](QPainter &painter) { painter.fillPath(path, color); });
    if (ours)
        *ours = own;
    return compare(qts, own);
}

const QColor red(220, 30, 40);

} // namespace

class TestPathFill : public QObject
{
    Q_OBJECT

private slots:
    // The coverage is Qt's: the same ink in all, and no pixel far off (curves
    // are flattened a little differently).
    void coversAsQtDoes_data()
    {
        QTest::addColumn<QPainterPath>("path");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QColor>("color");
        QTest::newRow("long wavy stroke, screen scale") << wavyStroke({20, 200}, 200, 6) << 0.44 << red;
        QTest::newRow("long wavy stroke, zoomed in") << wavyStroke({20, 100}, 40, 6) << 3.5 << red;
        QTest::newRow("stroke through itself") << loopingStroke() << 1.7 << red;
        QTest::newRow("frame keeps its inside clear") << frame() << 1.3 << red;
        QTest::newRow("triangle") << triangle() << 1.0 << red;
        QTest::newRow("hairline stroke") << wavyStroke({20, 100}, 60, 0.3) << 1.0 << red;
        QTest::newRow("translucent") << wavyStroke({20, 100}, 60, 8) << 1.5 << QColor(40, 90, 220, 100);
        QTest::newRow("reaching past every edge") << wavyStroke({-100, 60}, 200, 30) << 1.0 << red;
    }
    void coversAsQtDoes()
    {
        QFETCH(QPainterPath, path);
        QFETCH(double, scale);
        QFETCH(QColor, color);
        const QTransform transform = QTransform::fromScale(scale, scale);
        for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
            const Difference difference = againstQt(path, transform, {420, 260}, format, color);
            QVERIFY2(difference.largest <= 48, qPrintable(QString::number(difference.largest)));
            // Qt's fill gives hairlines about 2 % too much ink.
            QVERIFY2(difference.inkShare < 0.03, qPrintable(QString::number(difference.inkShare)));
        }
    }

    // The ink laid down is the area inside the outline, to a hundredth of
    // a pixel or less per pixel along its edge.
    void inkIsTheAreaInside_data()
    {
        QTest::addColumn<QPainterPath>("path");
        QTest::addColumn<double>("area");
        QPainterPath sliver(QPointF(10.3, 20.1));
        sliver.lineTo(QPointF(390.7, 160.2));
        sliver.lineTo(QPointF(390.2, 161.5));
        sliver.lineTo(QPointF(9.8, 21.4));
        sliver.closeSubpath();
        const double sliverArea = 0.5 * std::abs((390.7 - 10.3) * (161.5 - 20.1) - (390.2 - 10.3) * (160.2 - 20.1)) +
                                  0.5 * std::abs((390.2 - 10.3) * (21.4 - 20.1) - (9.8 - 10.3) * (161.5 - 20.1));
        QTest::newRow("triangle") << triangle()
                                  << 0.5 * std::abs((160.7 - 30.5) * (10.9 - 90.2) - (50.3 - 30.5) * (40.1 - 90.2));
        QTest::newRow("frame") << frame() << (157.2 * 87.9 - 143.2 * 73.9);
        QTest::newRow("slanted sliver") << sliver << sliverArea;
    }
    void inkIsTheAreaInside()
    {
        QFETCH(QPainterPath, path);
        QFETCH(double, area);
        const QImage image = drawn(blank({420, 260}), QTransform(),
                                   [&](QPainter &painter) { PathFill::fill(painter, path, Qt::black); });
        double ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                ink += (255 - qGreen(image.pixel(x, y))) / 255.0;
        }
        QVERIFY2(std::abs(ink - area) < 0.005 * area + 1, qPrintable(QStringLiteral("%1 against %2").arg(ink).arg(area)));
    }

    // A painter shifted by whole device pixels, and clipped to part of its
    // image, draws that part with the same pixels: the canvas draws parts of
    // its view one by one and must match the view drawn whole.
    void samePixelsWhereverTheTargetStarts_data()
    {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("right and down") << QPoint(17, 33) << qreal(1);
        QTest::newRow("left and up") << QPoint(-45, -12) << qreal(1);
        QTest::newRow("device pixel ratio 2") << QPoint(23, 9) << qreal(2);
    }
    void samePixelsWhereverTheTargetStarts()
    {
        QFETCH(QPoint, offset);
        QFETCH(qreal, ratio);
        const QPainterPath path = wavyStroke({20.37, 120.81}, 120, 6);
        const QTransform view(0.6137, 0, 0, -0.6137, 3.25, 190.5);
        QImage whole = blank(QSize(400, 200) * ratio);
        whole.setDevicePixelRatio(ratio);
        whole = drawn(whole, view, [&](QPainter &painter) { PathFill::fill(painter, path, red); });

        // Part of the view, from (100, 40) on, in an image that starts elsewhere.
        const QRect part(100, 40, 150, 120);
        QImage shifted = blank((QSize(400, 200) + QSize(std::abs(offset.x()), std::abs(offset.y()))) * ratio);
        shifted.setDevicePixelRatio(ratio);
        {
            QPainter painter(&shifted);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(offset.x() > 0 ? offset.x() : 0, offset.y() > 0 ? offset.y() : 0);
            painter.setClipRect(part);
            painter.setTransform(view, true);
            PathFill::fill(painter, path, red);
        }
        const QPoint corner = (part.topLeft() + QPoint(std::max(offset.x(), 0), std::max(offset.y(), 0))) * ratio;
        const QRect devicePart(part.topLeft() * ratio, part.size() * ratio);
        QCOMPARE(shifted.copy(QRect(corner, devicePart.size())), whole.copy(devicePart));
        // Outside the clip nothing is drawn.
        QImage outside = shifted;
        outside.setDevicePixelRatio(1);
        QPainter(&outside).fillRect(QRect(corner, devicePart.size()), Qt::white);
        QCOMPARE(outside, blank(shifted.size()));
    }

    // Clips Qt keeps to and this fill cannot (not a rectangle on whole pixels,
    // or a turned painter) leave the fill to Qt, which keeps to them.
    void clipsKeptToAlways_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("round clip") << 0;
        QTest::newRow("rectangle on half pixels") << 1;
        QTest::newRow("turned painter") << 2;
        QTest::newRow("clip region of two rectangles") << 3;
    }
    void clipsKeptToAlways()
    {
        QFETCH(int, kind);
        const QPainterPath path = wavyStroke({0, 100}, 140, 60);
        QPainterPath clip;
        QImage image = blank({400, 200});
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            switch (kind) {
            case 0:
                clip.addEllipse(QRectF(100, 50, 150, 100));
                painter.setClipPath(clip);
                break;
            case 1:
                clip.addRect(QRectF(100.5, 50.5, 150, 100));
                painter.setClipRect(QRectF(100.5, 50.5, 150, 100));
                break;
            case 2:
                clip.addRect(QRectF(100, 50, 150, 100));
                painter.setClipRect(QRect(100, 50, 150, 100));
                painter.translate(200, 100);
                painter.rotate(20);
                painter.translate(-200, -100);
                break;
            case 3:
                clip.addRect(QRectF(100, 50, 50, 100));
                clip.addRect(QRectF(200, 50, 50, 100));
                painter.setClipRegion(QRegion(100, 50, 50, 100) + QRegion(200, 50, 50, 100));
                break;
            }
            PathFill::fill(painter, path, red);
        }
        int drawnInside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == qRgb(255, 255, 255))
                    continue;
                // Antialiased clips may reach into the pixels along their edge.
                QVERIFY2(clip.intersects(QRectF(x - 1, y - 1, 3, 3)), qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
                ++drawnInside;
            }
        }
        QVERIFY(drawnInside > 1000);
    }

    // A mark reaching millions of pixels off the screen, as a long picture
    // zoomed in far may have, still shows the part in view.
    void farReachingOutlinesShowTheirVisiblePart_data()
    {
        QTest::addColumn<QPainterPath>("path");
        QPainterPath wedge(QPointF(20.5, 30.25));
        wedge.lineTo(QPointF(5e6, 80));
        wedge.lineTo(QPointF(3e6, -4e6));
        wedge.closeSubpath();
        QPainterPath band(QPointF(-7e6, 40.3));
        band.lineTo(QPointF(9e6, 60.7));
        band.lineTo(QPointF(9e6, 75.2));
        band.lineTo(QPointF(-7e6, 52.9));
        band.closeSubpath();
        QTest::newRow("a wedge to far right") << wedge;
        QTest::newRow("a band through, far on both sides") << band;
    }
    void farReachingOutlinesShowTheirVisiblePart()
    {
        QFETCH(QPainterPath, path);
        QImage ours;
        const Difference difference =
            againstQt(path, QTransform(), {200, 100}, QImage::Format_ARGB32_Premultiplied, red, &ours);
        QVERIFY2(difference.largest <= 48, qPrintable(QString::number(difference.largest)));
        QVERIFY2(difference.inkShare < 0.01, qPrintable(QString::number(difference.inkShare)));
        QVERIFY(ours != blank({200, 100}));
    }

    // Outlines that cannot be drawn draw nothing, and do not stall.
    void unusableOutlinesDrawNothing_data()
    {
        QTest::addColumn<QPainterPath>("path");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QPainterPath withNan(QPointF(10, 10));
        withNan.lineTo(QPointF(nan, 50));
        withNan.lineTo(QPointF(80, 90));
        QPainterPath infinite(QPointF(10, 10));
        infinite.lineTo(QPointF(std::numeric_limits<double>::infinity(), 20));
        infinite.lineTo(QPointF(80, 90));
        QPainterPath flat(QPointF(10, 10));
        flat.lineTo(QPointF(300, 10));
        QTest::newRow("empty") << QPainterPath();
        QTest::newRow("not a number") << withNan;
        QTest::newRow("infinitely far") << infinite;
        QTest::newRow("no area") << flat;
    }
    void unusableOutlinesDrawNothing()
    {
        QFETCH(QPainterPath, path);
        const QImage image = drawn(blank({200, 100}), QTransform(),
                                   [&](QPainter &painter) { PathFill::fill(painter, path, red); });
        QCOMPARE(image, blank({200, 100}));
    }
};

QTEST_MAIN(TestPathFill)
#include "tst_pathfill.moc"
