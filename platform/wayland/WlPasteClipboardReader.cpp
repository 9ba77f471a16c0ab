/*
 * Reads a picture from the clipboard by running wl-paste, once to list the offered types and then
 * once per picture type until one yields bytes. Each run blocks the calling thread under its own
 * time and size limit. A run that breaks a limit, cannot start or crashes fails the whole read,
 * while a clipboard without a picture gives an empty QMimeData as a success.
 */
#include "platform/wayland/WlPasteClipboardReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("WlPasteClipboardReader", text);
}

// A run that ended normally, even with an error code; callers must check exitCode before using
// output.
struct Run {
    int exitCode = -1;
    QByteArray output;
};

// wl-paste's output, never more than maxBytes and never longer than the time limit.
Outcome<Run> runBounded(const QString &program, const QStringList &arguments, qint64 maxBytes)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    // One deadline spans all waits, so slow trickling output cannot extend it: after 4800 of the
    // 5000 ms, the next wait lasts at most 200 ms.
    const QDeadlineTimer deadline(WlPasteClipboardReader::timeout);
    Run run;
    // A wait also returns false on a timeout, so the state decides whether the program has really
    // ended.
    while (process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))
           || process.state() != QProcess::NotRunning) {
        run.output += process.readAllStandardOutput();
        if (run.output.size() > maxBytes) {
            process.kill();
            process.waitForFinished();
            return Outcome<Run>::failed(tr("Das Bild in der Zwischenablage ist zu groß"));
        }
        if (deadline.hasExpired()) {
            process.kill();
            process.waitForFinished();
            return Outcome<Run>::failed(tr("Die Zwischenablage antwortet nicht"));
        }
    }
    // Picks up what was still buffered when the program ended.
    run.output += process.readAllStandardOutput();
    if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit)
        return Outcome<Run>::failed(tr("wl-paste konnte die Zwischenablage nicht lesen"));
    run.exitCode = process.exitCode();
    return Outcome<Run>::done(std::move(run));
}

} // namespace

QStringList WlPasteClipboardReader::pictureTypes(const QByteArray &listing)
{
    QStringList types;
    for (const QByteArray &line : listing.split('\n')) {
        const QString type = QString::fromUtf8(line.trimmed());
        // Only names of picture types reach wl-paste's command line.
        if (type.startsWith(QLatin1String("image/")) && !types.contains(type))
            types << type;
    }
    // "image/bmp", "text/plain", "image/png" becomes "image/png", "image/bmp"; without a PNG on
    // offer nothing is prepended.
    if (types.removeAll(QStringLiteral("image/png")))
        types.prepend(QStringLiteral("image/png"));
    return types;
}

Outcome<std::unique_ptr<QMimeData>> WlPasteClipboardReader::read()
{
    using Result = Outcome<std::unique_ptr<QMimeData>>;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("wl-paste"));
    if (program.isEmpty())
        return Result::failed(tr("Pelkan liest die Zwischenablage unter Wayland mit wl-paste. "
                                 "Bitte das Paket wl-clipboard installieren."));
    const Outcome<Run> listing = runBounded(program, {QStringLiteral("--list-types")}, 64 * 1024);
    if (listing.isFailed())
        return Result::failed(listing.reason());
    auto pictures = std::make_unique<QMimeData>();
    // An empty clipboard ends wl-paste with an error.
    if (listing.value().exitCode != 0)
        return Result::done(std::move(pictures));
    for (const QString &type : pictureTypes(listing.value().output)) {
        const Outcome<Run> bytes =
            runBounded(program, {QStringLiteral("--no-newline"), QStringLiteral("--type"), type}, maxPictureBytes);
        if (bytes.isFailed())
            return Result::failed(bytes.reason());
        // An error code or empty output only moves on to the next type.
        if (bytes.value().exitCode == 0 && !bytes.value().output.isEmpty()) {
            pictures->setData(type, bytes.value().output);
            break;
        }
    }
    return Result::done(std::move(pictures));
}
