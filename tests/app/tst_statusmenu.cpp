// The tray application's state and menu on the offscreen platform: the
// delegate started as the program starts it, with the backend that offers
// nothing, and the user's files in private folders.

#include "app/AppDelegate.h"
#include "app/Autostart.h"
#include "app/KeyNames.h"
#include "app/NoticeWindow.h"
#include "core/HotKeyCombo.h"
#include "core/Prefs.h"
#include "core/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

// Stands in for the file browser: QDesktopServices hands it the URLs.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    // In the order they were opened, so a test also notices a folder opened twice.
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this by its name, given as a string in initTestCase(), so it must
    // stay a slot called open that takes a URL.
    void open(const QUrl &url) { urls << url; }
};

class TestStatusMenu : public QObject
{
    Q_OBJECT

private slots:
    // The environment is set before the first delegate exists, so settings, autostart entry and
    // pictures folder all resolve inside m_home and not in the account that runs the test.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        // The pictures folder Qt falls back to without user-dirs.dirs.
        qputenv("HOME", m_home.path().toLocal8Bit());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");
        KeyNames::install();
    }
    // The handler points at a member of this object, so it is taken back before that member goes.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Each test starts as a new user: settings and autostart entry are cleared first, because
    // start() looks at them and registers the entry on a first start. Moving start() ahead of the
    // clearing would let one test's state decide the next one's.
    void init()
    {
        QVERIFY(m_settings.renew());
        // The result is ignored, since there may be no entry to remove.
        QFile::remove(Autostart::filePath());
        m_opened.urls.clear();
        m_delegate = std::make_unique<AppDelegate>(Platform::none());
        m_delegate->start();
    }
    void cleanup()
    {
        m_delegate.reset();
        // Removes the whole folder, because toggleLoginFailureIsShown() leaves a directory in the
        // entry's place, which QFile::remove() in init() could not delete.
        QDir(QFileInfo(Autostart::filePath()).absolutePath()).removeRecursively();
    }

    void eightItemsInOrder()
    {
        // The positions are fixed by this test; settingsItemOpensTheSettingsWindow() relies on the
        // settings item being at index 4.
        const QList<QAction *> items = menu()->actions();
        QCOMPARE(titles(), (QStringList{"Screenshot markieren (Strg+Umschalt+E)", "Speicherordner öffnen",
                                        "Speicherordner wählen …", "", "Einstellungen …",
                                        "Beim Anmelden starten", "Neu starten", "Pelkan beenden"}));
        // The separator is the empty title in the list above; it takes a position of its own and
        // counts among the eight.
        QVERIFY(items.at(3)->isSeparator());
        QCOMPARE(items.at(2), m_delegate->statusMenu().folderItem());
        QCOMPARE(items.at(5), m_delegate->statusMenu().loginItem());
        QVERIFY(items.at(5)->isCheckable());
        QCOMPARE(items.at(4)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        QCOMPARE(items.at(7)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        // As the menu shows them.
        QCOMPARE(items.at(4)->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Strg+,"));
        QCOMPARE(items.at(7)->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Strg+Q"));
        QCOMPARE(m_delegate->statusItem()->contextMenu(), menu());
        QCOMPARE(m_delegate->statusItem()->toolTip(), QStringLiteral("Pelkan – Strg+Umschalt+E"));
        QVERIFY(!m_delegate->statusItem()->icon().isNull());
        QCOMPARE(AppDelegate::shared(), m_delegate.get());
    }

    // A changed hot key shows in the menu and in the tool tip; rebuilding
    // keeps the two long-lived items, once each.
    void followsTheHotKey_data()
    {
        QTest::addColumn<int>("mods");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shown");
        // The expected text has the modifiers in a fixed order, whatever order the flags are
        // combined in: super | alt is shown as Alt+Super.
        QTest::newRow("Super+Alt+X") << (HotKeyCombo::super | HotKeyCombo::alt) << QStringLiteral("X")
                                     << QStringLiteral("Alt+Super+X");
        QTest::newRow("all four") << (HotKeyCombo::ctrl | HotKeyCombo::shift | HotKeyCombo::alt | HotKeyCombo::super)
                                  << QStringLiteral("K") << QStringLiteral("Strg+Alt+Umschalt+Super+K");
    }
    void followsTheHotKey()
    {
        QFETCH(int, mods);
        QFETCH(QString, label);
        QFETCH(QString, shown);
        // Both pointers are taken before the menu is rebuilt, so the counts below show that the
        // same two objects were moved into the new menu.
        QAction *folderItem = m_delegate->statusMenu().folderItem();
        QAction *loginItem = m_delegate->statusMenu().loginItem();
        QMenu *before = menu();
        // The preferences are stored first, since hotKeyChanged() is given no values and has to
        // read them.
        Prefs::setKeyMods(mods);
        Prefs::setKeyLabel(label);
        m_delegate->hotKeyChanged();
        // The second call is deliberate: an item added again without leaving the old menu, or lost
        // with it, would show only after repeated rebuilding.
        m_delegate->hotKeyChanged();
        QVERIFY(menu() != before);
        QCOMPARE(titles().first(), QStringLiteral("Screenshot markieren (%1)").arg(shown));
        QCOMPARE(m_delegate->statusItem()->toolTip(), QStringLiteral("Pelkan – %1").arg(shown));
        QCOMPARE(menu()->actions().count(folderItem), 1);
        QCOMPARE(menu()->actions().count(loginItem), 1);
        QCOMPARE(m_delegate->statusItem()->contextMenu(), menu());
        // Rebuilding replaces the items rather than appending to them; three builds without
        // clearing would leave far more than eight.
        QCOMPARE(menu()->actions().size(), 8);
    }

    void refreshesWhenAboutToShow_data()
    {
        QTest::addColumn<QString>("folder");  // the setting; empty: none
        QTest::addColumn<QByteArray>("entry");  // the autostart file; empty: none
        QTest::addColumn<QString>("shownFolder");
        QTest::addColumn<bool>("checked");
        // The word keep is no file content: it tells the test to leave the entry that init() had
        // written by the first start.
        QTest::newRow("defaults, entry written at first start") << QString() << QByteArray("keep")
                                                                << QStringLiteral("Pelkan") << true;
        // The trailing slash must not yield an empty name: the item shows the last folder of the
        // path, Markiert.
        QTest::newRow("chosen folder, no entry") << QStringLiteral("/srv/Bilder/Markiert/") << QByteArray()
                                                 << QStringLiteral("Markiert") << false;
        // An entry with Hidden=true counts as removed under the desktop entry rules, so the file
        // exists but the item is unchecked.
        QTest::newRow("hidden entry") << QString() << QByteArray("[Desktop Entry]\nExec=pelkan\nHidden=true\n")
                                      << QStringLiteral("Pelkan") << false;
        // The same key in another group says nothing about the entry, so it stays enabled. A plain
        // search for the line would get this wrong.
        QTest::newRow("hidden elsewhere") << QString()
                                          << QByteArray("[Desktop Entry]\nExec=pelkan\n[Other]\nHidden=true\n")
                                          << QStringLiteral("Pelkan") << true;
    }
    void refreshesWhenAboutToShow()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, entry);
        QFETCH(QString, shownFolder);
        QFETCH(bool, checked);
        if (!folder.isEmpty())
            SettingsStore::shared().setValue(QLatin1String(Prefs::folderKey), folder);
        // The removal is verified, since the first start in init() must have written an entry;
        // without one the row would prove nothing.
        if (entry.isEmpty())
            QVERIFY(QFile::remove(Autostart::filePath()));
        else if (entry != "keep")
            writeFile(Autostart::filePath(), entry);
        // Nothing changes until the menu is about to show.
        QCOMPARE(m_delegate->statusMenu().folderItem()->text(), QStringLiteral("Speicherordner wählen …"));
        // Unchecked even in the rows whose entry exists: the tick is only brought up to date by
        // the signal below.
        QVERIFY(!m_delegate->statusMenu().loginItem()->isChecked());
        // Sending the signal by hand runs the refresh without opening a popup.
        emit menu()->aboutToShow();
        QCOMPARE(m_delegate->statusMenu().folderItem()->text(),
                 QStringLiteral("Speicherordner wählen … (%1)").arg(shownFolder));
        QCOMPARE(m_delegate->statusMenu().loginItem()->isChecked(), checked);
    }

    void folderIsReadEachTime()
    {
        QCOMPARE(AppDelegate::folder(), m_home.filePath(QStringLiteral("Pictures/Pelkan")));
        // The running delegate is told nothing of the change; the next call has to find it in the
        // settings.
        SettingsStore::shared().setValue(QLatin1String(Prefs::folderKey), QStringLiteral("/data/Schirm Bilder"));
        QCOMPARE(AppDelegate::folder(), QStringLiteral("/data/Schirm Bilder"));
        // A stored empty string counts as no choice and leads back to the default folder, not to
        // an empty path.
        SettingsStore::shared().setValue(QLatin1String(Prefs::folderKey), QString());
        QCOMPARE(AppDelegate::folder(), m_home.filePath(QStringLiteral("Pictures/Pelkan")));
    }

    void firstStartRegistersOnce()
    {
        // init() started for a new user: flag set, entry written.
        QCOMPARE(SettingsStore::shared().value(QLatin1String(Prefs::loginItemSetKey)), QJsonValue(true));
        QVERIFY(Autostart::isEnabled());
        // The user removed it; the next start leaves it removed.
        QVERIFY(Autostart::disable().isDone());
        // The settings are not renewed here, so the flag from the first start is still set. That
        // flag, not the missing file, decides whether the entry is written.
        m_delegate = std::make_unique<AppDelegate>(Platform::none());
        m_delegate->start();
        QVERIFY(!QFile::exists(Autostart::filePath()));
    }

    void toggleLoginWritesAndRemoves()
    {
        QVERIFY(Autostart::isEnabled());
        // The item is still unchecked here although the entry exists, as the menu has not been
        // about to show. Triggering it ticks it, and yet the entry must go: the toggle follows the
        // file, not the tick.
        m_delegate->statusMenu().loginItem()->trigger();
        QVERIFY(!QFile::exists(Autostart::filePath()));
        // Corrects the tick that the trigger has just set, now that the file is gone.
        emit menu()->aboutToShow();
        QVERIFY(!m_delegate->statusMenu().loginItem()->isChecked());
        m_delegate->statusMenu().loginItem()->trigger();
        QVERIFY(Autostart::isEnabled());
        emit menu()->aboutToShow();
        QVERIFY(m_delegate->statusMenu().loginItem()->isChecked());
    }

    // Where the entry cannot be removed, the alert names the operation and
    // gives the system's reason.
    void toggleLoginFailureIsShown()
    {
        QVERIFY(QFile::remove(Autostart::filePath()));
        // mkpath() makes a directory with the entry's own name, so removing it as a file has to
        // fail.
        QVERIFY(QDir().mkpath(Autostart::filePath()));  // a folder where the entry goes
        QString message;
        QString reason;
        // Queued before toggleLogin(), because the alert blocks inside that call and only its own
        // event loop can run this. The captured locals are still alive then, as toggleLogin() has
        // not returned.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            message = box->text();
            reason = box->informativeText();
            // Closes the alert; without this toggleLogin() would never return and the test would
            // hang.
            box->accept();
        });
        m_delegate->toggleLogin();
        QCOMPARE(message, QStringLiteral("Anmeldeobjekt"));
        QVERIFY2(reason.contains(QStringLiteral("keine normale Datei")), qPrintable(reason));
    }

    void openFolderCreatesIt()
    {
        // None of the three levels exists yet, so openFolder() has to create the parents as well.
        const QString folder = m_home.filePath(QStringLiteral("neu/tief/Pelkan"));
        SettingsStore::shared().setValue(QLatin1String(Prefs::folderKey), folder);
        m_delegate->openFolder();
        QVERIFY(QFileInfo(folder).isDir());
        // Exactly one URL, and a file URL, since the handler is registered for that scheme alone.
        QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    }

    void settingsItemOpensTheSettingsWindow()
    {
        menu()->actions().at(4)->trigger();
        QWidget *window = m_delegate->settings().window();
        // Stops here if there is no window, before the pointer is used.
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Pelkan – Einstellungen"));
        window->close();
    }

    void noTrayTextSaysHowToCaptureAndQuit()
    {
        // The offscreen platform has no tray: the start has said so.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        const QString text = m_delegate->noTrayText();
        QVERIFY(text.contains(QStringLiteral("pelkan --capture")));
        QVERIFY(text.contains(QStringLiteral("pelkan --quit")));
        // No hot key is bound by this backend, so none is promised.
        QVERIFY(!m_delegate->hotKeyBound());
        QVERIFY(!text.contains(QStringLiteral("Strg+Umschalt+E")));
    }

private:
    // Asked for anew each time, because a hot key change replaces the menu and a stored pointer
    // would go stale.
    QMenu *menu() { return m_delegate->statusMenu().menu(); }
    QStringList titles()
    {
        QStringList result;
        for (QAction *action : menu()->actions())
            result << action->text();
        return result;
    }
    // The file is closed, and so written out, when it goes out of scope on return. QVERIFY leaves
    // only this helper; the test calling it runs on, though marked as failed.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Declared first and so destroyed last: the members below go while their folder still exists.
    QTemporaryDir m_home;
    FreshSettings m_settings;
    OpenedUrls m_opened;
    std::unique_ptr<AppDelegate> m_delegate;
};

// Menus, the tray icon and message boxes are widgets and need a full QApplication.
QTEST_MAIN(TestStatusMenu)
#include "tst_statusmenu.moc"
