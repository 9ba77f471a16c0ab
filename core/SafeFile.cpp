#include "core/SafeFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

namespace {

QString notARegularFile(const QString &path)
{
    return QCoreApplication::translate("SafeFile", "%1 ist keine normale Datei").arg(path);
}

} // namespace

Outcome<QString> writableTarget(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return Outcome<QString>::done(info.absoluteFilePath());
    // canonicalFilePath() follows every link and is empty for a dangling one.
    const QString target = info.canonicalFilePath();
    struct stat status {};
    if (target.isEmpty() || ::lstat(QFile::encodeName(target).constData(), &status) != 0
        || !S_ISREG(status.st_mode))
        return Outcome<QString>::failed(notARegularFile(path));
    return Outcome<QString>::done(target);
}

Status write(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    const auto target = writableTarget(path);
    if (!target.isDone())
        return Status::failed(target.reason());

    QSaveFile file(target.value());
    if (!file.open(QIODevice::WriteOnly))
        return Status::failed(file.errorString());
    if (!file.setPermissions(permissions) || file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Status::failed(reason);
    }
    if (!file.commit())
        return Status::failed(file.errorString());
    return Status::done();
}

Outcome<QByteArray> read(const QString &path, qint64 maxBytes)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return Outcome<QByteArray>::cancelled();
        return Outcome<QByteArray>::failed(QString::fromLocal8Bit(strerror(errno)));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Outcome<QByteArray>::failed(notARegularFile(path));
    }
    if (status.st_size > maxBytes) {
        ::close(fd);
        return Outcome<QByteArray>::failed(
            QCoreApplication::translate("SafeFile", "%1 ist zu gross").arg(path));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Outcome<QByteArray>::failed(file.errorString());
    }
    // The file may grow after fstat: never read more than the limit.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        return Outcome<QByteArray>::failed(
            QCoreApplication::translate("SafeFile", "%1 ist zu gross").arg(path));
    return Outcome<QByteArray>::done(std::move(bytes));
}

} // namespace SafeFile
