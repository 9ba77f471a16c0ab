// The tray application's hot key and settings window on a real X server with a
// window manager: the delegate started as the program starts it on an X11
// desktop, keys pressed with xdotool (XTEST), other X clients holding keys.

#include "app/AppDelegate.h"
#include "app/Autostart.h"
#include "editor/EditorController.h"
#include "core/SettingsStore.h"
#include "platform/x11/X11ModifierMasks.h"
#include "tests/support/DesktopTestMain.h"
#include "tests/support/OtherGrabber.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>

#include <X11/XKBlib.h>

#include <memory>

namespace {

// These are X keycodes, which OtherGrabber needs. The settings file numbers keys differently: E is
// 26 here but is stored as 14, and K is 45 here but is stored as 40.
constexpr int keycodeOfE = 26;
constexpr int keycodeOfK = 45;

// Waits by running the event loop instead of blocking, because the application under test lives in
// this process and must handle the keys and clicks while xdotool sends them. The exit code is not
// looked at; a program that fails to start yields an empty string.
QString run(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    while (process.state() != QProcess::NotRunning)
        QTest::qWait(10);
    // xdotool can end before its events have been delivered and handled here. Checks that directly
    // follow a call, such as a capture count of 0, rely on this pause.
    QTest::qWait(200);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Reads the file from disk, not the store's memory, so a check on it proves that the value was
// written. A file that can't be opened gives an empty object, whose missing keys compare unequal
// to any expected value.
QJsonObject stored()
{
    QFile file(SettingsStore::shared().filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Turns the stored modifier number into the X state bits of the running server. The mapping is
// read on each call, since the server decides which bit a modifier such as Alt or Num Lock has.
uint16_t stateOf(int keyMods)
{
    return X11ModifierMasks::read(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection())
        .stateOf(keyMods);
}

// Answers the modal alerts that appear meanwhile, noting what they said.
class AlertAnswerer
{
public:
    // Polls every 50 ms, so it also works while a message box runs its own nested event loop. It
    // has to exist before the step that may raise an alert; otherwise that step could wait for an
    // answer that never comes.
    AlertAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                said << box->text() + QLatin1Char('|') + box->informativeText();
                box->accept();
            }
        });
        m_timer.start(50);
    }
    QStringList said;

private:
    QTimer m_timer;
};

// Counts the X server's bell, as a desktop's sound would.
class BellCounter
{
public:
    // Uses its own connection to the server, so the bell events don't mix with Qt's. The final
    // XSync makes sure the server has taken the event selection before the test goes on, so that
    // no later bell is missed.
    BellCounter()
    {
        int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        m_display = XOpenDisplay(nullptr);
        if (m_display && XkbQueryExtension(m_display, &opcode, &m_xkbEvent, &error, &major, &minor))
            XkbSelectEvents(m_display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
        if (m_display)
            XSync(m_display, False);
    }
    ~BellCounter()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isReady() const { return m_display && m_xkbEvent; }
    // Returns the total since construction, not since the last call, so callers compare against an
    // earlier reading. XSync first brings in what the server has already sent; its False keeps the
    // queued events. XKB events share one event type, hence the second test on xkb_type. Needs
    // isReady() to be true.
    int rings()
    {
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == m_xkbEvent && reinterpret_cast<XkbAnyEvent *>(&event)->xkb_type == XkbBellNotify)
                ++m_rings;
        }
        return m_rings;
    }

private:
    Display *m_display = nullptr;
    int m_xkbEvent = 0;
    int m_rings = 0;
};

// A window of another program, given the focus.
class OtherWindow
{
public:
    // The -name option sets the instance name that the search looks for. Search, activation and
    // check are repeated together for up to 8 seconds, because the window may not be mapped yet or
    // the window manager may not have moved the focus.
    bool open()
    {
        m_process.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("pelkan-test-other"),
                                                     QStringLiteral("anderes Programm")});
        return QTest::qWaitFor([] {
            const QString id = run({"search", "--sync", "--limit", "1", "--classname", "pelkan-test-other"});
            if (id.isEmpty())
                return false;
            run({"windowactivate", "--sync", id});
            return run({"getactivewindow"}) == id;
        }, 8000);
    }
    // xmessage stays open until someone clicks its button, so it is killed. Waiting for its end
    // keeps a leftover window from being found by the next test's search for the same name.
    ~OtherWindow()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    QProcess m_process;
};

} // namespace

// Each test gets new settings and a new, not yet started delegate. Input goes through the X
// server, and results are read from m_captures, the settings file and the widgets.
class TestHotKeyX11 : public QObject
{
    Q_OBJECT

private slots:
    // The environment must be set before the first delegate is built, so that configuration and
    // home paths lead into the temporary directory and the X11 platform is chosen; init() checks
    // the latter.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("PELKAN_PLATFORM", "x11");
    }

    // The settings are renewed before the delegate that uses them is built. start() is left to the
    // tests, since some must first hold a key, change a setting or set up the alert answerer.
    void init()
    {
        QVERIFY(m_settings.renew());
        m_delegate = std::make_unique<AppDelegate>(Platform::create());
        QCOMPARE(m_delegate->platform().kind(), Platform::Kind::x11);
        m_captures = std::make_unique<QSignalSpy>(&m_delegate->platform().shortcut(), &GlobalShortcut::activated);
    }

    // The spy goes first because it watches the shortcut object reached through the delegate. Qt
    // Test runs this after a failed test too.
    void cleanup()
    {
        m_captures.reset();
        m_delegate.reset();
    }

    // X matches a key grab against the exact modifier state. With Num Lock on, the press carries
    // one more bit, so a grab for Ctrl+Shift+E alone would not fire.
    void defaultCombinationWhileAnotherProgramHasTheFocus_data()
    {
        QTest::addColumn<bool>("numLock");
        QTest::newRow("plain") << false;
        QTest::newRow("Num Lock on") << true;
    }

    void defaultCombinationWhileAnotherProgramHasTheFocus()
    {
        QFETCH(bool, numLock);
        AlertAnswerer alerts;
        m_delegate->start();
        QVERIFY(m_delegate->hotKeyBound());
        OtherWindow other;
        QVERIFY(other.open());
        if (numLock)
            run({"key", "Num_Lock"});
        run({"keydown", "ctrl+shift+e"});
        QTest::qWait(1200); // held past the repeat delay: still one capture
        run({"keyup", "e"});
        run({"keyup", "ctrl+shift"});
        // Num Lock is state of the X server and would outlast this test, so a second press turns
        // it off again. The checks come afterwards, as a failing one returns at once.
        if (numLock)
            run({"key", "Num_Lock"});
        QCOMPARE(m_captures->count(), 1);
        QVERIFY(alerts.said.isEmpty());
    }

    void takenAtStartUpAlertsAndGoesOn()
    {
        OtherGrabber other;
        // The grab must be in place before start(): X refuses a second client the same key with
        // the same modifiers, and that refusal is what brings up the alert.
        QVERIFY(other.start(keycodeOfE, stateOf(768)));
        AlertAnswerer alerts;
        m_delegate->start();
        QTRY_COMPARE(alerts.said.size(), 1);
        QCOMPARE(alerts.said.first(), QStringLiteral("Strg+Umschalt+E ist schon belegt|Ein anderes Programm benutzt "
                                                     "dieses Tastenkürzel. Unter Stift-Menü → Einstellungen kannst du "
                                                     "ein anderes wählen."));
        QVERIFY(!m_delegate->hotKeyBound());
        run({"key", "ctrl+shift+e"});
        QCOMPARE(m_captures->count(), 0);
        // The status menu still offers the capture, with the combination's text.
        QMenu *menu = m_delegate->statusItem()->contextMenu();
        QVERIFY(menu);
        QVERIFY(menu->actions().first()->isEnabled());
        QVERIFY(menu->actions().first()->text().contains(QStringLiteral("Strg+Umschalt+E")));
    }

    void recordingANewCombination()
    {
        AlertAnswerer alerts;
        m_delegate->start();
        QPushButton *button = openSettingsAndRecord();
        QVERIFY(button);
        run({"key", "ctrl+shift+e"}); // the old combination reaches the recorder, not the capture
        QCOMPARE(m_captures->count(), 0);
        QCOMPARE(stored().value("keyCode"), QJsonValue(14)); // recorded as it was
        // The first recording ended with the old combination, so the button has to be clicked
        // again for the next one.
        clickRecord(button);
        run({"key", "super+alt+k"});
        QCOMPARE(stored().value("keyCode"), QJsonValue(40));
        // Both modifiers are stored in one number, 2048 + 4096 = 6144 for Alt and Super. The label
        // below names them in a fixed order, although Super was pressed first.
        QCOMPARE(stored().value("keyMods"), QJsonValue(2048 | 4096));
        QCOMPARE(stored().value("keyLabel"), QJsonValue("K"));
        QCOMPARE(button->text(), QStringLiteral("Alt+Super+K"));
        QVERIFY(m_delegate->hotKeyBound());
        QVERIFY(m_delegate->statusItem()->contextMenu()->actions().first()->text().contains("Alt+Super+K"));
        QCOMPARE(m_delegate->statusItem()->toolTip(), QStringLiteral("Pelkan – Alt+Super+K"));

        // With the focus in another program, a press can only arrive through the global grab. This
        // shows that the old combination was released and the new one is held.
        OtherWindow other;
        QVERIFY(other.open());
        run({"key", "ctrl+shift+e"});
        QCOMPARE(m_captures->count(), 0);
        run({"key", "super+alt+k"});
        QTRY_COMPARE(m_captures->count(), 1);
    }

    void escapeRestoresAndRegistersAgain()
    {
        AlertAnswerer alerts;
        m_delegate->start();
        QPushButton *button = openSettingsAndRecord();
        QVERIFY(button);
        QVERIFY(!m_delegate->hotKeyBound());
        run({"key", "Escape"});
        QCOMPARE(button->text(), QStringLiteral("Strg+Umschalt+E"));
        QVERIFY(m_delegate->hotKeyBound());
        // Cancelling writes nothing: the fresh settings hold no keyCode, and the default
        // combination is not stored in its place.
        QVERIFY(!stored().contains("keyCode"));
        run({"key", "ctrl+shift+e"});
        QTRY_COMPARE(m_captures->count(), 1);
    }

    void combinationTakenAfterAChangeBeeps()
    {
        BellCounter bell;
        QVERIFY(bell.isReady());
        AlertAnswerer alerts;
        m_delegate->start();
        // The other client holds Alt+K with Num Lock only, so the press without
        // Num Lock still reaches the recorder, and the registration is refused.
        OtherGrabber other;
        const uint16_t numLock =
            X11ModifierMasks::read(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection()).numLock;
        QVERIFY(other.start(keycodeOfK, stateOf(2048) | numLock));
        QPushButton *button = openSettingsAndRecord();
        QVERIFY(button);
        // Only the difference counts, since the bell may have rung before the recording.
        const int ringsBefore = bell.rings();
        run({"key", "alt+k"});
        // A refused combination is still stored and shown in the tool tip; it just isn't bound.
        // Unlike at start-up, the user hears a bell and sees no alert.
        QCOMPARE(stored().value("keyLabel"), QJsonValue("K"));
        QVERIFY(!m_delegate->hotKeyBound());
        QTRY_COMPARE(bell.rings(), ringsBefore + 1);
        QCOMPARE(m_delegate->statusItem()->toolTip(), QStringLiteral("Pelkan – Alt+K"));
        QVERIFY(alerts.said.isEmpty());
    }

    void openedByASecondStart()
    {
        AlertAnswerer alerts;
        m_delegate->start();
        // Calls the delegate directly; no second process is started here.
        m_delegate->reopen();
        QWidget *window = m_delegate->settings().window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Pelkan – Einstellungen"));
    }

    // The editor's gear button, in an editor the hot key opened: the settings
    // come up in front, and the editor stays open with its picture.
    void openedFromTheEditor()
    {
        AlertAnswerer alerts;
        m_delegate->start();
        QSignalSpy editorShown(&m_delegate->captureFlow(), &CaptureFlow::editorShown);
        run({"key", "ctrl+shift+e"});
        QTRY_VERIFY(m_delegate->captureFlow().isCapturing());
        QTest::qWait(300); // the overlay holds the keyboard
        run({"key", "Return"});
        // run() handles events itself, so the signal may already have arrived. wait() only notices
        // later emissions, hence the look at the spy first.
        QVERIFY(!editorShown.isEmpty() || editorShown.wait(10000));
        EditorController *editor = m_delegate->captureFlow().editor();
        QVERIFY(editor);
        auto *gear = editor->window()->findChild<QWidget *>(QStringLiteral("settings"));
        QVERIFY(gear);
        QVERIFY(!m_delegate->settings().window() || !m_delegate->settings().window()->isVisible());

        clickOn(gear);
        QWidget *window = m_delegate->settings().window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Pelkan – Einstellungen"));
        // Comparing the pointer shows that it is still the same editor and not one opened anew.
        QVERIFY(m_delegate->captureFlow().editor() == editor && editor->isOpen());
        QVERIFY(editor->window()->isVisible());
        QVERIFY(alerts.said.isEmpty());
        editor->cancel();
    }

    void loginBoxFollowsTheAutostartFile()
    {
        AlertAnswerer alerts;
        m_delegate->start(); // the first start writes the autostart entry
        QVERIFY(QFile::exists(Autostart::filePath()));
        QWidget *window = openSettings();
        QVERIFY(window);
        auto *box = control<QCheckBox>(window, 11);
        QVERIFY(box->isChecked());

        clickOn(box);
        QVERIFY(!QFile::exists(Autostart::filePath()));
        QVERIFY(!box->isChecked());
        clickOn(box);
        QVERIFY(Autostart::isEnabled());
        QVERIFY(box->isChecked());

        // An autostart folder that cannot be one: the box shows the real state.
        clickOn(box);
        // Replaces the folder with an ordinary file of the same name, so that no entry can be
        // created below it. The click then fails to enable autostart, and the box must return to
        // unchecked.
        const QString folder = QFileInfo(Autostart::filePath()).absolutePath();
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        clickOn(box);
        QVERIFY(!Autostart::isEnabled());
        QVERIFY(!box->isChecked());
        // The home directory is shared by the whole class, so a file left here would block
        // autostart in later tests.
        QVERIFY(QFile::remove(folder));
    }

    void handEditedIndexOutOfRange()
    {
        // Stores an index the menu doesn't have and sets the shared file anew from the same path,
        // before start(), as if the file had been edited by hand. The menu then shows no
        // selection, which QComboBox reports as -1.
        SettingsStore::shared().setValue(QStringLiteral("deleteColor"), 9);
        SettingsStore::useSharedFile(SettingsStore::shared().filePath());
        AlertAnswerer alerts;
        m_delegate->start();
        QWidget *window = openSettings();
        QVERIFY(window);
        auto *menu = control<QComboBox>(window, 2);
        QCOMPARE(menu->currentIndex(), -1);
        clickOn(menu);
        run({"key", "Down"});
        run({"key", "Return"});
        QTRY_VERIFY(menu->currentIndex() >= 0);
        QCOMPARE(stored().value("deleteColor"), QJsonValue(menu->currentIndex()));
    }

private:
    // Controls sit in column 1 of the settings grid and are found by row number, so inserting a
    // row shifts the numbers used in the tests. The row must be occupied; a widget of another type
    // gives null.
    template <typename T>
    static T *control(QWidget *window, int row)
    {
        auto *grid = qobject_cast<QGridLayout *>(window->layout());
        return qobject_cast<T *>(grid->itemAtPosition(row, 1)->widget());
    }

    QWidget *openSettings()
    {
        // The entry is picked by position, and separators count as actions too, so a change to the
        // status menu can move it.
        m_delegate->statusItem()->contextMenu()->actions().at(4)->trigger();
        QWidget *window = m_delegate->settings().window();
        return window && QTest::qWaitForWindowActive(window) ? window : nullptr;
    }

    // Opens the settings from the status menu and clicks the hot key button.
    QPushButton *openSettingsAndRecord()
    {
        QMenu *menu = m_delegate->statusItem()->contextMenu();
        menu->actions().at(4)->trigger();
        QWidget *window = m_delegate->settings().window();
        if (!window || !QTest::qWaitForWindowActive(window))
            return nullptr;
        auto *grid = qobject_cast<QGridLayout *>(window->layout());
        auto *button = qobject_cast<QPushButton *>(grid->itemAtPosition(0, 1)->widget());
        clickRecord(button);
        // The prompt on the button proves that recording has begun. Without it the caller gets
        // null and stops before sending keys that would go elsewhere.
        return button->text() == QStringLiteral("Jetzt Kombination drücken …") ? button : nullptr;
    }

    static void clickRecord(QPushButton *button) { clickOn(button); }

    // Clicks with the real pointer at the widget's centre, so the widget must be visible and
    // uncovered. --sync waits for the pointer to move before the button is pressed.
    static void clickOn(QWidget *widget)
    {
        const QPoint centre = widget->mapToGlobal(widget->rect().center());
        run({"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y())});
        run({"click", "1"});
    }

    QTemporaryDir m_home;
    FreshSettings m_settings;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<QSignalSpy> m_captures;
};

PELKAN_DESKTOP_TEST_MAIN(TestHotKeyX11)
#include "tst_hotkey_x11.moc"
