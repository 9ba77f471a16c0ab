// Zooming the editor: the toolbar's zoom controls, Ctrl with + = - 0,
// touchpad pinch and Ctrl+wheel.

#include "editor/CanvasView.h"
#include "tests/support/EditorFixture.h"
#include "editor/EditorToolbar.h"
#include "editor/FlatButton.h"
#include "editor/LabelField.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

// A shown editor on a picture of 400 × 300 points, and where things are on it.
class ZoomFixture : public EditorFixture
{
public:
    // Each lookup below goes through the editor again when it is called, so nothing is kept from
    // before the editor is shown.
    CanvasView *canvas() const { return editor->canvas(); }
    QWidget *viewport() const { return find<QScrollArea>(QStringLiteral("canvasScroll"))->viewport(); }
    QString display() const { return editor->toolbar()->zoomDisplay()->text(); }

    // The picture point (in points at 100 %) under a viewport position.
    QPointF pointAt(QPointF viewportPos) const
    {
        // The mapping takes in the scroll offset, and the division takes out the zoom: canvas
        // position (150, 75) at 150 % is picture point (100, 50).
        return canvas()->mapFrom(viewport(), viewportPos) / canvas()->zoomFactor();
    }
    // The QRectF matters: a 400 × 300 QRect has the integer centre (199, 149), while the QRectF
    // gives (200, 150).
    QPointF pointAtCentre() const { return pointAt(QRectF(viewport()->rect()).center()); }

    void pinch(QPointF viewportPos, double value) const
    {
        const QPointF local = canvas()->mapFrom(viewport(), viewportPos);
        // The value is the change in scale, so 0.5 asks for 1.5 times the zoom. The canvas-local
        // position also stands in for the scene position.
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, local, local,
                                  canvas()->mapToGlobal(local), value, QPointF());
        // sendEvent returns after the event is handled, so the event can live on the stack and
        // callers can check the zoom right away.
        QApplication::sendEvent(canvas(), &event);
    }

    // A wheel turn over the canvas; the scroll area's viewport gets what the canvas leaves.
    void wheel(QPointF viewportPos, int angle, Qt::KeyboardModifiers modifiers, QWidget *receiver = nullptr) const
    {
        // Passing the viewport as receiver plays the second leg of a turn, the one the canvas did
        // not take.
        receiver = receiver ? receiver : canvas();
        const QPointF local = receiver->mapFrom(viewport(), viewportPos);
        // The angle is in eighths of a degree, 120 for one notch. The pixel delta stays null, so
        // the angle is all a receiver has to go by.
        QWheelEvent event(local, receiver->mapToGlobal(local), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(receiver, &event);
    }
};

} // namespace

// Each test opens its own ZoomFixture and so starts at 100 %, independent of the tests before it.
// The slots ending in _data supply the rows for the test of the same name.
class TestEditorZoom : public QObject
{
    Q_OBJECT

private slots:
    void zoomButtonsStepAndShowThePercentage();
    void zoomDisplayResetsTo100();
    void zoomKeysOnTheCanvas_data();
    void zoomKeysOnTheCanvas();
    void zoomKeepsTheVisibleCentre();
    void pinchKeepsThePointUnderTheFingers_data();
    void pinchKeepsThePointUnderTheFingers();
    void ctrlWheelZoomsOneStepPerNotch();
    void wheelWithoutCtrlDoesNotZoom();
    void ctrlWheelOverTheLabelFieldZoomsThePicture();
    void ctrlWheelOverTheToolbarKeepsTheVisibleCentre();
};

// Steps past both limits, so that the clamping shows as well as the step size.
void TestEditorZoom::zoomButtonsStepAndShowThePercentage()
{
    ZoomFixture f;
    QVERIFY(f.openShown());
    // Each step multiplies the unrounded zoom by 1.5 and only the display rounds: 1.5, 2.25, 3.375
    // (shown as 338), 5.0625, 7.59375. The next would be 11.39 and is held at 8.
    const QStringList in{"150 %", "225 %", "338 %", "506 %", "759 %", "800 %", "800 %"};
    // The way back divides by 1.5 from 8, not from 7.59375, so it shows other numbers: 5.333,
    // 3.556, 2.370, 1.580, 1.053. The next would be 0.70 and is held at 1.
    const QStringList out{"533 %", "356 %", "237 %", "158 %", "105 %", "100 %", "100 %"};
    QStringList shown;
    for (int i = 0; i < in.size(); ++i)
        QTest::mouseClick(f.find<FlatButton>("zoomIn"), Qt::LeftButton), shown.append(f.display());
    QCOMPARE(shown, in);
    QCOMPARE(f.editor->zoom(), 8.0);
    QCOMPARE(f.canvas()->size(), QSize(3200, 2400));
    QCOMPARE(f.canvas()->zoomFactor(), 8.0);

    shown.clear();
    for (int i = 0; i < out.size(); ++i)
        QTest::mouseClick(f.find<FlatButton>("zoomOut"), Qt::LeftButton), shown.append(f.display());
    QCOMPARE(shown, out);
    // Exactly 1.0 is reached through the lower limit; five divisions alone leave 1.053.
    QCOMPARE(f.editor->zoom(), 1.0);
    QCOMPARE(f.canvas()->size(), QSize(400, 300));
    // At 100 % the canvas fills the scroll area exactly: no scroll bars.
    QCOMPARE(f.viewport()->size(), QSize(400, 300));
}

void TestEditorZoom::zoomDisplayResetsTo100()
{
    ZoomFixture f;
    QVERIFY(f.openShown());
    f.editor->zoomIn();
    // Two steps give 225 %, from which a single step out would show 150 %, so the click is seen to
    // reset and not to step.
    f.editor->zoomIn();
    QTest::mouseClick(f.editor->toolbar()->zoomDisplay(), Qt::LeftButton);
    QCOMPARE(f.editor->zoom(), 1.0);
    QCOMPARE(f.display(), QStringLiteral("100 %"));
    QCOMPARE(f.canvas()->size(), QSize(400, 300));
}

void TestEditorZoom::zoomKeysOnTheCanvas_data()
{
    QTest::addColumn<int>("zoomInsFirst");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("display");

    // The variable has the flags type because a row's value must match its column's type exactly;
    // a bare Qt::ControlModifier is the enum. The int casts on the keys are there for the same
    // reason.
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+=") << 0 << int(Qt::Key_Equal) << ctrl << "150 %";
    QTest::newRow("Ctrl++") << 1 << int(Qt::Key_Plus) << ctrl << "225 %";
    QTest::newRow("Ctrl+- from 338 %") << 3 << int(Qt::Key_Minus) << ctrl << "225 %";
    // The lower limit holds for the keys too, as it does for the buttons.
    QTest::newRow("Ctrl+- at 100 %") << 0 << int(Qt::Key_Minus) << ctrl << "100 %";
    QTest::newRow("Ctrl+0 from 338 %") << 3 << int(Qt::Key_0) << ctrl << "100 %";
    // Starts at 150 % so that a step in, a step out or a reset would each change the display. The
    // same goes for the next row.
    QTest::newRow("= without Ctrl") << 1 << int(Qt::Key_Equal) << Qt::KeyboardModifiers() << "150 %";
    QTest::newRow("Ctrl+Alt+=") << 1 << int(Qt::Key_Equal) << (ctrl | Qt::AltModifier) << "150 %";
}

void TestEditorZoom::zoomKeysOnTheCanvas()
{
    QFETCH(int, zoomInsFirst);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, display);

    ZoomFixture f;
    QVERIFY(f.openShown());
    for (int i = 0; i < zoomInsFirst; ++i)
        f.editor->zoomIn();
    // The key goes straight to the canvas, so this covers the canvas's handling of it without
    // relying on which widget had the focus before.
    QTest::keyClick(f.canvas(), Qt::Key(key), modifiers);
    QCOMPARE(f.display(), display);
    // A zoom key must leave the focus on the canvas, or the next key would go elsewhere.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.canvas()));
}

// Scrolled to some spot, every zoom step keeps the picture point in the
// middle of the view where it is.
void TestEditorZoom::zoomKeepsTheVisibleCentre()
{
    ZoomFixture f;
    QVERIFY(f.openShown());
    f.editor->zoomIn();
    // At 225 % the canvas is 900 × 675, larger than the view both ways, so both scroll bars have a
    // range to work with.
    f.editor->zoomIn();
    auto *scroll = f.find<QScrollArea>("canvasScroll");
    // Leaving aside the room the scroll bars take, the ranges are 500 and 375, so the values are
    // 125 and 281. The centre is then about (144, 191): (125 + 200) / 2.25 and (281 + 150) / 2.25.
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum() / 4);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() * 3 / 4);
    const QPointF centre = f.pointAtCentre();
    QVERIFY(centre.x() < 160 && centre.y() > 140);  // off the picture's middle, so keeping it means something

    // The zoom runs 338, 506, 338, 225, 150 %, clear of both limits. At 150 % the centre can lie
    // no further left than about 200 / 1.5 = 133, so 144 can still be kept there; a spot nearer
    // the edge could not.
    const QList<std::function<void()>> steps{[&] { f.editor->zoomIn(); }, [&] { f.editor->zoomIn(); },
                                             [&] { f.editor->zoomOut(); }, [&] { f.editor->zoomOut(); },
                                             [&] { f.editor->zoomOut(); }};
    for (const auto &step : steps) {
        step();
        const QPointF now = f.pointAtCentre();
        // Each step is compared with the first centre, not the previous one, so small shifts
        // cannot add up unseen. The allowance of one point covers scroll bars moving in whole
        // pixels.
        QVERIFY2(std::abs(now.x() - centre.x()) < 1 && std::abs(now.y() - centre.y()) < 1,
                 qPrintable(QStringLiteral("centre moved to %1, %2 at %3")
                                .arg(now.x()).arg(now.y()).arg(f.display())));
    }
}

void TestEditorZoom::pinchKeepsThePointUnderTheFingers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("zoom");
    // The expected zoom is 1 + value, held between 1 and 8: 0.5 gives 1.5, 20 gives 21 and so 8.
    QTest::newRow("spread by half") << 0.5 << 1.5;
    QTest::newRow("beyond the maximum") << 20.0 << 8.0;
    QTest::newRow("pinched below 100 %") << -0.5 << 1.0;
    // Here 1 + value is -0.5, a scale below zero, which must end at the lower limit like any other
    // small one.
    QTest::newRow("pinched to nothing") << -1.5 << 1.0;
}

void TestEditorZoom::pinchKeepsThePointUnderTheFingers()
{
    QFETCH(double, value);
    QFETCH(double, zoom);

    ZoomFixture f;
    QVERIFY(f.openShown());
    // Off the centre, so zooming about the middle of the view would fail. At 150 % the point lies
    // at canvas position (150, 330), which needs scrolling by 50 and 110, within the range.
    const QPointF fingers(100, 220);
    const QPointF before = f.pointAt(fingers);
    f.pinch(fingers, value);
    QCOMPARE(f.editor->zoom(), zoom);
    // arg() replaces the numbered marker and leaves the lone percent sign as it is.
    QCOMPARE(f.display(), QStringLiteral("%1 %").arg(std::round(zoom * 100)));
    const QPointF after = f.pointAt(fingers);
    QVERIFY(std::abs(after.x() - before.x()) < 1 && std::abs(after.y() - before.y()) < 1);
}

void TestEditorZoom::ctrlWheelZoomsOneStepPerNotch()
{
    ZoomFixture f;
    QVERIFY(f.openShown());
    const QPointF pointer(300, 80);
    const QPointF before = f.pointAt(pointer);

    f.wheel(pointer, 120, Qt::ControlModifier);
    QCOMPARE(f.display(), QStringLiteral("150 %"));
    // A turn of 240 is two notches in one event and must count as two steps: 1.5 × 1.5 × 1.5 =
    // 3.375.
    f.wheel(pointer, 240, Qt::ControlModifier);
    QCOMPARE(f.display(), QStringLiteral("338 %"));
    // The Manhattan length adds both axes, hence a limit of 2 where the tests per axis use 1.
    QVERIFY((f.pointAt(pointer) - before).manhattanLength() < 2);

    // A touchpad's small deltas add up to one notch.
    f.wheel(pointer, -60, Qt::ControlModifier);
    QCOMPARE(f.display(), QStringLiteral("338 %"));
    // The first -60 was kept, not dropped; with this one it makes -120, one step out from 3.375 to
    // 2.25.
    f.wheel(pointer, -60, Qt::ControlModifier);
    QCOMPARE(f.display(), QStringLiteral("225 %"));
    QVERIFY((f.pointAt(pointer) - before).manhattanLength() < 2);
}

void TestEditorZoom::wheelWithoutCtrlDoesNotZoom()
{
    ZoomFixture f;
    QVERIFY(f.openShown());
    // At 100 % there is nothing to scroll, so the last check needs a zoomed picture.
    f.editor->zoomIn();
    auto *bar = f.find<QScrollArea>("canvasScroll")->verticalScrollBar();
    // Read after zooming in, because the zoom itself moves the bars to keep the centre.
    const int scrolled = bar->value();
    f.wheel(QPointF(100, 100), -120, Qt::NoModifier);
    QCOMPARE(f.display(), QStringLiteral("150 %"));
    // The viewport gets the same turn directly. A negative angle scrolls down, which raises the
    // bar's value.
    f.wheel(QPointF(100, 100), -120, Qt::NoModifier, f.viewport());
    QCOMPARE(f.display(), QStringLiteral("150 %"));
    QVERIFY(bar->value() > scrolled);  // the wheel still scrolls
}

void TestEditorZoom::ctrlWheelOverTheLabelFieldZoomsThePicture()
{
    ZoomFixture f;
    QVERIFY(f.openShown());
    f.canvas()->placeArrow(QPointF(200, 300));
    LabelField *field = f.canvas()->field();
    QVERIFY(field);
    // The field's own viewport is the widget under the pointer, so the turn starts there and has
    // to reach the zoom from inside the field.
    QWidget *under = field->viewport();
    const QPointF local(5, 5);
    QWheelEvent event(local, under->mapToGlobal(local), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &event);
    QCOMPARE(f.display(), QStringLiteral("150 %"));
}

// Over the toolbar there is no picture point under the pointer to keep.
void TestEditorZoom::ctrlWheelOverTheToolbarKeepsTheVisibleCentre()
{
    ZoomFixture f;
    QVERIFY(f.openShown());
    f.editor->zoomIn();
    f.editor->zoomIn();
    auto *scroll = f.find<QScrollArea>("canvasScroll");
    // A third of each range puts the centre near (163, 122), away from the picture's middle at
    // (200, 150), so a jump to the middle would be noticed.
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum() / 3);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 3);
    const QPointF centre = f.pointAtCentre();

    // What reaches the window when the button under the pointer, which takes
    // no wheel, passes a turn on to its parents.
    QWidget *window = f.editor->window();
    const QWidget *button = f.find<FlatButton>("settings");
    // The position is in window coordinates but still lies over the button, just inside its top
    // left corner.
    const QPointF local = button->mapTo(window, QPointF(5, 5));
    QWheelEvent event(local, window->mapToGlobal(local), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &event);

    QCOMPARE(f.display(), QStringLiteral("338 %"));
    const QPointF now = f.pointAtCentre();
    QVERIFY2((now - centre).manhattanLength() < 2,
             qPrintable(QStringLiteral("centre moved from %1, %2 to %3, %4")
                            .arg(centre.x()).arg(centre.y()).arg(now.x()).arg(now.y())));
}

// The macro starts a full QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestEditorZoom)
#include "tst_editorzoom.moc"
