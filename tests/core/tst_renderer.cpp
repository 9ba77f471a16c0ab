// Drawing of marks and placement of their labels, checked on rendered pixels.

#include "core/LabelFont.h"
#include "core/Palette.h"
#include "core/Prefs.h"
#include "core/Renderer.h"
#include "core/WrappedText.h"
#include "tests/support/TestSupport.h"

#include <QFontInfo>
#include <QPainter>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QTextOption>

namespace {

// Renders marks onto a white picture of the given size, image coordinates y up.
QImage render(const QList<Mark> &marks, QSize size, double unit = 1)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The translation has to come before the flip: image y = 0 then lands on the bottom edge of
    // the picture and y = height on the top one. The other way round, everything would be drawn
    // outside the picture.
    painter.translate(0, size.height());
    painter.scale(1, -1);
    Renderer::draw(painter, marks, unit, QSizeF(size));
    return image;
}

// The pixel whose centre is nearest to the image point (y up).
QColor pixelAt(const QImage &image, QPointF point)
{
    // Flips y up to Qt's rows counted from the top. In a picture 100 high, y = 50.5 gives row 100
    // - 1 - 50 = 49, which covers y from 50 to 51. Tests therefore sample at .5 to hit pixel
    // centres exactly.
    return image.pixelColor(int(std::floor(point.x())), image.height() - 1 - int(std::floor(point.y())));
}

// A width of 0 counts as not set, so drawing falls back to the line width setting. The paint is
// left empty as well; tests that need one assign `fill` on the returned mark.
Mark mark(Tool tool, Ink ink, QList<QPointF> points, QString text = {}, double width = 0)
{
    return Mark{tool, ink, std::move(points), std::move(text), width, std::nullopt};
}

const QColor white(Qt::white);

} // namespace

// Qt Test calls each private slot as a test. A slot with a partner ending in _data runs once per
// row of that table, fetching the columns by name, so the names in addColumn and QFETCH must
// agree.
class TestRenderer : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. Tests that change the line width or the
    // change colour do not put them back, and others count on the defaults, so the settings must
    // be renewed here.
    void init() { QVERIFY(m_settings.renew()); }

    // Expected elements are listed as QPainterPath stores them: one for a move or a line, three
    // for a cubic curve (two controls, then the end point). Three input points thus give 1 + 3 + 1
    // = 5 elements.
    void smoothPathElements_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QList<QPointF>>("elements");
        QTest::newRow("none") << QList<QPointF>{} << QList<QPointF>{};
        QTest::newRow("one point is a dot") << QList<QPointF>{{5, 5}} << QList<QPointF>{{5, 5}, {5.01, 5}};
        QTest::newRow("two points are a line")
            << QList<QPointF>{{0, 0}, {10, 4}} << QList<QPointF>{{0, 0}, {10, 4}};
        // A quadratic curve to the midpoint of p1 and p2 with control p1 (stored as a
        // cubic with controls two thirds of the way to p1), then a line to p2.
        QTest::newRow("three points")
            << QList<QPointF>{{0, 0}, {30, 30}, {60, 0}}
            << QList<QPointF>{{0, 0}, {20, 20}, {35, 25}, {45, 15}, {60, 0}};
    }
    void smoothPathElements()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(QList<QPointF>, elements);
        const QPainterPath path = Renderer::smoothPath(points);
        // The count is compared first, because the loop indexes the path by the expected list and
        // would otherwise read past the end of a shorter path.
        QCOMPARE(path.elementCount(), elements.size());
        for (int i = 0; i < elements.size(); ++i) {
            const QPointF element = path.elementAt(i);
            // Coordinates are compared with a tolerance, since the two-thirds steps to the control
            // points cannot be represented exactly in binary.
            QVERIFY2(std::abs(element.x() - elements[i].x()) < 1e-9 && std::abs(element.y() - elements[i].y()) < 1e-9,
                     qPrintable(QStringLiteral("element %1").arg(i)));
        }
    }

    // The head of an arrow pointing right from (10, 50): inked at `inside`
    // pixels behind the tip, white at `outside` (too far back for a shorter head).
    void arrowHeadLength_data()
    {
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("head");
        // The three rows fit min(0.6 × length, max(16 × unit, 4 × width)) at unit 1. Here that is
        // min(12, max(16, 12)) = 12; the next rows give min(60, 16) = 16 and min(60, 20) = 20.
        QTest::newRow("short arrow: 0.6 × length") << 20.0 << 3.0 << 12.0;
        QTest::newRow("16 × unit") << 100.0 << 3.0 << 16.0;
        QTest::newRow("4 × width") << 100.0 << 5.0 << 20.0;
    }
    void arrowHeadLength()
    {
        QFETCH(double, length);
        QFETCH(double, width);
        QFETCH(double, head);
        // The shaft starts at x = 10, so a length of 100 puts the tip at x = 110, which leaves 30
        // pixels of the picture free to show anything drawn past it.
        const QPointF tip(10 + length, 50);
        const QImage image = render({mark(Tool::arrow, Ink::red, {{10, 50}, tip}, {}, width)}, QSize(140, 100));
        const QColor red = inkColor(Ink::red);
        // One pixel behind the base the head is still almost head wide; just in front of it,
        // only the shaft is there.
        const double halfBase = head / 2 * (head - 1.5) / head;
        // For a head of 16 with the tip at (110, 50), halfBase is 7.25 and the sample lies at (94
        // + 1.5, 50 - 5.75) = (95.5, 44.25), just within the lower corner of the head. The next
        // check mirrors it to the upper corner.
        QVERIFY(colorsNear(pixelAt(image, tip - QPointF(head - 1.5, halfBase - 1.5)), red));
        QVERIFY(colorsNear(pixelAt(image, tip - QPointF(head - 1.5, -(halfBase - 1.5))), red));
        // Behind the base only the shaft may be inked. With width 3 it reaches 1.5 from the axis,
        // and the sample lies 3.5 away; a head longer than expected would colour it.
        QVERIFY(colorsNear(pixelAt(image, tip - QPointF(head + 1.5, width / 2 + 2)), white));
        // The arrow must end at its tip: a shaft drawn with a cap all the way to the end would
        // stick out here.
        QVERIFY(colorsNear(pixelAt(image, tip + QPointF(1.5, 0)), white));
    }

    void zeroLengthArrowDrawsNothing()
    {
        // Start and tip coincide, so there is no direction in which a head could point. The whole
        // picture is compared with a blank one, so a stray dot anywhere fails the test.
        const QImage image = render({mark(Tool::arrow, Ink::red, {{40, 40}, {40, 40}})}, QSize(80, 80));
        QImage blank(image.size(), image.format());
        blank.fill(Qt::white);
        QCOMPARE(image, blank);
    }

    // A red stroke ends square, an erase stroke round: a pixel beyond the end and
    // off the axis is inside the square cap but outside the round one.
    void strokeCaps_data()
    {
        QTest::addColumn<int>("ink");
        QTest::addColumn<bool>("cornerInked");
        QTest::newRow("red is square") << int(Ink::red) << true;
        QTest::newRow("erase is round") << int(Ink::erase) << false;
    }
    void strokeCaps()
    {
        QFETCH(int, ink);
        QFETCH(bool, cornerInked);
        // The stroke is 10 wide and ends at (80, 50), so either cap reaches x = 85. The sample at
        // (84.5, 54.5) is 4.5 off in both directions: inside the square, but about 6.4 from the
        // end point and so outside the round cap's radius of 5.
        Mark stroke = mark(Tool::pen, Ink(ink), {{20, 50}, {80, 50}}, {}, 10);
        // Without a paint of its own an erase stroke would be white on white, and its cap could
        // not be seen.
        if (stroke.ink == Ink::erase)
            stroke.fill = QColor(Qt::black);
        const QImage image = render({stroke}, QSize(100, 100));
        QVERIFY(!colorsNear(pixelAt(image, {50.5, 50.5}), white));
        QCOMPARE(!colorsNear(pixelAt(image, {84.5, 54.5}), white), cornerInked);
        // Both caps must stop at half the width; this pixel starts one pixel beyond that.
        QVERIFY(colorsNear(pixelAt(image, {86.5, 50.5}), white));
    }

    void fieldsByInk_data()
    {
        QTest::addColumn<int>("ink");
        QTest::addColumn<QColor>("inside");
        QTest::addColumn<bool>("outlined");
        const QColor cyan = Palette::colors().at(1).color;
        // Colour of the field's fill at 12 % opacity over white, per channel. A channel of 0
        // becomes 224 and one of 255 stays 255.
        auto blend = [](int c) { return qRound(255 * 0.88 + c * 0.12); };
        QTest::newRow("red: outline only") << int(Ink::red) << white << true;
        QTest::newRow("blue: translucent fill and outline")
            << int(Ink::blue) << QColor(blend(cyan.red()), blend(cyan.green()), blend(cyan.blue())) << true;
        QTest::newRow("erase: white paint, no outline") << int(Ink::erase) << white << false;
    }
    void fieldsByInk()
    {
        QFETCH(int, ink);
        QFETCH(QColor, inside);
        QFETCH(bool, outlined);
        // The corners are given right to left and bottom to top, so drawing must cope with a
        // rectangle whose points are not in ascending order. It spans x 20 to 60 and y 20 to 70.
        const Mark field = mark(Tool::rect, Ink(ink), {{60, 20}, {20, 70}}, {}, 4);
        const QImage image = render({mark(Tool::rect, Ink::erase, {{0, 0}, {100, 100}}), field}, QSize(100, 100));
        QVERIFY2(colorsNear(pixelAt(image, {40.5, 45.5}), inside), qPrintable(pixelAt(image, {40.5, 45.5}).name()));
        // This pixel lies on the left edge at x = 20, within an outline 4 wide, halfway up the
        // side and away from the corners.
        const QColor edge = pixelAt(image, {20.5, 45.5});
        QCOMPARE(colorsNear(edge, inkColor(Ink(ink))), outlined);
    }

    void eraseFieldUsesItsPaint()
    {
        Mark field = mark(Tool::rect, Ink::erase, {{10, 10}, {50, 50}});
        field.fill = QColor(10, 120, 30);
        const QImage image = render({field}, QSize(60, 60));
        // Compared exactly rather than with a tolerance: the paint is opaque, so nothing of the
        // white ground may mix into it.
        QCOMPARE(pixelAt(image, {30.5, 30.5}), QColor(10, 120, 30));
        // An outline in the default width of 3, centred on the edge at x = 10, would start at 8.5
        // and tint this pixel. It must stay pure white.
        QCOMPARE(pixelAt(image, {8.5, 30.5}), white);
    }

    // A mark without its own width uses the setting × unit: 5 × 2 = 10 pixels.
    void unsetWidthFollowsSetting_data()
    {
        QTest::addColumn<double>("lineWidth");
        QTest::addColumn<bool>("rowInked");
        QTest::newRow("default 3 × 2") << 3.0 << false;
        QTest::newRow("setting 5 × 2") << 5.0 << true;
    }
    void unsetWidthFollowsSetting()
    {
        QFETCH(double, lineWidth);
        QFETCH(bool, rowInked);
        // The default row leaves the settings untouched, so it checks the value used when nothing
        // has been stored, not one written and read back.
        if (lineWidth != Prefs::defaultLineWidth)
            Prefs::setLineWidth(lineWidth);
        const QImage image = render({mark(Tool::pen, Ink::blue, {{10, 50}, {90, 50}})}, QSize(100, 100), 2);
        // The line runs along y = 50. At 6 pixels wide it ends at y = 53, just below this pixel;
        // at 10 wide it ends at 55 and covers it. The pixel at 56.5 is beyond both.
        QCOMPARE(!colorsNear(pixelAt(image, {50.5, 53.5}), white), rowInked);
        QVERIFY(colorsNear(pixelAt(image, {50.5, 56.5}), white));
    }

    void colorSettingAppliesAtNextDraw()
    {
        // The same marks are drawn twice. A mark holds only its ink, not a colour, so the changed
        // setting must show without the marks being touched.
        const QList<Mark> marks{mark(Tool::pen, Ink::blue, {{10, 50}, {90, 50}}, {}, 10)};
        QVERIFY(colorsNear(pixelAt(render(marks, QSize(100, 100)), {50.5, 50.5}), Palette::colors().at(1).color));
        Prefs::setChangeColor(4);
        QVERIFY(colorsNear(pixelAt(render(marks, QSize(100, 100)), {50.5, 50.5}), Palette::colors().at(4).color));
    }

    void fieldLabelAboveOrBelow_data()
    {
        QTest::addColumn<double>("unit");
        QTest::addColumn<double>("lowest");  // in units above the bottom
        QTest::addColumn<bool>("down");
        for (double unit : {1.0, 2.0}) {
            QTest::addRow("30 units above the bottom, unit %g", unit) << unit << 30.0 << false;
            QTest::addRow("45.9 units, unit %g", unit) << unit << 45.9 << false;
            // The limit belongs to the lower side: from 46 units of room on, the label goes below
            // the field. After the gap of 6 units that leaves 40 units for it.
            QTest::addRow("exactly 46 units, unit %g", unit) << unit << 46.0 << true;
            QTest::addRow("100 units, unit %g", unit) << unit << 100.0 << true;
        }
    }
    void fieldLabelAboveOrBelow()
    {
        QFETCH(double, unit);
        QFETCH(double, lowest);
        QFETCH(bool, down);
        const double minY = lowest * unit;
        // The field is 80 image pixels high at either unit; only the distance to the bottom and
        // the gap scale. The first point is the right upper corner, so a placement taken from it
        // instead of the left edge would fail.
        const Mark field = mark(Tool::rect, Ink::red, {{50, minY + 80}, {20, minY}});
        const TextPlacement placement = Renderer::textPlacement(field, unit);
        QCOMPARE(placement.down, down);
        QVERIFY(placement.right);
        QCOMPARE(placement.corner.x(), 20.0);
        // At 46 units and unit 2, minY is 92 and the label hangs from 92 - 12 = 80. At 30 units
        // and unit 2, minY is 60 and it stands on 60 + 80 + 12 = 152.
        QCOMPARE(placement.corner.y(), down ? minY - 6 * unit : minY + 80 + 6 * unit);
    }

    // The label sits at the start of the arrow and extends away from the tip. Ties are settled
    // too: a level arrow puts it below, a vertical one to the right.
    void arrowLabelDirection_data()
    {
        QTest::addColumn<QPointF>("tip");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("down");
        QTest::newRow("up and left: right, down") << QPointF(50, 150) << true << true;
        QTest::newRow("down and right: left, up") << QPointF(150, 50) << false << false;
        QTest::newRow("level right: left, down") << QPointF(150, 100) << false << true;
        QTest::newRow("straight up: right, down") << QPointF(100, 150) << true << true;
    }
    void arrowLabelDirection()
    {
        QFETCH(QPointF, tip);
        QFETCH(bool, right);
        QFETCH(bool, down);
        const TextPlacement placement = Renderer::textPlacement(mark(Tool::arrow, Ink::red, {{100, 100}, tip}), 1);
        QCOMPARE(placement, (TextPlacement{QPointF(100, 100), right, down}));
    }

    void markWithoutPointsLabelledAtBottomLeft()
    {
        // With no points to go by, the label starts at the left edge, 6 units above the bottom (12
        // at unit 2), and extends right and up.
        QCOMPARE(Renderer::textPlacement(mark(Tool::pen, Ink::red, {}, QStringLiteral("x")), 2),
                 (TextPlacement{QPointF(0, 12), true, false}));
    }

    // Boxes are given as left, lower y, width and height, with y up. The corner is where the label
    // is anchored: extending down from y = 50 with height 20 gives a lower y of 30, extending left
    // from x = 80 with width 60 gives x = 20.
    void textBoxPushedInside_data()
    {
        QTest::addColumn<TextPlacement>("placement");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QRectF>("box");
        const QSizeF box(60, 20);
        QTest::newRow("fits") << TextPlacement{{10, 50}, true, true} << box << QRectF(10, 30, 60, 20);
        QTest::newRow("left of the anchor, upwards")
            << TextPlacement{{80, 50}, false, false} << box << QRectF(20, 50, 60, 20);
        // 170 + 60 would end at 230 in an image 200 wide, so the box moves left to 200 - 60 = 140.
        QTest::newRow("pushed left at the right edge")
            << TextPlacement{{170, 50}, true, true} << box << QRectF(140, 30, 60, 20);
        QTest::newRow("pushed up at the bottom")
            << TextPlacement{{10, 5}, true, true} << box << QRectF(10, 0, 60, 20);
        QTest::newRow("pushed down at the top")
            << TextPlacement{{10, 95}, true, false} << box << QRectF(10, 80, 60, 20);
        // The limit at 0 has to be applied last. Fitting the right edge alone would give 200 - 260
        // = -60 and cut off the start of the text; starting at 0, the overhang is at the end.
        QTest::newRow("wider than the image starts at 0")
            << TextPlacement{{50, 50}, true, true} << QSizeF(260, 20) << QRectF(0, 30, 260, 20);
        QTest::newRow("taller than the image starts at 0")
            << TextPlacement{{50, 50}, false, false} << QSizeF(20, 150) << QRectF(30, 0, 20, 150);
    }
    void textBoxPushedInside()
    {
        QFETCH(TextPlacement, placement);
        QFETCH(QSizeF, size);
        QFETCH(QRectF, box);
        QCOMPARE(Renderer::textBox(size, placement, QSizeF(200, 100)), box);
    }

    void labelText_data()
    {
        QTest::addColumn<int>("ink");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("red") << int(Ink::red) << QStringLiteral("zeile") << QStringLiteral("– ZEILE");
        QTest::newRow("erase") << int(Ink::erase) << QStringLiteral("a") << QStringLiteral("– A");
        // Upper case can lengthen the text: "ß" becomes "SS", so six letters turn into seven. Code
        // that assumes equal lengths before and after would go wrong.
        QTest::newRow("blue") << int(Ink::blue) << QStringLiteral("Größer")
                              << QStringLiteral("ÄNDERUNG\nGRÖSSER");
        QTest::newRow("ligature characters kept") << int(Ink::red) << QStringLiteral("a->b != c")
                                                  << QStringLiteral("– A->B != C");
    }
    void labelText()
    {
        QFETCH(int, ink);
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(Renderer::labelText(mark(Tool::pen, Ink(ink), {}, text)), label);
    }

    void labelFontIsEmbeddedMonoMedium()
    {
        const QFont font = Renderer::textAttributes(1.25).font;
        // QFontInfo reports the font that was really found, whereas QFont::family() only repeats
        // the request and would match even if a substitute were in use.
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("JetBrains Mono"));
        QCOMPARE(font.weight(), QFont::Medium);
        // The size follows the unit at 12 points each: 1.25 × 12 = 15.
        QCOMPARE(font.pointSizeF(), 15.0);
        QCOMPARE(Renderer::textAttributes(1).color, Palette::ink());
    }

    // Ligatures would turn "->" into other glyphs; the label must show the characters typed.
    void labelShowsTypedGlyphs()
    {
        const QFont font = Renderer::textAttributes(1).font;
        for (const QString &text : {QStringLiteral("->"), QStringLiteral("!="), QStringLiteral(">=")}) {
            QTextLayout layout(text, font, LabelFont::referenceDevice());
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            // The run count is checked before the first run is used; a split would mean that part
            // of the text came from another font or was laid out separately.
            QCOMPARE(runs.size(), 1);
            // glyphIndexesForString maps each character to its glyph without any shaping, so it
            // gives the plain glyphs. A ligature substituted by the layout would make the two
            // lists differ.
            QCOMPARE(runs[0].glyphIndexes(), runs[0].rawFont().glyphIndexesForString(text));
        }
    }

    // Text too large for Qt's glyph cache is drawn glyph by glyph from kept
    // pixels (or outlines where the device is rotated or mirrored); it must
    // look as Qt's own drawing of the same layout does, drawn anew or from
    // what was kept the first time.
    void largeTextLooksAsQtDrawsIt_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("mirrored");
        QTest::newRow("small, from Qt's glyph cache") << 1.5 << 1.0 << false;
        QTest::newRow("just above the cache's limit") << 3.0 << 1.0 << false;
        QTest::newRow("zoomed far in") << 8.0 << 1.0 << false;
        QTest::newRow("at a device pixel ratio of 2") << 2.0 << 2.0 << false;
        QTest::newRow("mirrored device") << 3.0 << 1.0 << true;
    }
    void largeTextLooksAsQtDrawsIt()
    {
        QFETCH(double, scale);
        QFETCH(qreal, ratio);
        QFETCH(bool, mirrored);
        const QFont font = Renderer::textAttributes(2).font;
        const QString text = QStringLiteral("ÄNDERUNG: KNOPF WEG");
        const QPointF at(3, 2);
        // Gives each drawing its own blank picture with the same device setup, so two results
        // differ only by what `draw` does. The picture holds 520 × 40 units, times scale, times
        // pixel ratio.
        const auto drawn = [&](const std::function<void(QPainter &)> &draw) {
            QImage image(QSize(520, 40) * scale * ratio, QImage::Format_ARGB32_Premultiplied);
            // Has to be set before the painter is opened, which then works in logical coordinates:
            // at scale 2 and ratio 2 the picture is 2080 pixels wide, but 1040 wide to the
            // painter.
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            QPainter painter(&image);
            if (mirrored) {
                // Mirrors left to right and moves the result back into view. This comes before the
                // scaling, so the shift is the full logical width, 520 × scale.
                painter.translate(520 * scale, 0);
                painter.scale(-1, 1);
            }
            painter.scale(scale, scale);
            painter.setPen(Qt::black);
            draw(painter);
            return image;
        };
        const QImage ours = drawn([&](QPainter &painter) { WrappedText(text, font).draw(painter, at); });
        // Drawn again by a new WrappedText and compared pixel for pixel: reusing kept glyphs must
        // not change the picture at all.
        QCOMPARE(drawn([&](QPainter &painter) { WrappedText(text, font).draw(painter, at); }), ours);
        QTextLayout layout(text, font, LabelFont::referenceDevice());
        QTextOption option;
        // The option must be set before the layout begins. Design metrics take the advances from
        // the font itself, so the glyphs do not drift along the line through rounding at one
        // resolution.
        option.setUseDesignMetrics(true);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine().setPosition(QPointF(0, 0));
        layout.endLayout();
        const QImage qts = drawn([&](QPainter &painter) { layout.draw(&painter, at); });

        qsizetype ink = 0, differing = 0;
        for (int y = 0; y < ours.height(); ++y) {
            for (int x = 0; x < ours.width(); ++x) {
                const int a = qGray(ours.pixel(x, y)), b = qGray(qts.pixel(x, y));
                // A pixel counts as ink if it is dark in either picture, so text that only one of
                // them shows still counts. Small differences in antialiasing stay below the limit
                // of 96 grey levels.
                ink += std::min(a, b) < 128;
                differing += std::abs(a - b) > 96;
            }
        }
        // Inked area grows with the square of the scale: at scale 3 more than 900 pixels are
        // required. This keeps a nearly empty picture from passing.
        QVERIFY(ink > 100 * scale * scale);
        // Allows fewer than one differing pixel per 200 inked ones. With 1000 inked pixels, 4 may
        // differ, but 5 may not.
        QVERIFY2(differing * 200 < ink, qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(ink)));
    }

    // Sizes in image pixels scale with unit, fractional units included.
    void labelBoxScalesWithUnit()
    {
        const Mark label = mark(Tool::pen, Ink::red, {{10, 500}}, QStringLiteral("Logo raus"));
        // The image is far larger than the label, so the box is not pushed away from an edge in
        // either call and only the unit changes its size.
        const QRectF one = Renderer::labelBox(label, 1, QSizeF(2000, 2000));
        const QRectF oneAndHalf = Renderer::labelBox(label, 1.5, QSizeF(2000, 2000));
        QVERIFY(one.width() > 60);
        // The tolerance of 1.5 pixels leaves room for rounding in the text's measurements.
        QVERIFY(std::abs(oneAndHalf.width() - 1.5 * one.width()) <= 1.5);
        QVERIFY(std::abs(oneAndHalf.height() - 1.5 * one.height()) <= 1.5);
    }

    void labelBoxLinesAndWrap()
    {
        const QSizeF image(3000, 3000);
        const QRectF red = Renderer::labelBox(mark(Tool::pen, Ink::red, {{10, 500}}, QStringLiteral("x")), 1, image);
        const QRectF blue = Renderer::labelBox(mark(Tool::pen, Ink::blue, {{10, 500}}, QStringLiteral("x")), 1, image);
        // At unit 1 the box is 8 pixels higher than its text. The line height is derived from the
        // one-line red label and then used to predict the blue one, which has "ÄNDERUNG" as an
        // additional line above.
        const double lineHeight = red.height() - 8;
        QVERIFY(lineHeight > 10 && lineHeight < 20);
        QCOMPARE(blue.height(), 2 * lineHeight + 8);

        // 120 letters without a space do not fit on one line, so wrapping has to break inside the
        // word; breaking only at spaces would exceed the width limit below.
        const QString longText(120, QLatin1Char('w'));
        for (double unit : {1.0, 2.0}) {
            const QRectF wrapped =
                Renderer::labelBox(mark(Tool::pen, Ink::red, {{10, 2000}}, longText + QStringLiteral(" ende")), unit, image);
            // Text may take up 300 units, and the insets at the two sides add 14. At unit 2 the
            // limit is 628 pixels. The lower bound that follows makes sure that lines are filled
            // before they break.
            QVERIFY(wrapped.width() <= (300 + 14) * unit);
            QVERIFY(wrapped.width() > 250 * unit);
            QVERIFY(wrapped.height() >= 3 * lineHeight * unit);
        }
    }

    // Labels lie over all shapes: a later thick stroke through an earlier label
    // leaves the label box in its own colour.
    void labelsAboveLaterShapes()
    {
        const Mark field = mark(Tool::rect, Ink::blue, {{20, 200}, {120, 150}}, QStringLiteral("a"));
        const QRectF box = Renderer::labelBox(field, 1, QSizeF(300, 300));
        // The stroke runs through the middle of the label and is 10 pixels thicker than the box is
        // high, so it would hide the box completely if shapes and labels were drawn mark by mark.
        const Mark stroke = mark(Tool::pen, Ink::red, {{0, box.center().y()}, {300, box.center().y()}}, {},
                                 box.height() + 10);
        const QImage image = render({field, stroke}, QSize(300, 300));
        // Sampled close to the right edge, in the inset beyond the text, so that no glyph can be
        // hit. The second sample, right of the box, proves that the stroke really passes there.
        QVERIFY(colorsNear(pixelAt(image, {box.right() - 2.5, box.center().y()}), inkColor(Ink::blue)));
        QVERIFY(colorsNear(pixelAt(image, {box.right() + 5.5, box.center().y()}), inkColor(Ink::red)));
    }

    // Text is upright: in a change label "ÄNDERUNG" fills the upper line and the
    // typed "_" the lower one, and the text starts at the left inset.
    void labelTextUpright()
    {
        const double unit = 2;
        const Mark label = mark(Tool::pen, Ink::blue, {{20, 200}}, QStringLiteral("_"));
        const QImage image = render({label}, QSize(400, 300), unit);
        const QRectF box = Renderer::labelBox(label, unit, QSizeF(400, 300));
        int upper = 0, lower = 0;
        // Starts at the right edge, so that the first dark pixel found replaces it.
        double darkLeft = box.right();
        for (int y = int(box.top()); y < int(box.bottom()); ++y) {
            for (int x = int(box.left()); x < int(box.right()); ++x) {
                // Only pixels clearly darker than the box's own colour count as text; half-covered
                // glyph edges are mostly left out.
                if (qGray(pixelAt(image, {x + 0.5, y + 0.5}).rgb()) >= 80)
                    continue;
                (y + 0.5 > box.center().y() ? upper : lower) += 1;
                darkLeft = std::min(darkLeft, double(x));
            }
        }
        // Upside-down text would swap the two counts. Requiring some dark pixels in the lower half
        // also shows that the "_" was drawn at all.
        QVERIFY2(upper > 3 * lower && lower > 0, qPrintable(QStringLiteral("%1 %2").arg(upper).arg(lower)));
        // The inset is 7 units, 14 pixels here; one pixel is allowed for antialiasing and
        // rounding.
        QVERIFY(darkLeft >= box.left() + 7 * unit - 1);
    }

    void emptyListDrawsNothing()
    {
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Besides the pixels, the painter's state is compared: drawing must hand the painter back
        // with the transform and render hints it came with.
        const QTransform transform = painter.transform();
        const QPainter::RenderHints hints = painter.renderHints();
        Renderer::draw(painter, {}, 1, QSizeF(10, 10));
        QCOMPARE(painter.transform(), transform);
        QCOMPARE(painter.renderHints(), hints);
        // The painter must let go of the image before the image is compared.
        painter.end();
        QImage blank(10, 10, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::white);
        QCOMPARE(image, blank);
    }

private:
    // Qt Test uses one TestRenderer object for the whole run, so this member outlives the single
    // tests and is renewed in init() instead of being created anew.
    FreshSettings m_settings;
};

// Supplies main() with the application object that fonts and text drawing need. The include after
// it is required because a Q_OBJECT class defined in a .cpp file needs its generated moc code
// compiled in the same place.
QTEST_MAIN(TestRenderer)
#include "tst_renderer.moc"
