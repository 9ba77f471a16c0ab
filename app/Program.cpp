#include "app/Program.h"

#include "app/AppDelegate.h"
#include "app/CaptureFile.h"
#include "app/KeyNames.h"
#include "app/PictureSource.h"
#include "app/PictureStream.h"
#include "app/SelfTest.h"
#include "app/SingleInstance.h"

#include <QApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>
#include <optional>

#include <unistd.h>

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

InstanceRequest requestOf(const CommandLine &line)
{
    using Kind = InstanceRequest::Kind;
    switch (line.command) {
    case CommandLine::Command::capture:
        return {Kind::capture, {}};
    case CommandLine::Command::quit:
        return {Kind::quit, {}};
    case CommandLine::Command::open:
        // The running Pelkan has a working folder of its own.
        return {Kind::open, QFileInfo(line.imagePath).absoluteFilePath()};
    case CommandLine::Command::clipboard:
        return {Kind::clipboard, {}};
    default:
        return {Kind::show, {}};
    }
}

bool isPictureRequest(InstanceRequest::Kind kind)
{
    return kind == InstanceRequest::Kind::open || kind == InstanceRequest::Kind::stream
        || kind == InstanceRequest::Kind::clipboard;
}

// A picture that could not be opened: the fixed first line, which scripts
// may look for, then why when there is more to say.
void reportUnreadable(const QString &reason)
{
    const QString unreadable = PictureSource::unreadableText();
    QString text = unreadable + u'\n';
    if (reason != unreadable)
        text += QStringLiteral("pelkan: %1\n").arg(reason);
    printTo(stderr, text);
}

// Standard input into a private file, before anything else happens: the
// running Pelkan is never kept waiting for a writer.
Outcome<InstanceRequest> receiveStream()
{
    const Outcome<QString> file = CaptureFile::create();
    if (!file.isDone())
        return Outcome<InstanceRequest>::failed(file.reason());
    const Status received = PictureStream::receive(STDIN_FILENO, file.value());
    if (!received.isDone())
        return Outcome<InstanceRequest>::failed(received.reason());
    return Outcome<InstanceRequest>::done(InstanceRequest{InstanceRequest::Kind::stream, file.value()});
}

bool onDesktop()
{
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

int runTray(const CommandLine &line, char *programName)
{
    InstanceRequest request = requestOf(line);
    // Before the lock: a slow writer must not hold up other starts.
    if (line.command == CommandLine::Command::stream) {
        const Outcome<InstanceRequest> received = receiveStream();
        if (!received.isDone()) {
            reportUnreadable(received.reason());
            return 1;
        }
        request = received.value();
    }
    // The stream's file is the running Pelkan's to remove once read; if it
    // never got that far, it is ours.
    const auto dropStream = qScopeGuard([&request] {
        if (request.kind == InstanceRequest::Kind::stream)
            CaptureFile::remove(request.path);
    });
    SingleInstance instance;
    if (!instance.lock()) {
        printTo(stderr, QStringLiteral("pelkan: ein anderes Pelkan startet gerade und hält %1 fest\n")
                            .arg(instance.socketPath()));
        return 1;
    }
    const Outcome<bool> forwarded = instance.forward(request);
    if (forwarded.isFailed()) {
        if (isPictureRequest(request.kind))
            reportUnreadable(forwarded.reason());
        else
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

    // A picture file or stream that cannot be read starts no Pelkan either.
    std::optional<Outcome<LoadedImage>> picture;
    if (request.kind == InstanceRequest::Kind::open)
        picture = PictureSource::file(request.path);
    else if (request.kind == InstanceRequest::Kind::stream)
        picture = PictureSource::stream(request.path);
    if (picture && !picture->isDone()) {
        reportUnreadable(picture->isFailed() ? picture->reason() : PictureSource::unreadableText());
        return 1;
    }

    const Status listening = instance.listen();
    instance.unlock();
    if (listening.isFailed()) {
        printTo(stderr, QStringLiteral("pelkan: %1\n").arg(listening.reason()));
        return 1;
    }

    AppDelegate delegate(Platform::create());
    delegate.onRelaunch = [&instance] { instance.close(); };
    instance.onRequest = [&delegate](const InstanceRequest &request) { return delegate.handle(request); };
    delegate.start();
    if (line.command == CommandLine::Command::capture)
        QTimer::singleShot(0, &delegate, &AppDelegate::startCapture);
    if (picture) {
        const Status opened = delegate.captureFlow().openPicture([&picture] { return std::move(*picture); });
        if (opened.isFailed())
            reportUnreadable(opened.reason());
        picture.reset();
    }
    if (line.command == CommandLine::Command::clipboard)
        QTimer::singleShot(0, &delegate, [&delegate] { delegate.handle({InstanceRequest::Kind::clipboard, {}}); });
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
    case Command::open:
    case Command::stream:
    case Command::clipboard:
        return runTray(line, programName);
    }
    return 2;
}

} // namespace Program
