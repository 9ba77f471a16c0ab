/*
 * Turns starting at login on and off through one desktop entry file and keeps no state in memory,
 * so each question goes back to that file. enable() sends the program path through entryFor(),
 * which has execValue() quote it, and writes the text to filePath(). isEnabled() reads the same
 * file and lets isHidden() judge it, so an entry that is present but marked hidden counts as off.
 * Failures of enable() and disable() come back as a Status with a text for the user.
 */
#include "app/Autostart.h"

#include "core/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Autostart {

namespace {

constexpr qint64 maxEntryBytes = 64 * 1024;

QString tr(const char *text)
{
    return QCoreApplication::translate("Autostart", text);
}

// The value of Hidden in the [Desktop Entry] group of a desktop file.
bool isHidden(const QByteArray &entry)
{
    // The first Hidden key in the main group decides; the same key in another group is ignored.
    // Only the exact word true hides the entry.
    bool inMainGroup = false;
    for (const QByteArray &rawLine : entry.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.startsWith('#'))
            continue;
        const int equals = line.indexOf('=');
        if (equals > 0 && line.left(equals).trimmed() == "Hidden")
            return line.mid(equals + 1).trimmed() == "true";
    }
    return false;
}

} // namespace

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/pelkan.desktop");
}

bool isEnabled()
{
    // An entry that is missing or cannot be read counts as off.
    const auto entry = SafeFile::read(filePath(), maxEntryBytes);
    return entry.isDone() && !isHidden(entry.value());
}

QString program()
{
    const QString installed = QStandardPaths::findExecutable(QStringLiteral("pelkan"));
    return installed.isEmpty() ? QCoreApplication::applicationFilePath() : installed;
}

QString execValue(const QString &program)
{
    // The desktop entry rules: an argument with a reserved character is
    // double-quoted, and inside the quotes " ` $ \ take a backslash. The
    // whole value is then a string, in which a backslash is written twice
    // and a per cent sign (a field code otherwise) twice.
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (const QChar c : program)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString argument;
    if (needsQuotes) {
        argument += QLatin1Char('"');
        for (const QChar c : program) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                argument += QLatin1Char('\\');
            argument += c;
        }
        argument += QLatin1Char('"');
    } else {
        argument = program;
    }
    // After the quoting, so that the backslashes added above are doubled too: /opt/a$b becomes
    // "/opt/a\$b" and then "/opt/a\\$b". A backslash in the path itself ends up as four.
    argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return argument;
}

Outcome<QByteArray> entryFor(const QString &program)
{
    // A line break would end the Exec line, and the rest of the path would be read as a line of
    // its own.
    for (const QChar c : program) {
        if (c.category() == QChar::Other_Control)
            return Outcome<QByteArray>::failed(
                tr("Der Programmpfad %1 enthält ein Steuerzeichen; ein Autostart-Eintrag kann ihn nicht aufnehmen")
                    .arg(program));
    }
    // One arg() call fills in both values, so a %1 inside the path is not taken for a placeholder.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Pelkan\n"
                                         "Comment=%1\n"
                                         "Exec=%2\n"
                                         "Icon=pelkan\n"
                                         "Terminal=false\n"
                                         "StartupNotify=false\n")
                              .arg(tr("Bildschirmfotos markieren und weitergeben"), execValue(program));
    return Outcome<QByteArray>::done(entry.toUtf8());
}

Status enable()
{
    const auto entry = entryFor(program());
    if (!entry.isDone())
        return Status::failed(entry.reason());
    const QString folder = QFileInfo(filePath()).absolutePath();
    if (!QDir().mkpath(folder))
        return Status::failed(tr("Der Ordner %1 lässt sich nicht anlegen").arg(folder));
    return SafeFile::write(filePath(), entry.value(), SafeFile::readableByAll);
}

Status disable()
{
    QFile file(filePath());
    const QFileInfo info(filePath());
    // exists() follows links and is false for a dangling one; isSymLink() catches that, so such a
    // link is removed too. No entry at all is success.
    if (!info.exists() && !info.isSymLink())
        return Status::done();
    if (!file.remove())
        return Status::failed(file.errorString());
    return Status::done();
}

} // namespace Autostart
