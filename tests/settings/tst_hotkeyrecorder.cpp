/*
 * Tests how the settings window records a hot key: a click on its button starts the recording, and
 * a key press is then stored, refused with the recording still running, or taken as the end of it.
 * Most cases prepare a SettingsFixture, start recording through the helper and send made-up key
 * events to the focus widget. They compare the stored JSON, the button's text and the fixture's
 * call log, where "start" and "change" mark the two ends of a recording. The table of key names
 * calls the naming function directly, without a window.
 */
#include "settings/HotKeyRecorder.h"
#include "tests/support/SettingsFixture.h"

#include <QAction>
#include <QLineEdit>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// X keycodes of a PC keyboard (what Qt reports as the native scan code on X11).
constexpr quint32 scanE = 26, scanK = 45, scanSpace = 65, scanTab = 23, scanReturn = 36, scanF1 = 67,
                  scanMinus = 20, scanPrint = 107, scanOne = 10, scanEscape = 9, scanCtrl = 37, scanShift = 50,
                  scanX = 53;

// One key pressed and released with the scan code a keyboard gives it, sent
// to the focus widget as the platform would.
void press(QWidget *window, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode, const QString &text = {})
{
    // The receiver is looked up once, before the press, so the release goes to the same widget
    // even if the press moves the focus. sendEvent delivers synchronously, so callers can check
    // the effects as soon as this returns.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QKeyEvent down(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, scanCode, 0, 0, text);
    QApplication::sendEvent(target, &up);
}

// Looks the button up anew at each call instead of keeping a pointer; row 0 of the form is the hot
// key.
QPushButton *hotKeyButton(const SettingsFixture &f)
{
    return f.control<QPushButton>(0);
}

// True once the button shows the waiting text. The result is a bool for the caller's QVERIFY,
// because QVERIFY itself leaves a function with a plain return, which a function with a result
// cannot contain.
bool startRecording(SettingsFixture &f)
{
    if (!f.showActive())
        return false;
    QTest::mouseClick(hotKeyButton(f), Qt::LeftButton);
    return hotKeyButton(f)->text() == HotKeyRecorder::waitingText();
}

} // namespace

// Qt Test runs the private slots in order; a slot ending in _data fills the table for the slot it
// is named after, which then runs once per row. No fixture is shared, so a row cannot inherit a
// recording from the one before.
class TestHotKeyRecorder : public QObject
{
    Q_OBJECT

private slots:
    // keyCode follows the scan code, not the character: scanE gives 14 for both E and É. keyMods
    // is a sum of 256 for Ctrl, 512 for Shift, 2048 for Alt and 4096 for Super, so Ctrl+Shift is
    // 256 + 512 = 768.
    void storesTheCombination_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("keyMods");
        QTest::addColumn<QString>("keyLabel");
        QTest::addColumn<QString>("buttonText");

        // Two of these joined with | give Qt::KeyboardModifiers, but one alone is a plain enum
        // value. A test table takes just the exact column type, so rows with a single modifier
        // wrap it.
        const auto ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier,
                   super = Qt::MetaModifier;
        QTest::newRow("Ctrl+Shift+E") << int(Qt::Key_E) << (ctrl | shift) << scanE << 14 << 768 << "E"
                                      << "Strg+Umschalt+E";
        // The sum is 256 + 512 + 2048 + 4096 = 6912. The modifiers are joined here in another
        // order than the button shows them, which is Strg, Alt, Umschalt, Super.
        QTest::newRow("all four with K, fixed order") << int(Qt::Key_K) << (super | shift | alt | ctrl) << scanK << 40
                                                      << 6912 << "K" << "Strg+Alt+Umschalt+Super+K";
        QTest::newRow("Ctrl+space") << int(Qt::Key_Space) << Qt::KeyboardModifiers(ctrl) << scanSpace << 49 << 256
                                    << "Leertaste" << "Strg+Leertaste";
        QTest::newRow("Alt+Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers(alt) << scanTab << 48 << 2048 << "⇥"
                                 << "Alt+⇥";
        QTest::newRow("Super+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(super) << scanReturn << 36
                                      << 4096 << "⏎" << "Super+⏎";
        // F1 has no character to show, so the name falls back to "Taste" and the stored position
        // 122, not the scan code 67.
        QTest::newRow("Alt+F1") << int(Qt::Key_F1) << Qt::KeyboardModifiers(alt) << scanF1 << 122 << 2048
                                << "Taste 122" << "Alt+Taste 122";
        QTest::newRow("Ctrl+Alt+ß upper-cased to SS") << int(Qt::Key_ssharp) << (ctrl | alt) << scanMinus << 27
                                                      << 2304 << "SS" << "Strg+Alt+SS";
        QTest::newRow("Ctrl+Print, a PC-only key") << int(Qt::Key_Print) << Qt::KeyboardModifiers(ctrl) << scanPrint
                                                   << 1099 << 256 << "Taste 1099" << "Strg+Taste 1099";
        // The label is the character the press gave, yet Shift stays in the modifiers: 512 + 4096
        // = 4608. Position 18 is the one the digit 1 has in the key name table.
        QTest::newRow("Super+Shift+1 gives !") << int(Qt::Key_Exclam) << (super | shift) << scanOne << 18 << 4608
                                               << "!" << "Umschalt+Super+!";
        QTest::newRow("lower-case letter") << int(Qt::Key_Eacute) << Qt::KeyboardModifiers(ctrl) << scanE << 14
                                           << 256 << "É" << "Strg+É";
    }

    void storesTheCombination()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(quint32, scanCode);
        QFETCH(int, keyCode);
        QFETCH(int, keyMods);
        QFETCH(QString, keyLabel);
        QFETCH(QString, buttonText);

        SettingsFixture f;
        QVERIFY(f.prepare());
        QVERIFY(startRecording(f));
        QCOMPARE(f.calls, QStringList{"start"});
        press(f.window(), key, modifiers, scanCode);
        const QJsonObject stored = f.stored();
        QCOMPARE(stored.value("keyCode"), QJsonValue(keyCode));
        QCOMPARE(stored.value("keyMods"), QJsonValue(keyMods));
        QCOMPARE(stored.value("keyLabel"), QJsonValue(keyLabel));
        QCOMPARE(hotKeyButton(f)->text(), buttonText);
        // The extra parentheses are needed: the preprocessor does not group by braces and would
        // split the macro's arguments at the comma in the list.
        QCOMPARE(f.calls, (QStringList{"start", "change"}));
    }

    // The button's text tells two kinds of refusal apart. A real key without Ctrl, Alt or Super
    // brings up the hint, and Shift does not help it; a modifier on its own, or a key without a
    // scan code, leaves the waiting text.
    void pressesWithoutCtrlAltOrSuperKeepWaiting_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<QString>("buttonText");
        QTest::newRow("E alone") << int(Qt::Key_E) << Qt::KeyboardModifiers() << scanE << HotKeyRecorder::hintText();
        QTest::newRow("Shift+E") << int(Qt::Key_E) << Qt::KeyboardModifiers(Qt::ShiftModifier) << scanE
                                 << HotKeyRecorder::hintText();
        QTest::newRow("Ctrl alone") << int(Qt::Key_Control) << Qt::KeyboardModifiers(Qt::ControlModifier) << scanCtrl
                                    << HotKeyRecorder::waitingText();
        QTest::newRow("Shift alone") << int(Qt::Key_Shift) << Qt::KeyboardModifiers(Qt::ShiftModifier) << scanShift
                                     << HotKeyRecorder::waitingText();
        QTest::newRow("Super alone") << int(Qt::Key_Super_L) << Qt::KeyboardModifiers(Qt::MetaModifier) << 133u
                                     << HotKeyRecorder::waitingText();
        // Ctrl+E would otherwise be accepted, so the scan code of 0 is what gets it refused.
        QTest::newRow("a key without a position") << int(Qt::Key_E) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                                  << 0u << HotKeyRecorder::waitingText();
    }

    void pressesWithoutCtrlAltOrSuperKeepWaiting()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(quint32, scanCode);
        QFETCH(QString, buttonText);
        SettingsFixture f;
        QVERIFY(f.prepare());
        QVERIFY(startRecording(f));
        press(f.window(), key, modifiers, scanCode);
        QCOMPARE(hotKeyButton(f)->text(), buttonText);
        // A refused press leaves no partial entry behind, and the log has no "change" yet because
        // the recording has not ended.
        QVERIFY(f.stored().isEmpty());
        QCOMPARE(f.calls, QStringList{"start"});

        // Still recording: the next press with Ctrl is taken.
        press(f.window(), Qt::Key_K, Qt::ControlModifier, scanK);
        QCOMPARE(f.stored().value("keyCode"), QJsonValue(40));
        QCOMPARE(hotKeyButton(f)->text(), QStringLiteral("Strg+K"));
        QCOMPARE(f.calls, (QStringList{"start", "change"}));
    }

    void escapeEndsWithoutChange_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Escape") << Qt::KeyboardModifiers();
        QTest::newRow("Ctrl+Escape") << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    // Escape cancels even with Ctrl held, although Ctrl makes other keys acceptable. The stored
    // combination must survive and come back on the button in place of the hint.
    void escapeEndsWithoutChange()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        SettingsFixture f;
        // Position 40 with 2048 for Alt reads "Alt+K", which differs from the default
        // "Strg+Umschalt+E", so the test can tell a restored value from a default one.
        QVERIFY(f.prepare(R"({"keyCode": 40, "keyMods": 2048, "keyLabel": "K"})"));
        QVERIFY(startRecording(f));
        press(f.window(), Qt::Key_E, Qt::ShiftModifier, scanE); // a rejected press first
        press(f.window(), Qt::Key_Escape, modifiers, scanEscape);
        QCOMPARE(hotKeyButton(f)->text(), QStringLiteral("Alt+K"));
        QCOMPARE(f.stored(), QJsonObject({{"keyCode", 40}, {"keyMods", 2048}, {"keyLabel", "K"}}));
        // A cancelled recording reports "change" as well, so whoever reacted to "start" hears of
        // the end although the stored values are the same.
        QCOMPARE(f.calls, (QStringList{"start", "change"}));

        // Ctrl and a nonzero scan code would be enough while recording, so the unchanged 40 shows
        // that the recording is over.
        press(f.window(), Qt::Key_R, Qt::ControlModifier, 27); // no longer recording
        QCOMPARE(f.stored().value("keyCode"), QJsonValue(40));
    }

    void clickingAgainWhileRecordingDoesNothing()
    {
        SettingsFixture f;
        QVERIFY(f.prepare());
        QVERIFY(startRecording(f));
        QTest::mouseClick(hotKeyButton(f), Qt::LeftButton);
        QCOMPARE(f.calls, QStringList{"start"});
        QCOMPARE(hotKeyButton(f)->text(), HotKeyRecorder::waitingText());
    }

    void keyPressesReachNothingElseWhileRecording()
    {
        SettingsFixture f;
        QVERIFY(f.prepare());
        // The window is built when first shown, so this has to come before the action is given its
        // parent.
        QVERIFY(f.showActive());
        int shortcutFired = 0;
        auto *action = new QAction(f.window());
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X));
        // Being the window's child is not enough: a shortcut works once its action has been added
        // to a widget.
        f.window()->addAction(action);
        connect(action, &QAction::triggered, [&] { ++shortcutFired; });
        // Through the window system, where shortcuts are tried before the key press.
        QTest::keyClick(f.window(), Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(shortcutFired, 1); // the shortcut works when not recording

        QVERIFY(startRecording(f));
        // With the focus in a text field, a key that slips through would show up as typed text.
        // Moving the focus inside the window does not end the recording; the last press below is
        // still taken.
        QLineEdit *field = f.control<QLineEdit>(5);
        field->setFocus();
        press(f.window(), Qt::Key_X, Qt::ShiftModifier, scanX, QStringLiteral("X"));
        QCOMPARE(field->text(), QStringLiteral("Löschen"));
        // Tab would normally move the focus on to another control.
        press(f.window(), Qt::Key_Tab, Qt::NoModifier, scanTab);
        QVERIFY(field->hasFocus());
        // keyClick sends no scan code, so this press cannot be stored and the recording goes on.
        // It checks the shortcut route; the press after it carries scanX and is the one recorded.
        QTest::keyClick(f.window(), Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(shortcutFired, 1);
        press(f.window(), Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, scanX);
        QCOMPARE(shortcutFired, 1);
        QCOMPARE(f.stored().value("keyLabel"), QJsonValue("X"));
    }

    // Activating another window ends the recording with nothing stored. The button returns to the
    // default text, and "change" is reported once.
    void losingTheFocusEndsTheRecording()
    {
        SettingsFixture f;
        QVERIFY(f.prepare());
        QVERIFY(startRecording(f));
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(f.calls, (QStringList{"start", "change"}));
        QCOMPARE(hotKeyButton(f)->text(), QStringLiteral("Strg+Umschalt+E"));
        QVERIFY(f.stored().isEmpty());

        // Back in the window, keys are the window's own again.
        f.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window()));
        QLineEdit *field = f.control<QLineEdit>(5);
        field->setFocus();
        // The typed letter replaces the selection, so the field must read exactly "y".
        field->selectAll();
        press(f.window(), Qt::Key_Y, Qt::NoModifier, 29, QStringLiteral("y"));
        QCOMPARE(field->text(), QStringLiteral("y"));
        QCOMPARE(f.calls.size(), 2);
    }

    void closingTheWindowEndsTheRecording()
    {
        SettingsFixture f;
        QVERIFY(f.prepare());
        QVERIFY(startRecording(f));
        f.window()->close();
        QCOMPARE(f.calls, (QStringList{"start", "change"}));
        QCOMPARE(hotKeyButton(f)->text(), QStringLiteral("Strg+Umschalt+E"));
    }

    // Uses a bare controller in an inner scope so that it is destroyed in the middle of a
    // recording. The counter lives outside that scope, because the callback holds a reference to
    // it until the controller is gone.
    void windowGoingWhileRecordingCallsNobody()
    {
        int calls = 0;
        {
            SettingsController controller;
            controller.onHotKeyChange = [&calls] { ++calls; };
            controller.show();
            QVERIFY(QTest::qWaitForWindowActive(controller.window()));
            auto *layout = qobject_cast<QGridLayout *>(controller.window()->layout());
            QTest::mouseClick(qobject_cast<QPushButton *>(layout->itemAtPosition(0, 1)->widget()), Qt::LeftButton);
        }
        QCOMPARE(calls, 0);
    }

    // Characters are upper-cased, and space, tab and return have fixed names. Keys without a
    // printable character, such as arrows, control characters or key 0, fall back to "Taste" and
    // the position.
    void keyNames_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("space") << 49 << int(Qt::Key_Space) << "Leertaste";
        QTest::newRow("tab") << 48 << int(Qt::Key_Tab) << "⇥";
        QTest::newRow("return") << 36 << int(Qt::Key_Return) << "⏎";
        QTest::newRow("letter") << 14 << int(Qt::Key_E) << "E";
        QTest::newRow("digit") << 18 << int(Qt::Key_1) << "1";
        QTest::newRow("punctuation") << 43 << int(Qt::Key_Comma) << ",";
        QTest::newRow("symbol") << 24 << int(Qt::Key_Plus) << "+";
        QTest::newRow("umlaut") << 41 << int(Qt::Key_Odiaeresis) << "Ö";
        QTest::newRow("ß lengthens") << 27 << int(Qt::Key_ssharp) << "SS";
        QTest::newRow("Cyrillic") << 14 << 0x0443 << "У";
        // This code point takes two UTF-16 units, so a name built from a single QChar would cut
        // it.
        QTest::newRow("outside the BMP") << 14 << 0x1D400 << QString::fromUcs4(U"\U0001D400");
        QTest::newRow("function key") << 122 << int(Qt::Key_F1) << "Taste 122";
        QTest::newRow("arrow") << 123 << int(Qt::Key_Left) << "Taste 123";
        QTest::newRow("keypad enter is not return") << 76 << int(Qt::Key_Enter) << "Taste 76";
        QTest::newRow("a control character") << 14 << 0x05 << "Taste 14";
        QTest::newRow("no key") << 14 << 0 << "Taste 14";
    }

    void keyNames()
    {
        QFETCH(int, position);
        QFETCH(int, key);
        QFETCH(QString, name);
        QCOMPARE(HotKeyRecorder::keyName(position, key), name);
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source file, not
// in a header.
QTEST_MAIN(TestHotKeyRecorder)
#include "tst_hotkeyrecorder.moc"
