/*
 * Two temporary folders are turned into a process environment, and a second class runs the binary
 * in it and reports how it ended. Runs built from the same PelkanUser share its socket path, home
 * and configuration, so a test can let them meet. The folders are deleted with the PelkanUser,
 * which therefore has to outlive its runs.
 */
#pragma once

// Pelkan started as a user starts it, as its own process, on the test's
// desktop, with a private runtime folder (so its socket is its own), home,
// configuration and, when given, session bus.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

class PelkanUser
{
public:
    PelkanUser()
    {
        // Mode 0700, which the XDG rules require of a runtime folder.
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    bool isValid() const { return m_runtime.isValid() && m_home.isValid(); }
    QString runtimeFolder() const { return m_runtime.path(); }
    QString home() const { return m_home.path(); }
    QString configFolder() const { return m_home.filePath(QStringLiteral(".config")); }
    QString autostartFile() const { return configFolder() + QStringLiteral("/autostart/pelkan.desktop"); }
    QString socket() const { return m_runtime.filePath(QStringLiteral("pelkan.socket")); }

    QProcessEnvironment environment(const QString &busAddress = {}) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        environment.insert(QStringLiteral("HOME"), home());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder());
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        // Inherited values would leak the test run's own setup into the program, for example an
        // offscreen Qt platform. The bus address is removed here too, so the given one must be
        // inserted afterwards.
        for (const char *name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PELKAN_PLATFORM",
                                 "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORMTHEME"})
            environment.remove(QString::fromLatin1(name));
        if (!busAddress.isEmpty())
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        return environment;
    }

private:
    QTemporaryDir m_runtime;
    QTemporaryDir m_home;
};

// One run of the program; the destructor ends it if the test has not.
class PelkanProcess
{
public:
    PelkanProcess(const PelkanUser &user, const QString &busAddress = {}, const QString &binary = PELKAN_BINARY)
        : m_binary(binary)
    {
        // The environment is fixed here; a later change to DISPLAY does not reach this run.
        m_process.setProcessEnvironment(user.environment(busAddress));
    }
    ~PelkanProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    bool start(const QStringList &arguments = {})
    {
        m_process.start(m_binary, arguments);
        // True means the process exists, not that it is ready to answer on its socket.
        return m_process.waitForStarted(5000);
    }
    // Waits for the end; false when it does not end in time.
    bool finish(int timeoutMs = 10000)
    {
        // waitForFinished returns false for a process that has already ended, so the state is
        // checked first.
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    // Meaningful once the run has ended: exit(3) gives 3, death by a signal gives -2.
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2; }
    // Reading drains the pipe, so the text is accumulated and each call returns everything so far.
    QString errorOutput() { return m_errors += QString::fromUtf8(m_process.readAllStandardError()); }
    // Call only while running: processId is 0 otherwise, and kill with 0 signals the test's own
    // process group. SIGKILL cannot be caught, so the program gets no chance to clean up.
    void crash()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(3000);
    }

private:
    QString m_binary;
    QProcess m_process;
    QString m_errors;
};
