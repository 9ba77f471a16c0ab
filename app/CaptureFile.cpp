#include "app/CaptureFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CaptureFile {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CaptureFile", text);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString folderPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QStringLiteral("/pelkan");
    return QDir::tempPath() + QStringLiteral("/pelkan-") + QString::number(::getuid());
}

// The folder must be a real folder of ours that nobody else can enter:
// otherwise another user could read the capture or replace it before the
// editor opens it.
Status checkPrivate(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return Status::failed(systemError());
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return Status::failed(tr("%1 ist kein eigener Ordner").arg(path));
    if ((status.st_mode & 077) != 0 && ::chmod(QFile::encodeName(path).constData(), 0700) != 0)
        return Status::failed(systemError());
    return Status::done();
}

} // namespace

Outcome<QString> privateFolder()
{
    const QString path = folderPath();
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return Outcome<QString>::failed(tr("Ordner %1: %2").arg(path, systemError()));
    const Status check = checkPrivate(path);
    if (check.isFailed())
        return Outcome<QString>::failed(check.reason());
    return Outcome<QString>::done(path);
}

Outcome<QString> create()
{
    const auto folder = privateFolder();
    if (!folder.isDone())
        return folder;
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString path = folder.value() + QStringLiteral("/pelkan-") + uuid + QStringLiteral(".png");
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return Outcome<QString>::failed(tr("Datei %1: %2").arg(path, systemError()));
    ::close(fd);
    return Outcome<QString>::done(path);
}

void remove(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace CaptureFile
