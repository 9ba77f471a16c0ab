// The X11 global shortcut on a real X server with a window manager, pressed
// with xdotool (XTEST) as a keyboard would, and contested by another client.

#include "core/KeyPositions.h"
#include "platform/x11/X11GlobalShortcut.h"
#include "platform/x11/X11ModifierMasks.h"
#include "tests/support/DesktopTestMain.h"
#include "tests/support/OtherGrabber.h"

#include <QAbstractNativeEventFilter>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <memory>

#include <X11/Xlib.h>

namespace {

// X keycodes on an evdev server are the kernel's key codes plus 8, and E is 18 there. The value
// holds for the physical key, whatever letter the layout puts on it.
constexpr int keycodeOfE = 26;
const HotKeyCombo ctrlShiftE{14, HotKeyCombo::ctrl | HotKeyCombo::shift, QStringLiteral("E")};

// xdotool runs while this process keeps handling events, as real input would arrive.
void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // Waiting in small steps keeps the event loop running; a blocking wait would hold back the key
    // events until xdotool had finished.
    while (process.state() != QProcess::NotRunning)
        QTest::qWait(10);
    // The key events may arrive after xdotool has exited, so the loop runs on for a moment.
    QTest::qWait(150);
}

// Whether a separate client could grab the key with the state in all four lock
// variants now, i.e. nobody else holds any of them. Its grabs end with it.
bool othersCanGrabAllVariants(xcb_keycode_t keycode, uint16_t state)
{
    // The probe needs its own connection, because the X server refuses a grab only when another
    // client holds it.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, and that object has to be released too.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    // Num Lock has no fixed modifier bit, so its mask is read from the server.
    const uint16_t numLock = X11ModifierMasks::read(connection).numLock;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    bool all = true;
    // A grab matches one exact modifier state, so each lock combination is a grab of its own. With
    // Ctrl+Shift as 5, Caps Lock as 2 and Num Lock commonly 16, the states are 5, 7, 21 and 23.
    // The casts are needed because | yields int and the list must have one type.
    for (uint16_t variant : {state, uint16_t(state | XCB_MOD_MASK_LOCK), uint16_t(state | numLock),
                             uint16_t(state | XCB_MOD_MASK_LOCK | numLock)}) {
        const auto cookie = xcb_grab_key_checked(connection, 1, root, variant, keycode, XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC);
        // Waits for the server's verdict on this one grab. An error means the grab was refused,
        // and it is allocated with malloc, so free() releases it.
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            all = false;
            std::free(error);
        }
    }
    // Closing the connection makes the server drop the grabs just made, so the probe does not
    // block later bindings.
    xcb_disconnect(connection);
    return all;
}

// Counts the presses of one key that reach this client, repeats included.
class PressCounter : public QAbstractNativeEventFilter
{
public:
    // Installed for the whole application, the filter sees events before Qt handles them; the
    // destructor takes it out again, so the counter only counts during its own lifetime.
    explicit PressCounter(xcb_keycode_t keycode) : m_keycode(keycode) { qApp->installNativeEventFilter(this); }
    ~PressCounter() override { qApp->removeNativeEventFilter(this); }
    int presses = 0;

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit of response_type marks events sent by another client and is masked off
        // before the type is compared.
        if ((event->response_type & ~0x80) == XCB_KEY_PRESS
            && reinterpret_cast<const xcb_key_press_event_t *>(event)->detail == m_keycode)
            ++presses;
        // Returning false passes the event on; true would swallow it and the shortcut under test
        // might not see it.
        return false;
    }

private:
    xcb_keycode_t m_keycode;
};

} // namespace

// Each test binds a shortcut of its own, so its grabs must be gone when it ends, or the next bind
// would be refused. Presses come from xdotool and are counted by a spy on activated; a second
// connection tells whether any grab is still held.
class TestX11GlobalShortcut : public QObject
{
    Q_OBJECT

private slots:
    void pressFiresOnce_data()
    {
        QTest::addColumn<QStringList>("locks"); // toggled on before the press, off after
        QTest::addColumn<QString>("keys");
        QTest::newRow("plain") << QStringList() << "ctrl+shift+e";
        // A lock adds its bit to the modifier state of every press, so this row works only if that
        // variant was grabbed as well.
        QTest::newRow("Num Lock on") << QStringList{"Num_Lock"} << "ctrl+shift+e";
        QTest::newRow("Caps Lock on") << QStringList{"Caps_Lock"} << "ctrl+shift+e";
        QTest::newRow("both locks on") << QStringList{"Num_Lock", "Caps_Lock"} << "ctrl+shift+e";
        QTest::newRow("modifiers pressed the other way round") << QStringList() << "shift+ctrl+e";
    }

    void pressFiresOnce()
    {
        QFETCH(QStringList, locks);
        QFETCH(QString, keys);

        X11GlobalShortcut shortcut;
        QCOMPARE(shortcut.bind(ctrlShiftE), GlobalShortcut::Binding::bound);
        QSignalSpy activated(&shortcut, &GlobalShortcut::activated);
        for (const QString &lock : locks)
            xdotool({"key", lock});
        xdotool({"key", keys});
        QTest::qWait(200);
        // The second press switches each lock off again; otherwise the next row would start with
        // it on.
        for (const QString &lock : locks)
            xdotool({"key", lock});
        QCOMPARE(activated.count(), 1);
    }

    void otherCombinationsDoNotFire_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::newRow("without Shift") << "ctrl+e";
        // Alt adds a bit to the state, so the press differs from every variant of Ctrl+Shift+E and
        // must not fire.
        QTest::newRow("with Alt besides") << "ctrl+alt+shift+e";
        QTest::newRow("another key") << "ctrl+shift+r";
    }

    void otherCombinationsDoNotFire()
    {
        QFETCH(QString, keys);
        X11GlobalShortcut shortcut;
        QCOMPARE(shortcut.bind(ctrlShiftE), GlobalShortcut::Binding::bound);
        QSignalSpy activated(&shortcut, &GlobalShortcut::activated);
        xdotool({"key", keys});
        xdotool({"key", "ctrl+shift+e"}); // and the real one still works afterwards
        QTest::qWait(200);
        // The one activation belongs to the real combination. Two would mean that the other keys
        // fired too, none that they broke the binding.
        QCOMPARE(activated.count(), 1);
    }

    void heldCombinationFiresOnce()
    {
        X11GlobalShortcut shortcut;
        QCOMPARE(shortcut.bind(ctrlShiftE), GlobalShortcut::Binding::bound);
        QSignalSpy activated(&shortcut, &GlobalShortcut::activated);
        PressCounter counter(keycodeOfE);
        // The keys go down and stay down, which makes the server repeat E on its own.
        xdotool({"keydown", "ctrl+shift+e"});
        QTest::qWait(1500); // past the repeat delay
        // E is released before the modifiers, which ends the repeat while the combination is
        // otherwise still held.
        xdotool({"keyup", "e"});
        xdotool({"keyup", "ctrl+shift"});
        QTest::qWait(200);
        // A single activation says something only if repeated presses really arrived, so the
        // counter must have seen at least three.
        QVERIFY2(counter.presses > 2, "the server did not repeat the held key, so the test proves nothing");
        QCOMPARE(activated.count(), 1);

        xdotool({"key", "ctrl+shift+e"}); // a new press after the release fires again
        QTest::qWait(200);
        QCOMPARE(activated.count(), 2);
    }

    void takenByAnotherClientLeavesNothingGrabbed()
    {
        X11ModifierMasks masks = X11ModifierMasks::read(connection());
        const uint16_t state = masks.stateOf(ctrlShiftE.keyMods);
        {
            // The other client holds only the Caps Lock variant, so the other
            // three are granted to us before the refusal is seen.
            OtherGrabber other;
            QVERIFY(other.start(keycodeOfE, state | XCB_MOD_MASK_LOCK));
            X11GlobalShortcut shortcut;
            QSignalSpy activated(&shortcut, &GlobalShortcut::activated);
            QCOMPARE(shortcut.bind(ctrlShiftE), GlobalShortcut::Binding::taken);
            // This press has no lock on, so it would reach a grab of the plain state if one had
            // been left behind by the failed bind.
            xdotool({"key", "ctrl+shift+e"});
            QTest::qWait(200);
            QCOMPARE(activated.count(), 0);
        }
        // Checked after the block, because the other client holds its variant until it is
        // destroyed there.
        QVERIFY(othersCanGrabAllVariants(keycodeOfE, state));
    }

    void releasedByReleaseAndByDestruction()
    {
        const uint16_t state = X11ModifierMasks::read(connection()).stateOf(ctrlShiftE.keyMods);
        // Held by pointer so that the test can choose the moment of destruction.
        auto shortcut = std::make_unique<X11GlobalShortcut>();
        QCOMPARE(shortcut->bind(ctrlShiftE), GlobalShortcut::Binding::bound);
        // Shows that the probe notices a held grab; without this the checks after the release
        // could succeed for the wrong reason.
        QVERIFY(!othersCanGrabAllVariants(keycodeOfE, state));
        QSignalSpy activated(shortcut.get(), &GlobalShortcut::activated);
        shortcut->release();
        QVERIFY(othersCanGrabAllVariants(keycodeOfE, state));
        xdotool({"key", "ctrl+shift+e"});
        QCOMPARE(activated.count(), 0);

        // Binding again after release() must work, and it gives the destructor real grabs to clean
        // up.
        QCOMPARE(shortcut->bind(ctrlShiftE), GlobalShortcut::Binding::bound);
        shortcut.reset();
        QVERIFY(othersCanGrabAllVariants(keycodeOfE, state));
    }

    void bindingAgainReplacesTheEarlierBinding()
    {
        X11GlobalShortcut shortcut;
        QCOMPARE(shortcut.bind(ctrlShiftE), GlobalShortcut::Binding::bound);
        // Binding the same combination twice must not report it as taken by the shortcut's own
        // earlier grabs.
        QCOMPARE(shortcut.bind(ctrlShiftE), GlobalShortcut::Binding::bound);
        const HotKeyCombo altK{40, HotKeyCombo::alt, QStringLiteral("K")};
        QCOMPARE(shortcut.bind(altK), GlobalShortcut::Binding::bound);
        const uint16_t state = X11ModifierMasks::read(connection()).stateOf(ctrlShiftE.keyMods);
        QVERIFY(othersCanGrabAllVariants(keycodeOfE, state));

        QSignalSpy activated(&shortcut, &GlobalShortcut::activated);
        xdotool({"key", "ctrl+shift+e"});
        xdotool({"key", "alt+k"});
        QTest::qWait(200);
        // Only Alt+K may count; a second activation would mean the replaced combination still
        // fires.
        QCOMPARE(activated.count(), 1);
    }

    // The position table against the keymap of a real server (US layout,
    // evdev keycodes): each key's keycode carries the keysym the table names.
    void keyPositionsMatchTheServersKeymap()
    {
        xcb_connection_t *c = connection();
        const xcb_setup_t *setup = xcb_get_setup(c);
        // Both ends of the range are valid keycodes, so a range from 8 to 255 makes 248.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        // The reply is allocated with malloc, so free is its deleter. The keysyms read below lie
        // inside it, and map must outlive them.
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr),
            &std::free);
        QVERIFY(map);
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
        const int perCode = map->keysyms_per_keycode;
        int checked = 0;
        QStringList mismatches;
        for (const KeyPositions::Entry &entry : KeyPositions::table()) {
            if (!*entry.keysym)
                continue;
            // NoSymbol means that Xlib does not know the name, which points to a misspelling in
            // the table rather than to the keymap.
            const KeySym wanted = XStringToKeysym(entry.keysym);
            QVERIFY2(wanted != NoSymbol, entry.keysym);
            const int keycode = *KeyPositions::xkbKeycode(entry.position);
            bool found = false;
            // The keysyms form one flat array with perCode entries per key. With a first keycode
            // of 8 and 7 entries per key, keycode 26 starts at (26 - 8) * 7 = 126. At most four
            // levels are searched, fewer if the server sends fewer.
            for (int level = 0; level < std::min(perCode, 4); ++level)
                found = found || syms[(keycode - setup->min_keycode) * perCode + level] == wanted;
            if (!found) {
                QStringList there;
                for (int level = 0; level < std::min(perCode, 4); ++level)
                    there << QString::fromLatin1(XKeysymToString(syms[(keycode - setup->min_keycode) * perCode + level]));
                // Mismatches are collected rather than failing at once, so one run names every
                // wrong entry together with what the server has there.
                mismatches << QStringLiteral("%1 not on keycode %2 (%3)").arg(entry.keysym).arg(keycode).arg(there.join(' '));
            }
            ++checked;
        }
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QStringLiteral("; "))));
        // Guards against passing without work, for instance if the table were empty or nearly
        // every entry were skipped.
        QVERIFY(checked > 100);
    }

    void unknownKeyIsUnsupported()
    {
        X11GlobalShortcut shortcut;
        // The answer must be unsupported and not taken: nobody else holds this key, it simply
        // cannot be bound.
        QCOMPARE(shortcut.bind(HotKeyCombo{55, HotKeyCombo::ctrl, QStringLiteral("?")}),
                 GlobalShortcut::Binding::unsupported);
    }

private:
    // Qt's own connection, on which its events arrive. It is only borrowed, so it must not be
    // disconnected here.
    static xcb_connection_t *connection()
    {
        return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    }
};

PELKAN_DESKTOP_TEST_MAIN(TestX11GlobalShortcut)
#include "tst_x11globalshortcut.moc"
