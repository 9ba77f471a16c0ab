#pragma once

// A real X server with a window manager for desktop tests: Xvfb on a free
// display number, openbox on it; both end with the session.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

class XvfbSession
{
public:
    // screens: one size ("1920x1080x24") per X screen.
    explicit XvfbSession(const QStringList &screens = {QStringLiteral("1920x1080x24")})
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        // -displayfd 1: the server picks a free display and writes its number to stdout.
        QStringList arguments = {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp")};
        for (qsizetype i = 0; i < screens.size(); ++i)
            arguments << QStringLiteral("-screen") << QString::number(i) << screens[i];
        m_server.start(QStringLiteral("Xvfb"), arguments);
        if (!m_server.waitForStarted(5000) || !m_server.waitForReadyRead(10000))
            return;
        m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readLine().trimmed());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        m_windowManager.setProcessEnvironment(environment);
        m_windowManager.start(QStringLiteral("openbox"), {});
        if (!m_windowManager.waitForStarted(5000))
            m_display.clear();
        QThread::msleep(300);  // let the window manager take the screen
    }

    ~XvfbSession()
    {
        for (QProcess *process : {&m_windowManager, &m_server}) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
        }
    }

    bool isRunning() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }

    // Runs a program as an X client of this server, its output passed on;
    // its exit status, for benchmarks that measure in a child process.
    int runClient(const QString &program, const QStringList &arguments) const
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(program, arguments);
        child.waitForFinished(600000);
        return child.exitCode();
    }

private:
    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
};

