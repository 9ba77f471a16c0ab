#pragma once

// The parts of a Linux desktop the tray tests start next to Xvfb and openbox:
// a panel with a system tray (tint2, XEmbed) and a private D-Bus session bus.
// Each ends with its object, by its own process id.

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

class OwnedProcess
{
public:
    ~OwnedProcess() { stop(); }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

protected:
    QProcess m_process;
};

// tint2 with the system's default configuration, which has a tray.
class TrayPanel : public OwnedProcess
{
public:
    bool start()
    {
        const QString tint2 = QStandardPaths::findExecutable(QStringLiteral("tint2"));
        if (tint2.isEmpty())
            return false;
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // The packaged configuration, so that nothing is written into a home folder.
        m_process.start(tint2, {QStringLiteral("-c"), QStringLiteral("/etc/xdg/tint2/tint2rc")});
        return m_process.waitForStarted(5000);
    }
};

// dbus-daemon on a socket in a private folder.
class SessionBus : public OwnedProcess
{
public:
    bool start()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !m_dir.isValid())
            return false;
        m_process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                 QStringLiteral("--print-address=1"),
                                 QStringLiteral("--address=unix:dir=") + m_dir.path()});
        if (!m_process.waitForStarted(5000))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(5000))
                return false;
        }
        m_address = QString::fromUtf8(m_process.readLine().trimmed());
        return !m_address.isEmpty();
    }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QString m_address;
};
