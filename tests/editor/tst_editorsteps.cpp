// The editor's pure rules: window geometry, stroke-width steps and zoom steps.

#include "editor/EditorGeometry.h"
#include "editor/LineWidthSteps.h"
#include "editor/ZoomSteps.h"

#include <QTest>

#include <cmath>
#include <limits>

// Checks geometry, width steps and zoom steps through plain values, with no window and no stored
// settings. Qt Test runs the private slots in the order they are declared; a slot ending in _data
// fills the table for its namesake, which then runs once for each row. QFETCH looks a column up by
// name and type, so a column, its row values and its fetch must change together.
class TestEditorSteps : public QObject
{
    Q_OBJECT

private slots:
    void geometry_data();
    void geometry();
    void geometryPlacesTheWindow_data();
    void geometryPlacesTheWindow();
    void geometryKeepsProportionsWhenScaledDown();
    void thinnerAndThicker_data();
    void thinnerAndThicker();
    void widthText_data();
    void widthText();
    void zoomSequence_data();
    void zoomSequence();
    void zoomClamp_data();
    void zoomClamp();
};

// In these rows the content is 52 higher than the canvas and 24 wider, but no narrower than 1100.
// A picture of 400 by 300 gives 300 + 52 = 352 high; 400 + 24 falls short of 1100, so the canvas
// is centred at (1100 - 400) / 2 = 350.
void TestEditorSteps::geometry_data()
{
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<int>("scrollX");

    const QRect laptop(0, 25, 1440, 875);
    QTest::newRow("small, shown at its size") << QSizeF(400, 300) << laptop << QSize(400, 300) << QSize(1100, 352) << 350;
    // Height is the tighter limit here: 726 / 2000 = 0.363, and 3000 * 0.363 = 1089. The content
    // is then 1089 + 24 = 1113 wide, above the minimum, so the canvas sits at the plain margin of
    // 12.
    QTest::newRow("large, scaled to fit the height") << QSizeF(3000, 2000) << laptop << QSize(1089, 726)
                                                     << QSize(1113, 778) << 12;
    QTest::newRow("wide, scaled to fit the width") << QSizeF(4000, 500) << laptop << QSize(1329, 166)
                                                   << QSize(1353, 218) << 12;
    QTest::newRow("exactly the free width") << QSizeF(1329, 200) << laptop << QSize(1329, 200)
                                            << QSize(1353, 252) << 12;
    QTest::newRow("narrow window is widened for the toolbar") << QSizeF(1000, 100) << laptop << QSize(1000, 100)
                                                              << QSize(1100, 152) << 50;
    // A screen too small for any canvas still gives a canvas of one point,
    // never an empty one that would divide by zero.
    QTest::newRow("tiny screen") << QSizeF(400, 300) << QRect(0, 0, 100, 90) << QSize(1, 1) << QSize(1100, 53) << 549;
    QTest::newRow("hairline picture") << QSizeF(3000, 1) << laptop << QSize(1329, 1) << QSize(1353, 53) << 12;
}

void TestEditorSteps::geometry()
{
    QFETCH(QSizeF, image);
    QFETCH(QRect, available);
    QFETCH(QSize, canvas);
    QFETCH(QSize, content);
    QFETCH(int, scrollX);

    const EditorGeometry g = EditorGeometry::forImage(image, available);
    QCOMPARE(g.canvas, canvas);
    QCOMPARE(g.content, content);
    QCOMPARE(g.scrollArea, QRect(scrollX, 12, canvas.width(), canvas.height()));
    QCOMPARE(g.toolbar, QRect(0, content.height() - 40, content.width(), 40));
}

// Origins are in desktop coordinates, so the corner of the available area is added after centring:
// (1440 - 1100) / 2 = 170, and (875 - 352) / 2 = 261.5 is cut to 261.
void TestEditorSteps::geometryPlacesTheWindow_data()
{
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("origin");

    QTest::newRow("centred") << QSizeF(400, 300) << QRect(0, 0, 1440, 875) << QPoint(170, 261);
    // A second screen right of the first, with a panel taking 30 at its top.
    QTest::newRow("centred on a second screen") << QSizeF(400, 300) << QRect(1920, 30, 1440, 875)
                                                << QPoint(1920 + 170, 30 + 261);
    // Narrower than the window: its left edge (with the inks) and its title bar stay on the screen.
    QTest::newRow("screen narrower than the window") << QSizeF(400, 300) << QRect(100, 20, 800, 600)
                                                     << QPoint(100, 20 + (600 - 352) / 2);
    // Centring 352 in a height of 40 would put the top edge above the screen, so y is held at the
    // screen's 20, while x is still centred: (1280 - 1100) / 2 = 90.
    QTest::newRow("screen lower than the window") << QSizeF(400, 300) << QRect(0, 20, 1280, 40)
                                                  << QPoint(90, 20);
}

void TestEditorSteps::geometryPlacesTheWindow()
{
    QFETCH(QSizeF, image);
    QFETCH(QRect, available);
    QFETCH(QPoint, origin);
    QCOMPARE(EditorGeometry::forImage(image, available).windowOrigin, origin);
}

void TestEditorSteps::geometryKeepsProportionsWhenScaledDown()
{
    const EditorGeometry g = EditorGeometry::forImage(QSizeF(5120, 2880), QRect(0, 0, 1920, 1055));
    // Makes sure that scaling took place, since an unscaled canvas would pass the ratio check
    // below anyway.
    QVERIFY(g.canvas.width() < 5120);
    // Each side is rounded down on its own, so the ratio may differ by that rounding only.
    QVERIFY(std::abs(g.canvas.width() * 2880.0 / 5120 - g.canvas.height()) < 1);
}

// The rows pin down the steps 1, 2, 3, 5, 8, 12 and 20. Thinner gives the largest step below the
// width, thicker the smallest step above it, and past either end the nearest end comes back. So 25
// becomes 20 in both directions, and 0.5 becomes 1.
void TestEditorSteps::thinnerAndThicker_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("thinner");
    QTest::addColumn<double>("thicker");

    QTest::newRow("default 3") << 3.0 << 2.0 << 5.0;
    QTest::newRow("smallest stays") << 1.0 << 1.0 << 2.0;
    QTest::newRow("largest stays") << 20.0 << 12.0 << 20.0;
    QTest::newRow("12") << 12.0 << 8.0 << 20.0;
    QTest::newRow("between steps") << 4.0 << 3.0 << 5.0;
    QTest::newRow("fraction between steps") << 2.5 << 2.0 << 3.0;
    QTest::newRow("below all steps") << 0.5 << 1.0 << 1.0;
    QTest::newRow("above all steps") << 25.0 << 20.0 << 20.0;
    QTest::newRow("negative") << -4.0 << 1.0 << 1.0;
}

void TestEditorSteps::thinnerAndThicker()
{
    QFETCH(double, width);
    QFETCH(double, thinner);
    QFETCH(double, thicker);
    QCOMPARE(LineWidthSteps::thinner(width), thinner);
    QCOMPARE(LineWidthSteps::thicker(width), thicker);
}

void TestEditorSteps::widthText_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("text");

    QTest::newRow("whole") << 3.0 << "DICKE 3";
    QTest::newRow("two digits") << 12.0 << "DICKE 12";
    QTest::newRow("half") << 2.5 << "DICKE 2.5";
    QTest::newRow("shortest that reads back") << 0.1 << "DICKE 0.1";
    // A third needs sixteen digits before the text reads back as the same double, so a fixed short
    // precision would fail here.
    QTest::newRow("a third") << 1.0 / 3 << "DICKE 0.3333333333333333";
    QTest::newRow("ten-thousandth in plain digits") << 0.0001 << "DICKE 0.0001";
    QTest::newRow("negative zero") << -0.0 << "DICKE 0";
    QTest::newRow("whole within 64 bits keeps its digits") << 9e18 << "DICKE 9000000000000000000";
    // Hand-edited widths beyond plain digits: short, so the toolbar still fits.
    QTest::newRow("tinier than a ten-thousandth") << 0.00001 << "DICKE 1e-05";
    QTest::newRow("whole beyond 64 bits") << 1e20 << "DICKE 1e+20";
    QTest::newRow("tiniest") << 5e-324 << "DICKE 5e-324";
}

void TestEditorSteps::widthText()
{
    QFETCH(double, width);
    QFETCH(QString, text);
    QCOMPARE(LineWidthSteps::text(width), text);
}

void TestEditorSteps::zoomSequence_data()
{
    QTest::addColumn<bool>("zoomingIn");
    QTest::addColumn<double>("start");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("in from 100 %") << true << 1.0
                                   << QStringList{"150 %", "225 %", "338 %", "506 %", "759 %", "800 %", "800 %"};
    QTest::newRow("out from 800 %") << false << 8.0
                                    << QStringList{"533 %", "356 %", "237 %", "158 %", "105 %", "100 %", "100 %"};
}

void TestEditorSteps::zoomSequence()
{
    QFETCH(bool, zoomingIn);
    QFETCH(double, start);
    QFETCH(QStringList, texts);

    double zoom = start;
    QStringList shown;
    for (int i = 0; i < texts.size(); ++i) {
        // The unrounded factor goes into the next step and only the text is rounded: 3.375 shows
        // as 338 %, and 3.375 * 1.5 = 5.0625 as 506 %. Stepping on from a rounded 3.38 would show
        // 507 %.
        zoom = zoomingIn ? ZoomSteps::in(zoom) : ZoomSteps::out(zoom);
        shown.append(ZoomSteps::text(zoom));
    }
    QCOMPARE(shown, texts);
}

void TestEditorSteps::zoomClamp_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("clamped");

    QTest::newRow("inside") << 2.5 << 2.5;
    QTest::newRow("below") << 0.4 << 1.0;
    QTest::newRow("negative") << -3.0 << 1.0;
    QTest::newRow("above") << 9.0 << 8.0;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 8.0;
    // NaN compares false with both limits, so a clamp made only of less-than tests would hand it
    // back unchanged.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1.0;
}

void TestEditorSteps::zoomClamp()
{
    QFETCH(double, zoom);
    QFETCH(double, clamped);
    QCOMPARE(ZoomSteps::clamp(zoom), clamped);
}

// Runs without an application object, so a slot added here must not create widgets.
QTEST_APPLESS_MAIN(TestEditorSteps)
#include "tst_editorsteps.moc"
