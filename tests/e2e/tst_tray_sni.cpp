// The tray application on a desktop whose panel speaks StatusNotifierItem:
// a private session bus with a watcher, Pelkan's menu read over
// com.canonical.dbusmenu and its items chosen with Event, as a panel does.

#include "tests/support/DBusMenu.h"
#include "tests/support/DesktopProcesses.h"
#include "tests/support/DesktopTestMain.h"
#include "tests/support/PelkanProcess.h"
#include "tests/support/StatusNotifierWatcher.h"
#include "tests/support/XWindows.h"

#include <QDBusObjectPath>

namespace {

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

} // namespace

class TestTraySni : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_bus.start(), "dbus-daemon is needed (test.sh installs it)");
        m_connection = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("panel"));
        QVERIFY(m_connection.isConnected());
        QVERIFY(m_watcher.registerOn(m_connection));
        QVERIFY(m_windows.isConnected());
    }
    void cleanupTestCase() { QDBusConnection::disconnectFromBus(QStringLiteral("panel")); }

    void menuOverDBus()
    {
        PelkanUser user;
        QVERIFY(QDir().mkpath(user.home() + QStringLiteral("/Bilder neu/Markiert")));
        PelkanProcess pelkan(user, m_bus.address());
        QVERIFY(pelkan.start());
        QTRY_VERIFY_WITH_TIMEOUT(!m_watcher.items().isEmpty(), 10000);
        const StatusNotifierWatcher::Item item = m_watcher.items().last();

        QDBusMessage get = QDBusMessage::createMethodCall(item.service, item.path,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        const QDBusMessage reply = DBusMenu::callServing(m_connection, get);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        const QString menuPath =
            reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        QVERIFY(!menuPath.isEmpty());
        DBusMenu menu(m_connection, item.service, menuPath);

        // The eight items, as the panel reads them.
        QList<DBusMenuItem> items;
        QTRY_COMPARE_WITH_TIMEOUT((items = menu.layout().children).size(), 8, 5000);
        QStringList labels;
        for (const DBusMenuItem &entry : items)
            labels << (entry.isSeparator() ? QStringLiteral("—") : entry.label());
        QCOMPARE(labels, (QStringList{"Screenshot markieren (Strg+Umschalt+E)", "Speicherordner öffnen",
                                      "Speicherordner wählen …", "—", "Einstellungen …",
                                      "Beim Anmelden starten", "Neu starten", "Pelkan beenden"}));
        // Shortcuts go as keys; the panel writes them in its own language.
        QCOMPARE(items.at(4).properties.value(QStringLiteral("shortcut")).isValid(), true);
        const int folderId = items.at(2).id;
        const int loginId = items.at(5).id;

        // Opening the menu brings the folder name and the check mark up to
        // date: the first start wrote the login entry.
        QCOMPARE(items.at(5).toggleState(), 0);
        QVERIFY(menu.aboutToShow());
        QTRY_COMPARE(findItem(menu, loginId).toggleState(), 1);
        QCOMPARE(findItem(menu, folderId).label(), QStringLiteral("Speicherordner wählen … (Pelkan)"));

        // The login item removes the entry and writes it again.
        for (const bool enabled : {false, true}) {
            menu.click(loginId);
            QTRY_COMPARE_WITH_TIMEOUT(QFile::exists(user.autostartFile()), enabled, 5000);
            QVERIFY(menu.aboutToShow());
            QTRY_COMPARE(findItem(menu, loginId).toggleState(), enabled ? 1 : 0);
        }

        // The folder chosen in the real dialog, typed as a user types it.
        menu.click(folderId);
        QTRY_VERIFY_WITH_TIMEOUT(m_windows.mappedNamed(QStringLiteral("Speicherordner wählen")), 5000);
        QTest::qWait(300);
        const QString chosen = user.home() + QStringLiteral("/Bilder neu/Markiert");
        QVERIFY(xdotool({"key", "ctrl+a"}));
        QVERIFY(xdotool({"type", "--delay", "5", chosen}));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_windows.mappedNamed(QStringLiteral("Speicherordner wählen")), 5000);
        QVERIFY(menu.aboutToShow());
        QTRY_COMPARE(findItem(menu, folderId).label(), QStringLiteral("Speicherordner wählen … (Markiert)"));

        // The last item quits.
        menu.click(items.at(7).id);
        QVERIFY(pelkan.finish(5000));
        QCOMPARE(pelkan.exitCode(), 0);
    }

private:
    static DBusMenuItem findItem(DBusMenu &menu, int id)
    {
        for (const DBusMenuItem &item : menu.layout().children)
            if (item.id == id)
                return item;
        return {};
    }

    SessionBus m_bus;
    QDBusConnection m_connection{QString()};
    StatusNotifierWatcher m_watcher;
    XWindows m_windows{qgetenv("DISPLAY")};
};

PELKAN_DESKTOP_TEST_MAIN(TestTraySni)
#include "tst_tray_sni.moc"
