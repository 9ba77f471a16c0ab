// Keys on the focused canvas and undo: what each key does, which keys pass
// on to the window, and undo with and without an open label field.

#include "tests/support/CanvasFixture.h"
#include "core/Renderer.h"

#include <QAction>

// Sends key presses to a CanvasView and checks its ink, its marks and the callbacks it fires. The
// table test puts the canvas in a parent widget that records unhandled keys, so one result string
// tells a handled key from one that went on up. The other tests follow sequences: ink round trips,
// closing a label field before finishing, and undo with no field, an open field or a mark half
// drawn. The declaration below lets Qt::KeyboardModifiers be a column of test data.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// The window around the canvas: records the keys the canvas passes on.
class KeyRecorder : public QWidget
{
public:
    // In order of arrival. Qt offers a key event that a widget ignores to its parent, so a key
    // sent to the canvas is listed here only when the canvas ignored it.
    QList<int> passedOn;

protected:
    void keyPressEvent(QKeyEvent *event) override { passedOn.append(event->key()); }
};

} // namespace

class TestCanvasKeys : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_settings.renew()); }

    void keyTable_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withMark");
        QTest::addColumn<int>("startInk");
        QTest::addColumn<int>("endInk");
        QTest::addColumn<QString>("reported");  // callbacks in call order, or "passed on"

        const auto none = Qt::KeyboardModifiers();
        const auto shift = Qt::KeyboardModifiers(Qt::ShiftModifier);
        const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
        const auto alt = Qt::KeyboardModifiers(Qt::AltModifier);
        const auto super = Qt::KeyboardModifiers(Qt::MetaModifier);
        const int red = int(Ink::red), blue = int(Ink::blue), erase = int(Ink::erase);

        QTest::newRow("Return finishes") << int(Qt::Key_Return) << none << "\r" << true << red << red << "finish";
        // The keypad's Enter carries KeypadModifier, so the canvas cannot simply pass on every key
        // that has a modifier.
        QTest::newRow("keypad Enter finishes")
            << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << "\r" << false << red << red << "finish";
        QTest::newRow("Tab: red to blue") << int(Qt::Key_Tab) << none << "\t" << false << red << blue << "ink";
        QTest::newRow("Tab: blue to eraser") << int(Qt::Key_Tab) << none << "\t" << false << blue << erase << "ink";
        QTest::newRow("Tab: eraser to red") << int(Qt::Key_Tab) << none << "\t" << false << erase << red << "ink";
        // Qt reports Shift+Tab as a key of its own, Key_Backtab; from blue it takes the same step
        // as Tab, not back to red.
        QTest::newRow("Shift+Tab also forwards") << int(Qt::Key_Backtab) << shift << "" << false << blue << erase << "ink";
        QTest::newRow("Escape without marks cancels") << int(Qt::Key_Escape) << none << "\x1b" << false << red << red << "cancel";
        // The empty result means that the canvas neither cancels nor lets the key through to the
        // window. The beep itself is not checked.
        QTest::newRow("Escape with marks only beeps") << int(Qt::Key_Escape) << none << "\x1b" << true << red << red << "";
        QTest::newRow("r") << int(Qt::Key_R) << none << "r" << false << blue << red << "ink";
        QTest::newRow("R") << int(Qt::Key_R) << shift << "R" << false << erase << red << "ink";
        QTest::newRow("1") << int(Qt::Key_1) << none << "1" << false << blue << red << "ink";
        // onInkChange fires for an ink key even when the ink stays the same.
        QTest::newRow("r when already red") << int(Qt::Key_R) << none << "r" << false << red << red << "ink";
        QTest::newRow("b") << int(Qt::Key_B) << none << "b" << false << red << blue << "ink";
        QTest::newRow("B with Caps Lock") << int(Qt::Key_B) << none << "B" << false << erase << blue << "ink";
        QTest::newRow("2") << int(Qt::Key_2) << none << "2" << false << red << blue << "ink";
        QTest::newRow("Ctrl +") << int(Qt::Key_Plus) << ctrl << "+" << false << red << red << "zoom +";
        QTest::newRow("Ctrl =") << int(Qt::Key_Equal) << ctrl << "=" << false << red << red << "zoom =";
        QTest::newRow("Ctrl -") << int(Qt::Key_Minus) << ctrl << "-" << false << red << red << "zoom -";
        QTest::newRow("Ctrl 0") << int(Qt::Key_0) << ctrl << "0" << false << red << red << "zoom 0";
        // The letter rows that pass on start with the other ink: had r been taken here, blue would
        // have become red.
        QTest::newRow("Ctrl r passes on") << int(Qt::Key_R) << ctrl << "r" << false << blue << blue << "passed on";
        QTest::newRow("Alt r passes on") << int(Qt::Key_R) << alt << "r" << false << blue << blue << "passed on";
        QTest::newRow("Super b passes on") << int(Qt::Key_B) << super << "b" << false << red << red << "passed on";
        QTest::newRow("Alt + passes on") << int(Qt::Key_Plus) << alt << "+" << false << red << red << "passed on";
        QTest::newRow("Ctrl+Alt 0 passes on") << int(Qt::Key_0) << (ctrl | alt) << "0" << false << red << red << "passed on";
        QTest::newRow("Alt Tab passes on") << int(Qt::Key_Tab) << alt << "\t" << false << red << red << "passed on";
        QTest::newRow("x passes on") << int(Qt::Key_X) << none << "x" << false << red << red << "passed on";
        QTest::newRow("3 passes on") << int(Qt::Key_3) << none << "3" << false << red << red << "passed on";
    }
    void keyTable()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, withMark);
        QFETCH(int, startInk);
        QFETCH(int, endInk);
        QFETCH(QString, reported);

        KeyRecorder window;
        auto *canvas = new CanvasView(quarteredImage(QSize(800, 600)), QSizeF(400, 300), &window);
        window.resize(canvas->size());
        window.show();
        window.activateWindow();
        canvas->setFocus();
        // hasFocus() is true only in the active window, and the window system reports the
        // activation later, so it has to be waited for first.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(canvas->hasFocus());
        if (withMark)
            canvas->appendMark(labelledMark(Ink::red, {{10, 10}}, QString()));
        canvas->setInk(Ink(startInk));

        // Set up after the mark and the starting ink, so that calls holds only what the key press
        // causes.
        QStringList calls;
        canvas->onInkChange = [&] { calls << QStringLiteral("ink"); };
        canvas->onFinish = [&] { calls << QStringLiteral("finish"); };
        canvas->onCancel = [&] { calls << QStringLiteral("cancel"); };
        canvas->onZoomKey = [&](const QString &key) { calls << QStringLiteral("zoom ") + key; };

        // A hand-made event carries exactly the text and modifiers of the row, and sendEvent()
        // delivers it as a single press without a release.
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(canvas, &press);

        // Added after the callbacks, so a key that is both handled and passed on gives for example
        // "ink,passed on" and matches no row.
        if (!window.passedOn.isEmpty())
            calls << QStringLiteral("passed on");
        QCOMPARE(calls.join(QLatin1Char(',')), reported);
        QCOMPARE(int(canvas->ink()), endInk);
        QCOMPARE(canvas->marks().size(), withMark ? 1 : 0);
    }

    void tabThreeTimesComesBack()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        int changes = 0;
        canvas->onInkChange = [&] { ++changes; };
        // onInkChange is already set here; the count of 3 after three Tabs therefore also shows
        // that setInk() does not report its own change.
        canvas->setInk(Ink::blue);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(canvas.get(), Qt::Key_Tab);
        QCOMPARE(canvas->ink(), Ink::blue);
        QCOMPARE(changes, 3);
        QVERIFY(canvas->hasFocus());  // Tab never moves the focus away from the canvas
    }

    void returnClosesTheFieldThenFinishes()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        int finished = 0;
        canvas->onFinish = [&] { ++finished; };
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, widgetPos(*canvas, QPointF(100, 100)));
        QVERIFY(canvas->field());
        // Both presses go to whichever widget has the focus. The first reaches the label field and
        // may only close it; the second counts as finishing only if the focus has returned to the
        // canvas.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!canvas->field());
        QCOMPARE(finished, 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(finished, 1);
    }

    // Undoes by the key, by the action and by a direct call. The action has to follow the number
    // of marks: disabled at 0, enabled at 2 and at 1, disabled again at 0.
    void undoRemovesTheNewestMark()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        QAction *undo = canvas->undoAction();
        QVERIFY(!undo->isEnabled());
        canvas->appendMark(labelledMark(Ink::red, {{10, 10}}, QStringLiteral("eins")));
        canvas->appendMark(labelledMark(Ink::blue, {{50, 50}}, QStringLiteral("zwei")));
        QVERIFY(undo->isEnabled());

        QTest::keyClick(canvas.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(canvas->marks().size(), 1);
        QCOMPARE(canvas->marks().first().text, QStringLiteral("eins"));
        QVERIFY(undo->isEnabled());
        undo->trigger();
        QVERIFY(canvas->marks().isEmpty());
        QVERIFY(!undo->isEnabled());
        canvas->undo();  // nothing left: only a beep
        QVERIFY(canvas->marks().isEmpty());
    }

    void undoWithAnOpenField_data()
    {
        QTest::addColumn<bool>("fieldOnNewest");
        QTest::newRow("field on the newest mark") << true;
        QTest::newRow("field on an older, reopened label") << false;
    }
    // Undo removes the newest mark, wherever the field is. With the field on mark 1, that mark
    // goes together with the typed text and "alt" remains. With the field on mark 0, the typed
    // text is kept and mark 1 goes, so the mark that remains reads "neu".
    void undoWithAnOpenField()
    {
        QFETCH(bool, fieldOnNewest);
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        canvas->setInk(Ink::blue);
        canvas->appendMark(labelledMark(Ink::blue, {{100, 500}}, QStringLiteral("alt")));
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, widgetPos(*canvas, QPointF(300, 100)));
        if (!fieldOnNewest) {
            // Return closes the field of the new mark, which stays in the list without a label;
            // the click then reopens the label of mark 0.
            QTest::keyClick(canvas->field(), Qt::Key_Return);
            const QRectF box = Renderer::labelBox(canvas->marks().first(), canvas->unit(), canvas->imageSize());
            QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, widgetPosOfImage(*canvas, box.center()));
        }
        QVERIFY(canvas->field());
        QCOMPARE(canvas->fieldIndex(), std::optional<int>(fieldOnNewest ? 1 : 0));
        canvas->field()->selectAll();
        QTest::keyClicks(canvas->field(), QStringLiteral("neu"));

        canvas->undo();
        QVERIFY(!canvas->field());
        QCOMPARE(canvas->marks().size(), 1);
        QCOMPARE(canvas->marks().first().text, fieldOnNewest ? QStringLiteral("alt") : QStringLiteral("neu"));
    }

    void undoLeavesTheMarkInProgress()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        canvas->appendMark(labelledMark(Ink::red, {{10, 10}}, QString()));
        // The right button drags out a rectangle, which is not in marks() until the release.
        QTest::mousePress(canvas.get(), Qt::RightButton, {}, QPoint(50, 50));
        QTest::mouseMove(canvas.get(), QPoint(90, 90));
        canvas->undo();
        QVERIFY(canvas->marks().isEmpty());
        QTest::mouseRelease(canvas.get(), Qt::RightButton, {}, QPoint(90, 90));
        QCOMPARE(canvas->marks().size(), 1);
        QCOMPARE(canvas->marks().first().tool, Tool::rect);
    }

private:
    FreshSettings m_settings;
};

QTEST_MAIN(TestCanvasKeys)
#include "tst_canvaskeys.moc"
