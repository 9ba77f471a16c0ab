// The tray application as a user meets it on an X11 desktop: Xvfb, openbox,
// the tint2 panel whose tray docks icons over XEmbed, and Pelkan started as
// its own process, driven from outside with xdotool.

#include "tests/support/DesktopProcesses.h"
#include "tests/support/DesktopTestMain.h"
#include "tests/support/PelkanProcess.h"
#include "tests/support/XWindows.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr auto noTrayNotice = "Kein Infobereich";
constexpr auto settingsTitle = "Pelkan – Einstellungen";

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Runs a short command line of Pelkan to its end.
struct Answer {
    int exitCode = -1;
    QString errors;
};
Answer ask(const PelkanUser &user, const QStringList &arguments)
{
    PelkanProcess process(user);
    if (!process.start(arguments) || !process.finish(10000))
        return {};
    return {process.exitCode(), process.errorOutput()};
}

// Processes started from this executable path, found through /proc.
QList<qint64> processesOf(const QString &executable)
{
    QList<qint64> pids;
    const QString wanted = QFileInfo(executable).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric && QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() == wanted)
            pids << pid;
    }
    return pids;
}

bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) != "Z";
}

// A window of the test's own, in front, that counts what reaches it.
class FrontWindow : public QWidget
{
public:
    FrontWindow()
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(edit);
        layout->addStretch();
    }
    QLineEdit *edit = new QLineEdit;
    QList<QPoint> presses;  // global positions

protected:
    void mousePressEvent(QMouseEvent *event) override { presses << event->globalPosition().toPoint(); }
};

} // namespace

class TestTrayX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_windows.isConnected());
        QVERIFY2(m_panel.start(), "tint2 is needed (test.sh installs it)");
        QThread::msleep(300);
    }

    // Clicks open the menu (left as well as right); a chosen item runs.
    void menuOpensFromTheIcon()
    {
        PelkanUser user;
        PelkanProcess pelkan(user);
        QVERIFY(pelkan.start());
        const QRect icon = waitForIcon();
        QVERIFY(!icon.isEmpty());
        // The first start of a user registers the login entry once.
        QVERIFY(QFile::exists(user.autostartFile()));

        for (const char *button : {"1", "3"}) {
            const bool enabled = QFile::exists(user.autostartFile());
            clickAt(icon.center(), button);
            QTRY_VERIFY_WITH_TIMEOUT(m_windows.openMenu("pelkan"), 5000);
            // Down five times: the capture, the two folder items, the
            // settings (the separator is skipped) and "Beim Anmelden starten".
            QVERIFY(xdotool({"key", "--delay", "40", "Down", "Down", "Down", "Down", "Down", "Return"}));
            QTRY_COMPARE_WITH_TIMEOUT(QFile::exists(user.autostartFile()), !enabled, 5000);
            QTRY_VERIFY(!m_windows.openMenu("pelkan"));
        }
        QVERIFY(pelkan.isRunning());
    }

    // A second start hands over to the first and ends at once.
    void secondStartReopensTheFirst()
    {
        PelkanUser user;
        PelkanProcess first(user);
        QVERIFY(first.start());
        QVERIFY(!waitForIcon().isEmpty());
        PelkanProcess second(user);
        QVERIFY(second.start());
        // The reopen reached the first: it shows its settings window.
        QTRY_VERIFY_WITH_TIMEOUT(m_windows.mappedNamed(QString::fromUtf8(settingsTitle)), 8000);
        QVERIFY(second.finish());
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(first.isRunning());
        QCOMPARE(ask(user, {"--quit"}).exitCode, 0);
        QVERIFY(first.finish(5000));
        QCOMPARE(first.exitCode(), 0);
    }

    void crashedInstanceDoesNotBlock()
    {
        PelkanUser user;
        {
            PelkanProcess crashed(user);
            QVERIFY(crashed.start());
            QVERIFY(!waitForIcon().isEmpty());
            crashed.crash();
        }
        QVERIFY(QFileInfo::exists(user.socket()));  // left behind
        PelkanProcess next(user);
        QVERIFY(next.start());
        QVERIFY(!waitForIcon().isEmpty());
        QTest::qWait(300);
        QVERIFY(next.isRunning());
        QCOMPARE(ask(user, {"--quit"}).exitCode, 0);
        QVERIFY(next.finish(5000));
    }

    // --capture starts Pelkan when none runs and otherwise asks the running
    // one; --quit ends it and, with none running, says so.
    void captureAndQuitFromTheCommandLine()
    {
        PelkanUser user;
        PelkanProcess started(user);
        QVERIFY(started.start({"--capture"}));
        QTRY_VERIFY_WITH_TIMEOUT(selectionOverlay(), 10000);
        const auto overlay = selectionOverlay();
        QVERIFY(started.isRunning());

        // A second request while the selection is on screen is taken and ignored.
        PelkanProcess again(user);
        QVERIFY(again.start({"--capture"}));
        QVERIFY(again.finish());
        QCOMPARE(again.exitCode(), 0);
        QTest::qWait(300);
        QCOMPARE(selectionOverlay()->id, overlay->id);
        QVERIFY(started.isRunning());

        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!selectionOverlay(), 5000);
        QCOMPARE(ask(user, {"--quit"}).exitCode, 0);
        QVERIFY(started.finish(5000));
        QCOMPARE(started.exitCode(), 0);
        const Answer none = ask(user, {"--quit"});
        QCOMPARE(none.exitCode, 1);
        QVERIFY(none.errors.contains(QStringLiteral("es läuft kein Pelkan")));
    }

    // "Neu starten" from a path the shell must not take apart.
    void relaunchFromAnAwkwardPath()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Mein \"Pelkan\" $HOME 'x'"));
        QVERIFY(QDir().mkpath(folder));
        const QString binary = folder + QStringLiteral("/pelkan");
        QVERIFY(QFile::copy(QStringLiteral(PELKAN_BINARY), binary));

        PelkanUser user;
        PelkanProcess old(user, {}, binary);
        QVERIFY(old.start());
        const QRect icon = waitForIcon();
        QVERIFY(!icon.isEmpty());
        const qint64 oldPid = old.pid();

        clickAt(icon.center(), "1");
        QTRY_VERIFY_WITH_TIMEOUT(m_windows.openMenu("pelkan"), 5000);
        QVERIFY(xdotool({"key", "--delay", "40", "Down", "Down", "Down", "Down", "Down", "Down", "Return"}));
        QVERIFY(old.finish(5000));
        QCOMPARE(old.exitCode(), 0);
        QElapsedTimer sinceEnd;
        sinceEnd.start();

        QList<qint64> successors;
        QTRY_VERIFY_WITH_TIMEOUT(!(successors = processesOf(binary)).isEmpty(), 5000);
        QCOMPARE(successors.size(), 1);
        const qint64 newPid = successors.first();
        QVERIFY(newPid != oldPid);
        QVERIFY(!waitForIcon().isEmpty());  // the new one found no stale socket and runs
        QVERIFY2(sinceEnd.elapsed() >= 500, qPrintable(QString::number(sinceEnd.elapsed())));
        QTest::qWait(300);
        QVERIFY(processAlive(newPid));

        QCOMPARE(ask(user, {"--quit"}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(newPid), 5000);
    }

    // The notice on the screen under the pointer: it leaves the keyboard to
    // the window in front, lets a click through and goes after about 2.6 s.
    void noticeStaysOutOfTheWay()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect available = screen->availableGeometry();
        FrontWindow front;
        front.setWindowTitle(QStringLiteral("Vorne"));
        front.setGeometry(available.center().x() - 400, available.top() + 30, 800, 300);
        front.show();
        QVERIFY(QTest::qWaitForWindowExposed(&front));
        front.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &front);
        front.edit->setFocus();
        QVERIFY(xdotool({"mousemove", QString::number(available.center().x()), QString::number(available.center().y())}));

        // The notice Pelkan shows by itself when no tray takes its icon.
        m_panel.stop();
        QTRY_VERIFY(!m_windows.dockedIcon("tint2"));
        PelkanUser user;
        PelkanProcess pelkan(user);
        QElapsedTimer sinceRequest;
        sinceRequest.start();
        QVERIFY(pelkan.start());
        QTRY_VERIFY2_WITH_TIMEOUT(m_windows.mappedNamed(QString::fromUtf8(noTrayNotice), true),
                                  qPrintable(QStringLiteral("running: %1 %2").arg(pelkan.isRunning()).arg(pelkan.errorOutput())),
                                  10000);
        const auto seen = m_windows.mappedNamed(QString::fromUtf8(noTrayNotice), true);
        QVERIFY2(seen, "the notice went as soon as it came");
        const XWindow notice = *seen;
        // Its life is watched on its own window, one round trip each look.
        // On a busy machine this process may see the notice late: its time is
        // therefore at least the time since the request (it cannot come
        // earlier) and at most the time since it was seen.
        QElapsedTimer shown;
        shown.start();
        qint64 lifetime = -1;
        qint64 sinceAsked = -1;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (lifetime < 0 && !m_windows.isViewable(notice.id)) {
                lifetime = shown.elapsed();
                sinceAsked = sinceRequest.elapsed();
            }
        });
        watch.start(10);
        QVERIFY2(std::abs(notice.geometry.center().x() - available.center().x()) <= 1,
                 qPrintable(QStringLiteral("notice at x %1").arg(notice.geometry.x())));
        QCOMPARE(notice.geometry.top(), available.top() + 40);

        // A click on the notice reaches the window beneath.
        const QPoint middle(notice.geometry.center().x(), notice.geometry.bottom() - 3);
        QVERIFY(front.rect().contains(front.mapFromGlobal(middle)));
        clickAt(middle, "1");
        QTRY_VERIFY(!front.presses.isEmpty());
        QVERIFY((front.presses.last() - middle).manhattanLength() <= 2);
        QVERIFY2(m_windows.mappedNamed(QString::fromUtf8(noTrayNotice), true), "the notice was gone before the click");

        // The window in front kept the focus, and keys still reach it.
        QCOMPARE(QApplication::activeWindow(), &front);
        QVERIFY(xdotool({"type", "--delay", "5", "abc"}));
        QTRY_COMPARE(front.edit->text(), QStringLiteral("abc"));

        QTRY_VERIFY_WITH_TIMEOUT(lifetime >= 0, 6000);
        QVERIFY2(sinceAsked >= 2600 && lifetime <= 4500,
                 qPrintable(QStringLiteral("gone %1 ms after the request, %2 ms after it was seen")
                                .arg(sinceAsked)
                                .arg(lifetime)));
        QCOMPARE(ask(user, {"--quit"}).exitCode, 0);
        QVERIFY(m_panel.start());
    }

    // Without a tray Pelkan runs on and says once how to use it; a tray that
    // appears later gets the icon.
    void withoutTrayItExplainsAndDocksLater()
    {
        m_panel.stop();
        QTRY_VERIFY(!m_windows.dockedIcon("tint2"));
        PelkanUser user;
        PelkanProcess pelkan(user);
        QVERIFY(pelkan.start());
        QTRY_VERIFY_WITH_TIMEOUT(pelkan.errorOutput().contains(QStringLiteral("Kein Infobereich")), 5000);
        const QString said = pelkan.errorOutput();
        QVERIFY(said.contains(QStringLiteral("pelkan --capture")));
        QVERIFY(said.contains(QStringLiteral("pelkan --quit")));
        QCOMPARE(said.count(QStringLiteral("Kein Infobereich")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_windows.mappedNamed(QStringLiteral("Kein Infobereich"), true), 3000);
        QVERIFY(pelkan.isRunning());

        QVERIFY(m_panel.start());
        QVERIFY(!waitForIcon().isEmpty());
        QCOMPARE(ask(user, {"--quit"}).exitCode, 0);
        QVERIFY(pelkan.finish(5000));
    }

private:
    // The capture's selection overlay: a top-level window titled "Pelkan"
    // that covers the screen. The tray icon's window carries the same title
    // and is briefly a top-level window of its own before the tray docks it.
    std::optional<XWindow> selectionOverlay()
    {
        const std::optional<XWindow> window = m_windows.mappedNamed(QStringLiteral("Pelkan"), true);
        if (window && window->geometry == QGuiApplication::primaryScreen()->geometry())
            return window;
        return std::nullopt;
    }

    QRect waitForIcon()
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            if (const auto icon = m_windows.dockedIcon("pelkan"))
                return icon->geometry;
            QTest::qWait(50);
        }
        return {};
    }
    static void clickAt(const QPoint &point, const char *button)
    {
        QVERIFY(xdotool({"mousemove", QString::number(point.x()), QString::number(point.y()), "click",
                         QString::fromLatin1(button)}));
    }

    XWindows m_windows{qgetenv("DISPLAY")};
    TrayPanel m_panel;
};

PELKAN_DESKTOP_TEST_MAIN(TestTrayX11)
#include "tst_tray_x11.moc"
