#include "core/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("ein Ordner");
    if (S_ISFIFO(mode))
        return QStringLiteral("eine Pipe (FIFO)");
    if (S_ISSOCK(mode))
        return QStringLiteral("ein Socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("eine Gerätedatei");
    return QStringLiteral("etwas anderes");
}

QString notARegularFile(const QString &path, mode_t mode)
{
    return QStringLiteral("%1 ist keine normale Datei, sondern %2.").arg(path, kindOf(mode));
}

QString danglingLink(const QString &path)
{
    return QStringLiteral("%1 ist ein Verweis ins Leere.").arg(path);
}

QString missingFolder(const QString &path)
{
    return QStringLiteral("Den Ordner %1 gibt es nicht.").arg(QFileInfo(path).absolutePath());
}

QString unreachable(const QString &path, int error)
{
    return QStringLiteral("%1 ist nicht erreichbar (%2).").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

QString tooLarge(const QString &path, qint64 maxBytes)
{
    return QStringLiteral("%1 ist zu gross (mehr als %2 Bytes).").arg(path, QLocale(QLocale::German).toString(maxBytes));
}

QString notWritten(const QString &path, const QString &detail)
{
    return QStringLiteral("%1 kann nicht geschrieben werden (%2).").arg(path, detail);
}

// The process's umask. umask() can only be read by setting it, which would
// change it for a moment under any other thread's feet, so the kernel's
// report is read instead; when there is none the file stays private.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        // readAll: the kernel reports the file's size as 0.
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return mode_t(mask);
        }
    }
    return 077;
}

QFileDevice::Permissions withinUmask(QFileDevice::Permissions permissions)
{
    static constexpr struct {
        mode_t bit;
        QFileDevice::Permission permission;
    } groupAndOthers[] = {
        {S_IRGRP, QFileDevice::ReadGroup}, {S_IWGRP, QFileDevice::WriteGroup}, {S_IXGRP, QFileDevice::ExeGroup},
        {S_IROTH, QFileDevice::ReadOther}, {S_IWOTH, QFileDevice::WriteOther}, {S_IXOTH, QFileDevice::ExeOther},
    };
    bool shared = false;
    for (const auto &b : groupAndOthers)
        shared = shared || permissions.testFlag(b.permission);
    if (!shared)
        return permissions;
    const mode_t mask = currentUmask();
    for (const auto &b : groupAndOthers) {
        if (mask & b.bit)
            permissions.setFlag(b.permission, false);
    }
    return permissions;
}

} // namespace

Outcome<QString> writableTarget(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    if (::lstat(name.constData(), &link) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            if (QFileInfo(QFileInfo(path).absolutePath()).isDir())
                return Outcome<QString>::done(QFileInfo(path).absoluteFilePath());
            return Outcome<QString>::failed(missingFolder(path));
        }
        return Outcome<QString>::failed(unreachable(path, errno));
    }
    struct stat target {};
    if (::stat(name.constData(), &target) != 0)
        return Outcome<QString>::failed(danglingLink(path));
    if (!S_ISREG(target.st_mode))
        return Outcome<QString>::failed(notARegularFile(path, target.st_mode));
    // The file itself, not the link: the link stays and points at the new file.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return Outcome<QString>::failed(danglingLink(path));
    return Outcome<QString>::done(canonical);
}

// QSaveFile writes a new file beside the target and renames it over the
// target. Should something other than a regular file be put at the target
// after the check above, the rename replaces that name in the folder; it never
// writes into a device or a pipe.
Status write(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    const Outcome<QString> target = writableTarget(path);
    if (!target.isDone())
        return Status::failed(target.reason());

    QSaveFile file(target.value());
    if (!file.open(QIODevice::WriteOnly))
        return Status::failed(notWritten(path, file.errorString()));
    if (!file.setPermissions(withinUmask(permissions)) || file.write(bytes) != bytes.size()) {
        const QString reason = notWritten(path, file.errorString());
        file.cancelWriting();
        return Status::failed(reason);
    }
    if (!file.commit())
        return Status::failed(notWritten(path, file.errorString()));
    return Status::done();
}

Outcome<QByteArray> read(const QString &path, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    // Looked at before opening: opening a device can start it (a tape, a
    // modem), and one like /dev/zero never ends.
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) {
        const int error = errno;
        struct stat link {};
        if (::lstat(name.constData(), &link) == 0)
            return Outcome<QByteArray>::failed(danglingLink(path));
        if (error == ENOENT)
            return Outcome<QByteArray>::cancelled();
        return Outcome<QByteArray>::failed(unreachable(path, error));
    }
    if (!S_ISREG(status.st_mode))
        return Outcome<QByteArray>::failed(notARegularFile(path, status.st_mode));
    if (status.st_size > maxBytes)
        return Outcome<QByteArray>::failed(tooLarge(path, maxBytes));

    // O_NONBLOCK: should a FIFO have taken the file's place meanwhile, opening
    // it does not wait for a writer; the check below then refuses it.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Outcome<QByteArray>::failed(unreachable(path, errno));
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return Outcome<QByteArray>::failed(notARegularFile(path, opened.st_mode));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Outcome<QByteArray>::failed(unreachable(path, EIO));
    }
    // The file may have grown since it was looked at: never read more than the limit.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return Outcome<QByteArray>::failed(QStringLiteral("%1 ist nicht lesbar (%2).").arg(path, file.errorString()));
    if (bytes.size() > maxBytes)
        return Outcome<QByteArray>::failed(tooLarge(path, maxBytes));
    return Outcome<QByteArray>::done(std::move(bytes));
}

} // namespace SafeFile
