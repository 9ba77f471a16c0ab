#include "app/Program.h"

#include "app/SelfTest.h"

#include <QApplication>

#include <cstdio>

namespace Program {

namespace {

void printTo(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// The self-test is for machines without a desktop too: it takes the desktop
// when one answers and falls back to drawing offscreen, also when a display is
// named but gone (a stale DISPLAY in a remote shell). A platform the user
// chose is left alone.
void chooseSelfTestPlatform()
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
    chooseSelfTestPlatform();
    // The operands are paths, never toolkit options: a picture named
    // "-reverse" must not mirror the window.
    int toolkitArgc = 1;
    char *toolkitArgv[] = {programName, nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    return SelfTest::run(line.imagePath, line.outputFolder);
}

int runTray(const CommandLine &)
{
    printTo(stderr, QStringLiteral("pelkan: die Tray-Anwendung gibt es noch nicht; nur --selftest BILD ORDNER "
                                   "läuft.\nMehr mit --help.\n"));
    return 2;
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
        return runTray(line);
    }
    return 2;
}

} // namespace Program
