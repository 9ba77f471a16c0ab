#pragma once

// A private headless Wayland desktop for tests: its own runtime folder and
// session bus, sway on the headless backend (as the unprivileged user wltest
// when the test runs as root, since sway refuses to run as root), PipeWire,
// xdg-desktop-portal-wlr and the real xdg-desktop-portal frontend with a test
// backend (tests/support/testportal.py) for Access, GlobalShortcuts and, in
// one portal set, Screenshot. Every process ends with the session, by its own
// process id; so do the services the bus started on the frontend's behalf.
//
// Two phases: start() before the QGuiApplication (Qt connects to the
// compositor when it is constructed), usePortals() once it exists (it waits
// on the bus through QtDBus).

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QSize>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <list>
#include <memory>

#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

class WaylandSession
{
public:
    // Which portal backends the frontend loads.
    enum class Portals {
        desktop,        // xdg-desktop-portal-wlr for Screenshot, the test backend for Access and GlobalShortcuts
        testScreenshot, // the test backend for all three, its Screenshot answering as the test sets it
        noShortcuts,    // Screenshot through xdg-desktop-portal-wlr, no GlobalShortcuts (as on sway itself)
        none,           // no backend: the frontend offers neither Screenshot nor GlobalShortcuts
    };

    WaylandSession() = default;
    WaylandSession(const WaylandSession &) = delete;
    WaylandSession &operator=(const WaylandSession &) = delete;
    ~WaylandSession() { stop(); }

    // The test backend's program and the folder its screenshots go to.
    static QString testPortalScript() { return QStringLiteral(PELKAN_SOURCE_DIR "/tests/support/testportal.py"); }
    static constexpr auto testBackendName = "org.freedesktop.impl.portal.desktop.pelkantest";

    // Bus, compositor and PipeWire; false with failure() saying why.
    bool start(const QString &resolution = QStringLiteral("1920x1080"), int scale = 1)
    {
        for (const char *program : {"dbus-daemon", "sway", "swaymsg", "pipewire", "grim"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                return fail(QStringLiteral("%1 is not installed (test.sh installs it)").arg(QLatin1String(program)));
        }
        for (const char *program : {xdpw, frontend, python}) {
            if (!QFileInfo(QString::fromLatin1(program)).isExecutable())
                return fail(QStringLiteral("%1 is not installed (test.sh installs it)").arg(QLatin1String(program)));
        }
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        // sway's user must be able to pass through to its own folder.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ExeGroup | QFile::ExeOther);
        for (const char *sub : {"run", "sway", "portals-desktop", "portals-test", "portals-noshortcuts", "portals-none",
                                "shots"}) {
            if (!QDir(m_dir.path()).mkdir(QString::fromLatin1(sub)))
                return fail(QStringLiteral("cannot create %1").arg(QLatin1String(sub)));
            QFile::setPermissions(path(sub), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        if (!writePortalFiles())
            return fail(QStringLiteral("cannot write the portal files"));

        m_env = QProcessEnvironment::systemEnvironment();
        m_env.remove(QStringLiteral("DISPLAY"));
        m_env.remove(QStringLiteral("SWAYSOCK"));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("run"));
        m_env.insert(QStringLiteral("WAYLAND_DISPLAY"), path("sway/wayland-1"));
        m_env.insert(QStringLiteral("SWAYSOCK"), path("sway/ipc.sock"));
        m_env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
        m_env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        m_env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        m_env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), path("portals-desktop"));
        if (!startBus())
            return false;
        if (!startSway(resolution, scale))
            return false;
        if (!launch(QStringLiteral("pipewire"), {}, m_env) ||
            !waitFor([this] { return QFileInfo::exists(path("run/pipewire-0")); }))
            return fail(QStringLiteral("PipeWire did not start"));
        return true;
    }

    // The frontend with the chosen backends, restarted when it runs already.
    // Needs a QCoreApplication.
    bool usePortals(Portals portals)
    {
        if (!m_bus)
            return fail(QStringLiteral("the session is not started"));
        QDBusConnection bus = connection();
        if (!m_backendsUp) {
            QProcessEnvironment xdpwEnv = m_env;
            xdpwEnv.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
            if (!launch(QString::fromLatin1(xdpw), {}, xdpwEnv) ||
                !launch(QString::fromLatin1(python), {testPortalScript(), path("shots")}, m_env) ||
                !waitFor([&] { return hasOwner(bus, QStringLiteral("org.freedesktop.impl.portal.desktop.wlr")); }) ||
                !waitFor([&] { return hasOwner(bus, QString::fromLatin1(testBackendName)); }))
                return fail(QStringLiteral("the portal backends did not start"));
            m_backendsUp = true;
        }
        if (m_frontend) {
            stopProcess(*m_frontend);
            m_processes.remove_if([&](const std::unique_ptr<QProcess> &p) { return p.get() == m_frontend; });
            m_frontend = nullptr;
            if (!waitFor([&] { return !hasOwner(bus, QStringLiteral("org.freedesktop.portal.Desktop")); }))
                return fail(QStringLiteral("the old portal frontend did not go"));
        }
        const char *folder = portals == Portals::desktop          ? "portals-desktop"
                             : portals == Portals::testScreenshot ? "portals-test"
                             : portals == Portals::noShortcuts    ? "portals-noshortcuts"
                                                                  : "portals-none";
        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), path(folder));
        m_frontend = launch(QString::fromLatin1(frontend), {}, env);
        if (!m_frontend || !waitFor([&] { return hasOwner(bus, QStringLiteral("org.freedesktop.portal.Desktop")); }))
            return fail(QStringLiteral("xdg-desktop-portal did not start"));
        return true;
    }

    // The output's scale, as a user would set it; the compositor confirms it.
    bool setScale(int scale)
    {
        QProcess swaymsg;
        swaymsg.setProcessEnvironment(m_env);
        swaymsg.start(QStringLiteral("swaymsg"),
                      {QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("scale"),
                       QString::number(scale)});
        return swaymsg.waitForFinished(10000) && swaymsg.exitCode() == 0 &&
               swaymsg.readAllStandardOutput().contains("\"success\": true");
    }

    // A panel with a tray (swaybar), the host StatusNotifierItems register
    // with; up before the program whose icon it is to show.
    bool startTray()
    {
        m_tray = launch(QStringLiteral("swaybar"), {QStringLiteral("-b"), QStringLiteral("tray0")}, m_env);
        if (!m_tray)
            return fail(QStringLiteral("swaybar did not start"));
        QDBusConnection bus = connection();
        if (!waitFor([&] {
                QDBusMessage call = QDBusMessage::createMethodCall(
                    QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
                call << QStringLiteral("org.kde.StatusNotifierWatcher")
                     << QStringLiteral("IsStatusNotifierHostRegistered");
                const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
                return reply.type() == QDBusMessage::ReplyMessage &&
                       reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
            }))
            return fail(QStringLiteral("the tray host did not register"));
        return true;
    }

    // The panel goes, and with it the tray host and its watcher.
    bool stopTray()
    {
        if (!m_tray)
            return true;
        stopProcess(*m_tray);
        m_processes.remove_if([&](const std::unique_ptr<QProcess> &p) { return p.get() == m_tray; });
        m_tray = nullptr;
        QDBusConnection bus = connection();
        return waitFor([&] { return !hasOwner(bus, QStringLiteral("org.kde.StatusNotifierWatcher")); });
    }

    // A notification service (tests/support/notifications.py) that writes
    // each notice it gets to logFile, one line: summary, timeout, transient.
    bool startNotifications(const QString &logFile)
    {
        if (!launch(QString::fromLatin1(python),
                    {QStringLiteral(PELKAN_SOURCE_DIR "/tests/support/notifications.py"), logFile}, m_env))
            return fail(QStringLiteral("the notification service did not start"));
        QDBusConnection bus = connection();
        if (!waitFor([&] { return hasOwner(bus, QStringLiteral("org.freedesktop.Notifications")); }))
            return fail(QStringLiteral("the notification service did not take its name"));
        return true;
    }

    // One idle virtual keyboard for the whole session: without it the
    // compositor takes the keyboard focus away whenever a wtype run ends.
    bool holdKeyboard()
    {
        if (!launch(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("600000"), QString()}, m_env))
            return fail(QStringLiteral("wtype did not start (test.sh installs it)"));
        return true;
    }

    // One virtual pointer for the whole session (tests/support/
    // virtualpointer.py), moved by pointerTo() and drag(). The headless
    // compositor has no input devices: without it, its seat offers clients
    // no pointer at all.
    bool holdPointer()
    {
        auto process = std::make_unique<QProcess>();
        endsWithUs(*process);
        process->setProcessEnvironment(m_env);
        process->setStandardErrorFile(m_dir.filePath(QStringLiteral("virtualpointer.log")), QIODevice::Append);
        process->start(QString::fromLatin1(python), {QStringLiteral(PELKAN_SOURCE_DIR "/tests/support/virtualpointer.py")});
        m_pointer = process.get();
        m_processes.push_back(std::move(process));
        if (!m_pointer->waitForStarted(5000) || !pointerAnswer("ready"))
            return fail(QStringLiteral("the virtual pointer did not start"));
        return true;
    }

    // The pointer to a point of the compositor's logical layout, which is
    // layout large.
    bool pointerTo(QPoint at, QSize layout) const
    {
        return pointerCommand(
            QStringLiteral("move %1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(layout.width()).arg(layout.height()));
    }

    // A drag with the "left" or "right" button from one point to another,
    // through points between, as a hand would move.
    bool drag(QPoint from, QPoint to, QSize layout, const QString &button = QStringLiteral("left")) const
    {
        if (!pointerTo(from, layout) || !pointerCommand(QStringLiteral("press ") + button))
            return false;
        for (int step = 1; step <= 4; ++step) {
            if (!pointerTo(from + (to - from) * step / 4, layout))
                return false;
        }
        return pointerCommand(QStringLiteral("release ") + button);
    }

    // A program of the session run to its end with the session's environment:
    // wtype, wl-paste, swaymsg. Waits without blocking this process's own
    // Wayland client, which must keep answering the compositor meanwhile.
    struct Run {
        bool finished = false;
        int exitCode = -1;
        QByteArray output;
        QByteArray errors;
    };
    Run run(const QString &program, const QStringList &arguments, int timeoutMs = 10000) const
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(program, arguments);
        Run result;
        if (!process.waitForStarted(5000))
            return result;
        const QDeadlineTimer deadline(timeoutMs);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            process.waitForFinished(20);
        }
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
            return result;
        }
        result.finished = process.exitStatus() == QProcess::NormalExit;
        result.exitCode = process.exitCode();
        result.output = process.readAllStandardOutput();
        result.errors = process.readAllStandardError();
        return result;
    }

    // Keys on the session's keyboard, as wtype takes them ("-k", "Return",
    // "-M", "shift", ...). wtype's first key is lost unless it waits for the
    // compositor to take its keymap.
    bool type(const QStringList &wtypeArguments) const
    {
        const Run typed = run(QStringLiteral("wtype"), QStringList{QStringLiteral("-s"), QStringLiteral("200")} +
                                                           wtypeArguments);
        return typed.finished && typed.exitCode == 0;
    }

    bool isRunning() const { return m_bus != nullptr && m_failure.isEmpty(); }
    QString failure() const { return m_failure; }

    // Calls the test portal backend's control interface on the session bus
    // (Fire, ChangeTrigger, SetScreenshotMode, ...); its first answer, or
    // nothing with a warning when the call fails.
    static QVariant controlTestBackend(const QString &method, const QVariantList &arguments = {})
    {
        QDBusInterface backend(QString::fromLatin1(testBackendName), QStringLiteral("/org/freedesktop/portal/desktop"),
                               QStringLiteral("org.pelkantest.Control"));
        const QDBusMessage reply = backend.callWithArgumentList(QDBus::Block, method, arguments);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qWarning("test backend: %s", qPrintable(reply.errorMessage()));
            return {};
        }
        return reply.arguments().value(0);
    }

    // The end of every log of the session's programs, for a failure's message.
    QString logTails() const
    {
        QString tails;
        const QDir dir(m_dir.path());
        for (const QString &name : dir.entryList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile log(dir.filePath(name));
            if (log.open(QIODevice::ReadOnly))
                tails += QStringLiteral("\n--- %1:\n%2").arg(name, QString::fromUtf8(log.readAll().right(1500)));
        }
        return tails;
    }
    QProcessEnvironment environment() const { return m_env; }
    QString busAddress() const { return m_busAddress; }
    // Where the test Screenshot backend writes its pictures.
    QString screenshotFolder() const { return path("shots"); }

    // Points this process (the Qt client under test) at the session.
    void enter() const
    {
        for (const char *name : {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE",
                                 "NO_AT_BRIDGE"})
            qputenv(name, m_env.value(QString::fromLatin1(name)).toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "wayland");
        qunsetenv("DISPLAY");
    }

    // Ends what the bus started by itself for the frontend (the document
    // portal, the permission store), which has no QProcess of ours. Needs the
    // QCoreApplication, so it comes before the clients go.
    void endActivatedServices()
    {
        if (!m_bus || !m_busConnected)
            return;
        for (qint64 pid : activatedPids())
            ::kill(pid_t(pid), SIGTERM);
        QDBusConnection::disconnectFromBus(QString::fromLatin1(connectionName));
        m_busConnected = false;
    }

    void stop()
    {
        if (QCoreApplication::instance())
            endActivatedServices();
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
            stopProcess(**it);
        m_processes.clear();
        m_frontend = nullptr;
        m_tray = nullptr;
        m_pointer = nullptr;
        m_bus = nullptr;
        // The document portal's FUSE mount, in case it outlived its process.
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        if (m_dir.isValid() && mounts.open(QIODevice::ReadOnly) &&
            mounts.readAll().contains(QFile::encodeName(path("run/doc")))) {
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), path("run/doc")});
        }
    }

private:
    static constexpr auto xdpw = "/usr/libexec/xdg-desktop-portal-wlr";
    // Debian's, which has python3-dbus and python3-gi, whatever else is on PATH.
    static constexpr auto python = "/usr/bin/python3";
    static constexpr auto frontend = "/usr/libexec/xdg-desktop-portal";
    static constexpr auto connectionName = "pelkan-wayland-session";

    QString path(const char *sub) const { return m_dir.filePath(QString::fromLatin1(sub)); }

    bool pointerCommand(const QString &command) const
    {
        if (!m_pointer || m_pointer->state() != QProcess::Running)
            return false;
        m_pointer->write(command.toUtf8() + '\n');
        return pointerAnswer("done");
    }

    // Waits for the pointer's next line while this process's own Wayland
    // client keeps answering the compositor.
    bool pointerAnswer(const QByteArray &expected) const
    {
        const QDeadlineTimer deadline(10000);
        while (!m_pointer->canReadLine()) {
            if (deadline.hasExpired() || m_pointer->state() != QProcess::Running)
                return false;
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            m_pointer->waitForReadyRead(10);
        }
        return m_pointer->readLine().trimmed() == expected;
    }

    // The reason, with the end of every log of the session, which goes with it.
    bool fail(const QString &why)
    {
        m_failure = why + logTails();
        return false;
    }

    static bool waitFor(const std::function<bool()> &ready, int ms = 10000)
    {
        const QDeadlineTimer deadline(ms);
        while (!ready()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(30);
        }
        return true;
    }

    static bool hasOwner(QDBusConnection &bus, const QString &name)
    {
        const QDBusReply<bool> reply = bus.interface()->isServiceRegistered(name);
        return reply.isValid() && reply.value();
    }

    QDBusConnection connection()
    {
        m_busConnected = true;
        return QDBusConnection::connectToBus(m_busAddress, QString::fromLatin1(connectionName));
    }

    QList<qint64> activatedPids()
    {
        QList<qint64> ours;
        for (const auto &process : m_processes)
            ours << process->processId();
        QDBusConnection bus = connection();
        QList<qint64> pids;
        const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
        for (const QString &name : names.value()) {
            const QDBusReply<uint> pid = bus.interface()->servicePid(name);
            if (pid.isValid() && pid.value() != uint(::getpid()) && !ours.contains(pid.value()) &&
                !pids.contains(pid.value()))
                pids << pid.value();
        }
        return pids;
    }

    bool writePortalFiles()
    {
        const auto write = [this](const char *file, const QByteArray &text) {
            QFile out(path(file));
            return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
        };
        QFile wlr(QStringLiteral("/usr/share/xdg-desktop-portal/portals/wlr.portal"));
        if (!wlr.open(QIODevice::ReadOnly))
            return false;
        const QByteArray head = QByteArray("[portal]\nDBusName=") + testBackendName + "\nUseIn=sway\nInterfaces=";
        const QByteArray wlrPortal = wlr.readAll();
        return write("portals-desktop/wlr.portal", wlrPortal) && write("portals-noshortcuts/wlr.portal", wlrPortal) &&
               write("portals-noshortcuts/pelkantest.portal", head + "org.freedesktop.impl.portal.Access;\n") &&
               write("portals-desktop/pelkantest.portal",
                     head + "org.freedesktop.impl.portal.Access;org.freedesktop.impl.portal.GlobalShortcuts;\n") &&
               write("portals-test/pelkantest.portal",
                     head + "org.freedesktop.impl.portal.Access;org.freedesktop.impl.portal.GlobalShortcuts;"
                            "org.freedesktop.impl.portal.Screenshot;\n");
    }

    QProcess *launch(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
    {
        auto process = std::make_unique<QProcess>();
        endsWithUs(*process);
        process->setProcessEnvironment(env);
        process->setStandardOutputFile(m_dir.filePath(QFileInfo(program).fileName() + QStringLiteral(".log")),
                                       QIODevice::Append);
        process->setStandardErrorFile(m_dir.filePath(QFileInfo(program).fileName() + QStringLiteral(".log")),
                                      QIODevice::Append);
        process->start(program, arguments);
        if (!process->waitForStarted(5000))
            return nullptr;
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    // Should the test program die before it can end the session, the
    // session's processes end with it.
    static void endsWithUs(QProcess &process)
    {
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }

    static void stopProcess(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    bool startBus()
    {
        auto process = std::make_unique<QProcess>();
        endsWithUs(*process);
        process->setProcessEnvironment(m_env);
        process->start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--nosyslog"), QStringLiteral("--print-address=1"),
                        QStringLiteral("--address=unix:dir=") + path("run")});
        if (!process->waitForStarted(5000))
            return fail(QStringLiteral("dbus-daemon did not start"));
        while (!process->canReadLine()) {
            if (!process->waitForReadyRead(5000))
                return fail(QStringLiteral("dbus-daemon gave no address"));
        }
        m_busAddress = QString::fromUtf8(process->readLine().trimmed());
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        m_bus = process.get();
        m_processes.push_back(std::move(process));
        return true;
    }

    bool startSway(const QString &resolution, int scale)
    {
        QFile config(path("sway.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write sway.conf"));
        // The bar block names a tray for startTray(); sway itself starts no bar.
        config.write(QStringLiteral("output HEADLESS-1 resolution %1 scale %2\nxwayland disable\ndefault_border none\n"
                                    "bar {\n id tray0\n swaybar_command /bin/true\n tray_output *\n}\n")
                         .arg(resolution)
                         .arg(scale)
                         .toUtf8());
        config.close();
        QStringList command{QStringLiteral("env"), QStringLiteral("-u"), QStringLiteral("WAYLAND_DISPLAY"),
                            QStringLiteral("HOME=") + path("sway"), QStringLiteral("XDG_RUNTIME_DIR=") + path("sway"),
                            QStringLiteral("WLR_BACKENDS=headless"), QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1"),
                            QStringLiteral("WLR_RENDERER=pixman"), QStringLiteral("sway"), QStringLiteral("-c"),
                            path("sway.conf")};
        if (::getuid() == 0) {
            // sway will not run as root; everything else may.
            if (!ensureUser())
                return fail(QStringLiteral("cannot create the user wltest for sway"));
            const passwd *user = ::getpwnam("wltest");
            if (::chown(QFile::encodeName(path("sway")).constData(), user->pw_uid, user->pw_gid) != 0)
                return fail(QStringLiteral("cannot give sway its folder"));
            // setpriv sets the parent-death signal anew: a change of user clears it.
            command = QStringList{QStringLiteral("--reuid=wltest"), QStringLiteral("--regid=wltest"),
                                  QStringLiteral("--clear-groups"), QStringLiteral("--pdeathsig=TERM")} +
                      command;
            command.prepend(QStringLiteral("setpriv"));
        }
        const QString program = command.takeFirst();
        if (!launch(program, command, m_env))
            return fail(QStringLiteral("sway did not start"));
        if (!waitFor([this] {
                QProcess probe;
                probe.setProcessEnvironment(m_env);
                probe.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_version")});
                return probe.waitForFinished(2000) && probe.exitCode() == 0;
            }))
            return fail(QStringLiteral("sway did not answer (see its log in the session folder)"));
        return true;
    }

    static bool ensureUser()
    {
        if (::getpwnam("wltest"))
            return true;
        return QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("-r"), QStringLiteral("-M"),
                                                             QStringLiteral("-s"), QStringLiteral("/usr/sbin/nologin"),
                                                             QStringLiteral("wltest")}) == 0 &&
               ::getpwnam("wltest");
    }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/pelkan-wayland-XXXXXX")};
    QProcessEnvironment m_env;
    std::list<std::unique_ptr<QProcess>> m_processes;
    QProcess *m_bus = nullptr;
    QProcess *m_frontend = nullptr;
    QProcess *m_tray = nullptr;
    QProcess *m_pointer = nullptr;
    QString m_busAddress;
    bool m_backendsUp = false;
    bool m_busConnected = false;
    QString m_failure;
};
