#include "app/Program.h"

#include "app/AppDelegate.h"
#include "app/KeyNames.h"
#include "app/SelfTest.h"
#include "app/SingleInstance.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace Program {

namespace {

void printTo(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// The desktop that answers, Wayland before X11, and offscreen when neither
// does, also when a display is named but gone (a stale DISPLAY in a remote
// shell): the self-test then draws offscreen, and the tray application turns
// it into a clear message instead of Qt's abort. A platform the user chose is
// left alone.
void choosePlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    QByteArray platforms;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        platforms += "wayland;";
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        platforms += "xcb;";
    qputenv("QT_QPA_PLATFORM", platforms + "offscreen");
}

int runSelfTest(const CommandLine &line, char *programName)
{
    choosePlatform();
    // The operands are paths, never toolkit options: a picture named
    // "-reverse" must not mirror the window.
    int toolkitArgc = 1;
    char *toolkitArgv[] = {programName, nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    return SelfTest::run(line.imagePath, line.outputFolder);
}

SingleInstance::Request requestOf(CommandLine::Command command)
{
    switch (command) {
    case CommandLine::Command::capture:
        return SingleInstance::Request::capture;
    case CommandLine::Command::quit:
        return SingleInstance::Request::quit;
    default:
        return SingleInstance::Request::show;
    }
}

bool onDesktop()
{
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

int runTray(const CommandLine &line, char *programName)
{
    SingleInstance instance;
    if (!instance.lock()) {
        printTo(stderr, QStringLiteral("pelkan: ein anderes Pelkan startet gerade und hält %1 fest\n")
                            .arg(instance.socketPath()));
        return 1;
    }
    const Outcome<bool> forwarded = instance.forward(requestOf(line.command));
    if (forwarded.isFailed()) {
        printTo(stderr, QStringLiteral("pelkan: %1\n").arg(forwarded.reason()));
        return 1;
    }
    if (forwarded.value())
        return 0;
    if (line.command == CommandLine::Command::quit) {
        printTo(stderr, QStringLiteral("pelkan: es läuft kein Pelkan\n"));
        return 1;
    }

    choosePlatform();
    int toolkitArgc = 1;
    char *toolkitArgv[] = {programName, nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    if (!onDesktop()) {
        printTo(stderr, QStringLiteral("pelkan: die Tray-Anwendung braucht einen Desktop, aber weder DISPLAY noch "
                                       "WAYLAND_DISPLAY antwortet.\n"));
        return 1;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    KeyNames::install();
    QGuiApplication::setDesktopFileName(QStringLiteral("pelkan"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pelkan"));

    const Status listening = instance.listen();
    instance.unlock();
    if (listening.isFailed()) {
        printTo(stderr, QStringLiteral("pelkan: %1\n").arg(listening.reason()));
        return 1;
    }

    AppDelegate delegate(Platform::create());
    delegate.onRelaunch = [&instance] { instance.close(); };
    QObject::connect(&instance, &SingleInstance::requested, &delegate, [&delegate](SingleInstance::Request request) {
        switch (request) {
        case SingleInstance::Request::show:
            delegate.reopen();
            break;
        case SingleInstance::Request::capture:
            delegate.startCapture();
            break;
        case SingleInstance::Request::quit:
            QCoreApplication::quit();
            break;
        }
    });
    delegate.start();
    if (line.command == CommandLine::Command::capture)
        QTimer::singleShot(0, &delegate, &AppDelegate::startCapture);
    return app.exec();
}

} // namespace

int run(const CommandLine &line, char *programName)
{
    using Command = CommandLine::Command;
    switch (line.command) {
    case Command::help:
        printTo(stdout, CommandLine::usage());
        return 0;
    case Command::version:
        printTo(stdout, QStringLiteral("pelkan %1\n").arg(QLatin1String(PELKAN_VERSION)));
        return 0;
    case Command::invalid:
        printTo(stderr, QStringLiteral("pelkan: %1\nDie Tray-Anwendung startet ohne Angaben; mehr mit --help.\n")
                            .arg(line.error));
        return 2;
    case Command::selfTest:
        return runSelfTest(line, programName);
    case Command::tray:
    case Command::capture:
    case Command::quit:
        return runTray(line, programName);
    }
    return 2;
}

} // namespace Program
