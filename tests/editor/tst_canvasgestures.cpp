// Pointer gestures on the real canvas: which press makes which mark, the
// drag rules, arrows near the border, stroke widths and the eraser's paint.

#include "tests/support/CanvasFixture.h"
#include "core/Palette.h"
#include "core/Prefs.h"
#include "core/Renderer.h"

#include <QColorSpace>

// Drives a shown canvas with simulated Qt mouse and key events, then reads back its finished
// marks, the mark still being drawn and the open label field. Functions ending in _data supply the
// rows that the function of the same name fetches and runs one by one. Three coordinate systems
// meet here: widget pixels with y downwards, view points with y upwards, and image pixels with y
// upwards. The default canvas shows 800 × 600 image pixels on 400 × 300 view points, so unit() is
// 2 and a view point times unit() gives the image point a mark should hold.
Q_DECLARE_METATYPE(Qt::MouseButton)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// Shares the int column "made" with Tool values, so it must stay different from the number of
// every tool.
constexpr int noMark = -1;
// Kept apart from noMark because both leave the number of marks unchanged, but this one must also
// open the label's field.
constexpr int reopensLabel = -2;

// A labelled mark whose label box holds the view point (100, 200).
Mark labelledAtTopLeft()
{
    // The points are image pixels with y upwards, so 460 and 470 of 600 lie in the upper part of
    // the picture.
    return labelledMark(Ink::blue, {{200, 460}, {260, 470}}, QStringLiteral("Alt"));
}

// The centre is in image pixels. The box depends on the unit and the image size, so it is taken
// from the renderer for the canvas at hand; a fixed position could miss the label after a layout
// change.
QPointF boxCentre(const CanvasView &canvas, const Mark &mark)
{
    return Renderer::labelBox(mark, canvas.unit(), canvas.imageSize()).center();
}

} // namespace

// Qt Test runs the private slots on one object. The canvas is therefore made inside each test
// function, and the settings are the one thing they share.
class TestCanvasGestures : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and again before each data row, so a line width
    // or eraser colour stored by one row is renewed before the next. If renewing fails, that row
    // is not run.
    void init() { QVERIFY(m_settings.renew()); }

    void pressTable_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("ink");
        QTest::addColumn<int>("leftTool");
        QTest::addColumn<bool>("onLabel");
        // The columns for ink, tool and result are plain ints, which QFETCH reads without further
        // registration; the test casts them back to Ink and Tool.
        QTest::addColumn<int>("made");  // a Tool, noMark or reopensLabel

        const auto none = Qt::KeyboardModifiers();
        const auto alt = Qt::KeyboardModifiers(Qt::AltModifier);
        const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
        const int red = int(Ink::red), blue = int(Ink::blue), erase = int(Ink::erase);
        const int pen = int(Tool::pen), rect = int(Tool::rect), arrow = int(Tool::arrow);

        QTest::newRow("left, pen tool") << Qt::LeftButton << none << red << pen << false << pen;
        QTest::newRow("left, field tool") << Qt::LeftButton << none << red << rect << false << rect;
        QTest::newRow("left, arrow tool") << Qt::LeftButton << none << blue << arrow << false << arrow;
        // The eraser has no arrow. With the left button the arrow tool falls back to a pen stroke,
        // while the middle button, which has no tool to fall back to, makes nothing.
        QTest::newRow("left, arrow tool, eraser strokes") << Qt::LeftButton << none << erase << arrow << false << pen;
        QTest::newRow("alt-click is an arrow") << Qt::LeftButton << alt << red << pen << false << arrow;
        // Alt asks for an arrow, so with the eraser it counts for nothing and the chosen left tool
        // decides: pen here, field in the next row.
        QTest::newRow("alt with the eraser is a plain press") << Qt::LeftButton << alt << erase << pen << false << pen;
        QTest::newRow("alt with the eraser, field tool") << Qt::LeftButton << alt << erase << rect << false << rect;
        QTest::newRow("ctrl wins over the pen tool") << Qt::LeftButton << ctrl << blue << pen << false << rect;
        QTest::newRow("ctrl wins over the arrow tool") << Qt::LeftButton << ctrl << red << arrow << false << rect;
        QTest::newRow("alt and ctrl is an arrow") << Qt::LeftButton << (alt | ctrl) << red << pen << false << arrow;
        // Alt drops out because of the eraser, which leaves ctrl to decide. Without the eraser alt
        // beats ctrl, as in the row before.
        QTest::newRow("alt and ctrl with the eraser is a field")
            << Qt::LeftButton << (alt | ctrl) << erase << pen << false << rect;
        QTest::newRow("right is a field, any tool") << Qt::RightButton << none << red << arrow << false << rect;
        QTest::newRow("right with the eraser") << Qt::RightButton << none << erase << pen << false << rect;
        // Labels are reopened with the left button; the right one draws across them. One mark is
        // there beforehand, so this row ends with two.
        QTest::newRow("right on a label still a field") << Qt::RightButton << none << red << pen << true << rect;
        QTest::newRow("middle is an arrow") << Qt::MiddleButton << none << blue << pen << false << arrow;
        QTest::newRow("middle with the eraser does nothing") << Qt::MiddleButton << none << erase << pen << false
                                                             << noMark;
        // A label under the left button is looked at before modifiers and tool: these three rows
        // would otherwise give a pen stroke, an arrow and a field.
        QTest::newRow("left on a label reopens it") << Qt::LeftButton << none << red << pen << true << reopensLabel;
        QTest::newRow("alt on a label reopens it") << Qt::LeftButton << alt << red << pen << true << reopensLabel;
        QTest::newRow("ctrl on a label reopens it") << Qt::LeftButton << ctrl << red << rect << true << reopensLabel;
    }
    void pressTable()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, ink);
        QFETCH(int, leftTool);
        QFETCH(bool, onLabel);
        QFETCH(int, made);

        auto canvas = shownCanvas();
        QVERIFY(canvas);
        canvas->setInk(Ink(ink));
        canvas->setLeftTool(Tool(leftTool));
        QPointF start(100, 120);  // view points
        if (onLabel) {
            canvas->appendMark(labelledAtTopLeft());
            // The box centre is in image pixels and start in view points, hence the division by
            // unit().
            start = boxCentre(*canvas, canvas->marks().first()) / canvas->unit();
        }
        // 1 when a labelled mark was put in beforehand, otherwise 0, so the checks below count
        // just what the gesture added.
        const qsizetype before = canvas->marks().size();

        // A press, a drag of 30 × 20 points and a release.
        const QPoint from = widgetPos(*canvas, start);
        // View y grows upwards, so -20 moves the pointer down on the widget. From (100, 120) the
        // drag ends at (130, 100), which is image (260, 200).
        const QPoint to = widgetPos(*canvas, start + QPointF(30, -20));
        QTest::mousePress(canvas.get(), button, modifiers, from);
        // A stop halfway gives a pen stroke a point between its ends. The checks look at the first
        // and last points, so they hold for strokes and fields alike.
        QTest::mouseMove(canvas.get(), (from + to) / 2);
        QTest::mouseMove(canvas.get(), to);
        QTest::mouseRelease(canvas.get(), button, modifiers, to);

        if (made == reopensLabel) {
            QCOMPARE(canvas->marks().size(), before);
            // Index 0 is the labelled mark put in above, and its old text must be in the field
            // again.
            QCOMPARE(canvas->fieldIndex(), std::optional<int>(0));
            QCOMPARE(canvas->field()->toPlainText(), QStringLiteral("Alt"));
            return;
        }
        if (made == noMark) {
            QCOMPARE(canvas->marks().size(), before);
            QVERIFY(!canvas->field());
            return;
        }
        QCOMPARE(canvas->marks().size(), before + 1);
        // New marks go to the end of the list, so last() is the one just made even when a labelled
        // mark came first.
        const Mark &mark = canvas->marks().last();
        QCOMPARE(int(mark.tool), made);
        QCOMPARE(int(mark.ink), ink);
        const QPointF startImage = start * canvas->unit();
        const QPointF endImage = (start + QPointF(30, -20)) * canvas->unit();
        if (Tool(made) == Tool::arrow)
            QCOMPARE(mark.points.last(), startImage);  // the head is at the press; dragging adds nothing
        else
            QCOMPARE(mark.points.first(), startImage);
        // Strokes and fields end at the release. An arrow is left out because its last point is
        // its head, which stays at the press.
        if (Tool(made) != Tool::arrow)
            QCOMPARE(mark.points.last(), endImage);
        // Red and blue marks get a label field at once, eraser marks none.
        QCOMPARE(canvas->field() != nullptr, Ink(ink) != Ink::erase);
    }

    void newestOfOverlappingLabelsReopens()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        canvas->appendMark(labelledMark(Ink::red, {{200, 460}}, QStringLiteral("unten")));
        canvas->appendMark(labelledMark(Ink::blue, {{210, 462}}, QStringLiteral("oben")));
        // The newest mark of the three, but its label is elsewhere. It shows that the newest label
        // under the pointer is taken and not simply the last mark.
        canvas->appendMark(labelledMark(Ink::blue, {{700, 100}}, QStringLiteral("anderswo")));
        const QRectF older = Renderer::labelBox(canvas->marks()[0], canvas->unit(), canvas->imageSize());
        const QRectF newer = Renderer::labelBox(canvas->marks()[1], canvas->unit(), canvas->imageSize());
        const QRectF both = older & newer;
        // Without an overlap the click would hit one label at most and the order would not be
        // tested.
        QVERIFY(!both.isEmpty());

        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, widgetPosOfImage(*canvas, both.center()));
        // Marks 0 and 1 both lie under the click, and the later one wins. Mark 2 is newer still
        // but was not hit.
        QCOMPARE(canvas->fieldIndex(), std::optional<int>(1));
        QCOMPARE(canvas->marks().size(), 3);
    }

    // The limit applies to the length of the diagonal and is strict: (4, 0) is exactly 4 and is
    // dropped, while (3, 3) has the root of 18, about 4.2, and is kept although neither side
    // exceeds 4.
    void fieldNeedsMoreThanFourPoints_data()
    {
        QTest::addColumn<QPoint>("drag");  // view points
        QTest::addColumn<bool>("kept");
        QTest::newRow("four points across") << QPoint(4, 0) << false;
        QTest::newRow("five points across") << QPoint(5, 0) << true;
        QTest::newRow("diagonal of 4.2 points") << QPoint(3, 3) << true;
        QTest::newRow("diagonal of 2.8 points") << QPoint(2, -2) << false;
        QTest::newRow("no movement") << QPoint(0, 0) << false;
    }
    void fieldNeedsMoreThanFourPoints()
    {
        QFETCH(QPoint, drag);
        QFETCH(bool, kept);
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        const QPoint from = widgetPos(*canvas, QPointF(200, 150));
        QTest::mousePress(canvas.get(), Qt::RightButton, {}, from);
        // The drag is given with y upwards, so its y is negated for the widget.
        QTest::mouseMove(canvas.get(), from + QPoint(drag.x(), -drag.y()));
        QTest::mouseRelease(canvas.get(), Qt::RightButton, {}, from + QPoint(drag.x(), -drag.y()));
        QCOMPARE(canvas->marks().size(), kept ? 1 : 0);
        QCOMPARE(canvas->field() != nullptr, kept);
        // A field that is too small must be cleared as well as left out of the marks; otherwise it
        // would remain as the mark being drawn.
        QVERIFY(!canvas->current());
    }

    // Unlike a field, a stroke has no minimum length: a click without movement stays as a dot and
    // gets its label field.
    void penClickKeepsOnePoint()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, widgetPos(*canvas, QPointF(100, 50)));
        QCOMPARE(canvas->marks().size(), 1);
        // 2880 pixels shown at 1440 points: unit 2, view (100, 50) is image (200, 100).
        QCOMPARE(canvas->marks().first().points, QList<QPointF>{QPointF(200, 100)});
        QVERIFY(canvas->field());
    }

    void strokePointsAreAtLeastOnePointApart()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        const QPoint from = widgetPos(*canvas, QPointF(100, 100));
        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, from);
        // Whole-number division gives the offsets 0, 1, 1, 2, 2 and so on up to 10, so about half
        // of the moves repeat the previous position.
        for (int i = 1; i <= 20; ++i)
            QTest::mouseMove(canvas.get(), from + QPoint(i / 2, 0));  // half a point per move on average
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, from + QPoint(10, 0));
        const QList<QPointF> points = canvas->marks().first().points;
        // The press gives one point and the offsets 1 to 10 give ten more. The repeated positions
        // and the release at offset 10 must add none.
        QCOMPARE(points.size(), 11);
        // One view point is unit() image pixels, so neighbouring points must be at least 2 image
        // pixels apart here.
        for (qsizetype i = 1; i < points.size(); ++i)
            QVERIFY(QLineF(points[i - 1], points[i]).length() >= canvas->unit());
    }

    void dragsLeavingTheCanvasFollowItsBorder_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("outside");  // widget pixels
        QTest::addColumn<QPointF>("expected");  // image pixels
        // Image y grows upwards, so the top left corner is (0, 600) and the bottom right one (800,
        // 0).
        QTest::newRow("stroke past the top left") << int(Qt::LeftButton) << QPoint(-50, -40) << QPointF(0, 600);
        QTest::newRow("stroke past the bottom right") << int(Qt::LeftButton) << QPoint(900, 700) << QPointF(800, 0);
        // Each axis is held at the border by itself: x stops at 800, while widget y 150 is still
        // inside and becomes image y 300.
        QTest::newRow("field past the right") << int(Qt::RightButton) << QPoint(1000, 150) << QPointF(800, 300);
        QTest::newRow("field past the bottom") << int(Qt::RightButton) << QPoint(100, 5000) << QPointF(200, 0);
    }
    void dragsLeavingTheCanvasFollowItsBorder()
    {
        QFETCH(int, button);
        QFETCH(QPoint, outside);
        QFETCH(QPointF, expected);
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        const QPoint from = widgetPos(*canvas, QPointF(150, 150));
        QTest::mousePress(canvas.get(), Qt::MouseButton(button), {}, from);
        QTest::mouseMove(canvas.get(), outside);
        QTest::mouseRelease(canvas.get(), Qt::MouseButton(button), {}, outside);
        QCOMPARE(canvas->marks().size(), 1);
        // The last point is where a stroke ends and also the corner of a field opposite the press,
        // so one check serves both buttons.
        QCOMPARE(canvas->marks().first().points.last(), expected);
    }

    // NaN fails every ordered comparison, so a limit built from comparisons alone can let it
    // through into a mark. imagePoint is called directly because QTest's mouse functions take
    // whole-number positions and cannot carry NaN.
    void pointsThatAreNotNumbersBecomeZero()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QCOMPARE(canvas->imagePoint(QPointF(nan, nan)), QPointF(0, 0));
    }

    // The tail goes right and down unless it would come closer than 60 view points to the right
    // border or 30 to the bottom; then that direction is mirrored. Both distances stay the same in
    // view points at zoom 2, while the arrow itself gets shorter.
    void arrowTailKeepsClearOfTheBorder_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("click");  // view points
        QTest::addColumn<QPointF>("tail");   // view points
        // 400 × 300 points; at zoom 1 the tail is 70 right and 49 below the click.
        QTest::newRow("zoom 1, open space") << 1.0 << QPointF(100, 200) << QPointF(170, 151);
        QTest::newRow("zoom 1, 130 points from the right") << 1.0 << QPointF(270, 200) << QPointF(340, 151);
        // 271 + 70 = 341 leaves 59 points to the right border at 400, so the tail goes left to 271
        // - 70 = 201. One point further left, 340 leaves exactly 60 and is still accepted.
        QTest::newRow("zoom 1, 129 points from the right") << 1.0 << QPointF(271, 200) << QPointF(201, 151);
        QTest::newRow("zoom 1, 79 points above the bottom") << 1.0 << QPointF(100, 79) << QPointF(170, 30);
        // 78 - 49 = 29 is under the 30 points needed, so the tail goes up to 78 + 49 = 127. From
        // 79 it ends at exactly 30 and stays below.
        QTest::newRow("zoom 1, 78 points above the bottom") << 1.0 << QPointF(100, 78) << QPointF(170, 127);
        // Both directions are mirrored independently: 390 - 70 = 320 and 10 + 49 = 59.
        QTest::newRow("zoom 1, bottom right corner") << 1.0 << QPointF(390, 10) << QPointF(320, 59);
        // At zoom 2 the arrow is 35 points long, which shows as 70 on screen.
        QTest::newRow("zoom 2, open space") << 2.0 << QPointF(100, 200) << QPointF(135, 175.5);
        QTest::newRow("zoom 2, 95 points from the right") << 2.0 << QPointF(305, 200) << QPointF(340, 175.5);
        // 305.5 + 35 = 340.5 leaves 59.5 points, so the tail goes left to 270.5. The half points
        // test the limit more finely than whole ones could.
        QTest::newRow("zoom 2, 94.5 points from the right") << 2.0 << QPointF(305.5, 200) << QPointF(270.5, 175.5);
        QTest::newRow("zoom 2, 54.5 points above the bottom") << 2.0 << QPointF(100, 54.5) << QPointF(135, 30);
        QTest::newRow("zoom 2, 54 points above the bottom") << 2.0 << QPointF(100, 54) << QPointF(135, 78.5);
    }
    void arrowTailKeepsClearOfTheBorder()
    {
        QFETCH(double, zoom);
        QFETCH(QPointF, click);
        QFETCH(QPointF, tail);
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        setZoom(*canvas, zoom);
        // The ink must not be the eraser, with which the middle button makes no mark.
        canvas->setInk(Ink::blue);
        QTest::mouseClick(canvas.get(), Qt::MiddleButton, {}, widgetPos(*canvas, click));
        QCOMPARE(canvas->marks().size(), 1);
        const Mark &arrow = canvas->marks().first();
        QCOMPARE(arrow.points.last(), click * canvas->unit());
        // An arrow is stored from tail to head, so the first point is the computed tail and the
        // last one the click.
        QCOMPARE(arrow.points.first(), tail * canvas->unit());
    }

    // The width is fixed in image pixels when the mark is made: line width times unit divided by
    // zoom. A line then looks equally thick on screen at whatever zoom it was drawn.
    void strokeWidthFollowsZoom_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("ink");
        QTest::addColumn<double>("lineWidth");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<double>("width");  // image pixels, unit 2
        QTest::newRow("pen, zoom 1") << 1.0 << int(Ink::red) << 3.0 << Qt::LeftButton << 6.0;
        QTest::newRow("pen, zoom 2") << 2.0 << int(Ink::red) << 3.0 << Qt::LeftButton << 3.0;
        QTest::newRow("field, zoom 2, width 5") << 2.0 << int(Ink::blue) << 5.0 << Qt::RightButton << 5.0;
        // The eraser is four times as wide as a pen with the same setting: 3 × 2 / 2 = 3, times 4
        // is 12.
        QTest::newRow("eraser, zoom 2") << 2.0 << int(Ink::erase) << 3.0 << Qt::LeftButton << 12.0;
        QTest::newRow("arrow, zoom 2") << 2.0 << int(Ink::blue) << 3.0 << Qt::MiddleButton << 3.0;
        // 3 × 2 / 4 = 1.5, so widths are not rounded to whole pixels.
        QTest::newRow("arrow, zoom 4") << 4.0 << int(Ink::red) << 3.0 << Qt::MiddleButton << 1.5;
    }
    void strokeWidthFollowsZoom()
    {
        QFETCH(double, zoom);
        QFETCH(int, ink);
        QFETCH(double, lineWidth);
        QFETCH(Qt::MouseButton, button);
        QFETCH(double, width);
        Prefs::setLineWidth(lineWidth);
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        setZoom(*canvas, zoom);
        canvas->setInk(Ink(ink));
        const QPoint from = widgetPos(*canvas, QPointF(100, 150));
        QTest::mousePress(canvas.get(), button, {}, from);
        // The drag is 50 widget pixels long, enough for the right-button row to be kept as a
        // field.
        QTest::mouseMove(canvas.get(), from + QPoint(40, 30));
        QTest::mouseRelease(canvas.get(), button, {}, from + QPoint(40, 30));
        QCOMPARE(canvas->marks().size(), 1);
        QCOMPARE(canvas->marks().first().width, width);
    }

    void eraserPaint_data()
    {
        // -1 takes the colour from the picture under the press; from 0 on it is an index into the
        // eraser colours.
        QTest::addColumn<int>("eraseColor");
        QTest::addColumn<QPoint>("press");  // widget pixels, zoom 1
        QTest::addColumn<QColor>("paint");
        // quarteredImage: top left red, top right green, bottom left blue, bottom right light grey.
        QTest::newRow("sampled, top left") << -1 << QPoint(10, 10) << QColor(200, 40, 40);
        QTest::newRow("sampled, bottom right") << -1 << QPoint(390, 290) << QColor(230, 230, 230);
        // With y upwards, widget row 0 is image y 600, one past the last pixel row, so sampling
        // has to stay inside the picture. x 300 is in the right half, hence green.
        QTest::newRow("sampled on the very top row") << -1 << QPoint(300, 0) << QColor(40, 200, 40);
        QTest::newRow("table entry") << 1 << QPoint(10, 10) << Palette::eraserColors().at(1).color;
        // A stored index can be larger than the table, and must then give the last colour instead
        // of reading past the end.
        QTest::newRow("index past the table takes the last")
            << 99 << QPoint(10, 10) << Palette::eraserColors().last().color;
    }
    void eraserPaint()
    {
        QFETCH(int, eraseColor);
        QFETCH(QPoint, press);
        QFETCH(QColor, paint);
        Prefs::setEraseColor(eraseColor);
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        QList<QColor> reported;
        canvas->onEraseColor = [&](QColor color) { reported.append(color); };
        canvas->setInk(Ink::erase);
        QTest::mousePress(canvas.get(), Qt::RightButton, {}, press);
        // The colour is checked while the button is still down, because it is settled by the press
        // and not by the release.
        QVERIFY(canvas->current());
        QCOMPARE(canvas->current()->fill, std::optional<QColor>(paint));
        // Comparing the whole list also proves that the press reports its colour exactly once.
        QCOMPARE(reported, QList<QColor>{paint});
        // The drag goes inwards so that it stays on the canvas: (390, 290) goes back to (370,
        // 270), the upper presses go down and to the right. Its 28 pixels are enough for the field
        // to be kept.
        const QPoint end = press.y() > 150 ? press - QPoint(20, 20) : press + QPoint(20, 20);
        QTest::mouseMove(canvas.get(), end);
        QTest::mouseRelease(canvas.get(), Qt::RightButton, {}, end);
        QCOMPARE(canvas->marks().size(), 1);
        // The finished mark keeps the colour of the press, whatever the pointer passed over
        // afterwards.
        QCOMPARE(canvas->marks().first().fill, std::optional<QColor>(paint));
    }

    void eraserSamplesInSrgb()
    {
        Prefs::setEraseColor(-1);
        QImage linear(QSize(80, 60), QImage::Format_RGB32);
        linear.fill(QColor(128, 128, 128));
        // setColorSpace only labels the picture and leaves its pixel values at 128. Sampling
        // without a conversion would therefore give 128 instead of 188.
        linear.setColorSpace(QColorSpace(QColorSpace::SRgbLinear));
        auto canvas = shownCanvas(linear, QSizeF(80, 60));
        QVERIFY(canvas);
        canvas->setInk(Ink::erase);
        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, QPoint(20, 20));
        // Linear light 0.5 is about 0.735 in sRGB.
        const QColor paint = canvas->current()->fill.value();
        // The tolerance of 1 allows for rounding in the colour conversion.
        QVERIFY2(colorsNear(paint, QColor(188, 188, 188), 1), qPrintable(paint.name()));
        QCOMPARE(paint.alpha(), 255);
    }

    void pressClosesTheOpenFieldFirst()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        canvas->setInk(Ink::blue);
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, widgetPos(*canvas, QPointF(50, 250)));
        QVERIFY(canvas->field());
        QTest::keyClicks(canvas->field(), QStringLiteral("erste"));
        // This press has two jobs in a fixed order: store the typed text in mark 0, then start the
        // new mark. The other way round, the text could be lost or end up in the wrong mark.
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, widgetPos(*canvas, QPointF(300, 80)));
        QCOMPARE(canvas->marks().size(), 2);
        QCOMPARE(canvas->marks()[0].text, QStringLiteral("erste"));
        // The open field now belongs to the second mark.
        QCOMPARE(canvas->fieldIndex(), std::optional<int>(1));
    }

    // A button pressed during a drag can open a label (an arrow, a click into a
    // label); the drag's release then opens the new mark's field, and the
    // first one must be closed with its text, not left behind.
    void markFinishedWhileALabelIsOpen_data()
    {
        QTest::addColumn<bool>("arrowDuringStroke");  // else a label click during a field drag
        QTest::newRow("arrow clicked during a stroke") << true;
        QTest::newRow("label clicked during a field drag") << false;
    }
    void markFinishedWhileALabelIsOpen()
    {
        QFETCH(bool, arrowDuringStroke);
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        canvas->setInk(Ink::blue);
        const QPoint start = widgetPos(*canvas, QPointF(250, 100));
        QPoint end = start + QPoint(40, 30);
        // The arrow is finished while the stroke is still being drawn, so it enters the list first
        // and the stroke gets index 1. In the other case the labelled mark is there before the
        // drag begins.
        const int openedFirst = 0;  // the arrow, or the labelled mark
        if (arrowDuringStroke) {
            QTest::mousePress(canvas.get(), Qt::LeftButton, {}, start);
            QTest::mouseMove(canvas.get(), end);
            QTest::mouseClick(canvas.get(), Qt::MiddleButton, {}, widgetPos(*canvas, QPointF(100, 200)));
        } else {
            canvas->appendMark(labelledAtTopLeft());
            QTest::mousePress(canvas.get(), Qt::RightButton, {}, start);
            // The field drag is led onto the label, so that the left press that follows hits it
            // while the right button is still down.
            end = widgetPosOfImage(*canvas, boxCentre(*canvas, canvas->marks().first()));
            QTest::mouseMove(canvas.get(), end);
            QTest::mousePress(canvas.get(), Qt::LeftButton, {}, end);
        }
        QCOMPARE(canvas->fieldIndex(), std::optional<int>(openedFirst));
        // The reopened label still holds "Alt"; selecting it makes the typing replace the text
        // instead of adding to it.
        canvas->field()->selectAll();
        QTest::keyClicks(canvas->field(), QStringLiteral("zuerst"));
        // The left release ends the drag in both cases, also the field drag that the right button
        // began.
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, end);

        QCOMPARE(canvas->marks().size(), 2);
        QCOMPARE(canvas->marks()[openedFirst].text, QStringLiteral("zuerst"));
        QCOMPARE(canvas->fieldIndex(), std::optional<int>(1));
        // The drag must be over completely, with its mark in the list and none left in progress.
        QCOMPARE(canvas->current(), std::nullopt);
        int shownFields = 0;
        // The canvas knows one open field, so a forgotten one would not show up in field().
        // Looking through its children finds it, and a closed field that still exists but is
        // hidden does not count.
        for (const LabelField *field : canvas->findChildren<LabelField *>())
            shownFields += field->isVisible();
        QCOMPARE(shownFields, 1);
        // Typing must go on in the new mark's field, not in the one just closed.
        QVERIFY(canvas->field()->hasFocus());
    }

private:
    // A member because one test object serves the whole run; init renews it instead of building it
    // anew.
    FreshSettings m_settings;
};

// The test class is defined in this .cpp, so the moc output has to be included after it for its
// Q_OBJECT code to be compiled.
QTEST_MAIN(TestCanvasGestures)
#include "tst_canvasgestures.moc"
