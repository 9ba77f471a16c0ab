#include "app/PictureFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace PictureFolder {

namespace {

// Enough for a burst of captures in one second; beyond it something is wrong.
constexpr int maxNumber = 1000;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Moves the finished temporary file to its name unless that name is taken.
// renameat2 refuses atomically; file systems without it (some network and
// FAT mounts) get a hard link, which refuses an existing name just as well.
int placeWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// The folder with its missing parents; the reason names the folder and says
// what the system said (a file in the way, no permission, a full disk).
Status createFolder(const QString &folder)
{
    std::error_code error;
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
    std::filesystem::create_directories(path, error);
    if (!error && !std::filesystem::is_directory(path, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (!error)
        return Status::done();
    return Status::failed(QCoreApplication::translate("PictureFolder", "Der Ordner %1 kann nicht angelegt werden: %2")
                              .arg(folder, QString::fromLocal8Bit(error.message())));
}

} // namespace

QString fileName(const QDateTime &when, int number)
{
    const QString stamp = when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QString suffix = number > 1 ? QStringLiteral("-%1").arg(number) : QString();
    return QStringLiteral("Screenshot_") + stamp + suffix + QStringLiteral(".png");
}

Outcome<QString> save(const QString &folder, const QByteArray &png, const QDateTime &when)
{
    const Status created = createFolder(folder);
    if (created.isFailed())
        return Outcome<QString>::failed(created.reason());
    const QDir dir(folder);

    QTemporaryFile file(dir.filePath(QStringLiteral(".pelkan-XXXXXX.png")));
    if (!file.open())
        return Outcome<QString>::failed(file.errorString());
    // A saved picture is the user's document: readable like any other picture.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    if (file.write(png) != png.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return Outcome<QString>::failed(file.errorString());

    const QByteArray from = QFile::encodeName(file.fileName());
    for (int number = 1; number <= maxNumber; ++number) {
        const QString target = dir.filePath(fileName(when, number));
        const int error = placeWithoutReplacing(from, QFile::encodeName(target));
        if (error == 0) {
            file.setAutoRemove(false);
            return Outcome<QString>::done(target);
        }
        if (error != EEXIST)
            return Outcome<QString>::failed(systemError(error));
    }
    return Outcome<QString>::failed(
        QCoreApplication::translate("PictureFolder", "Zu viele Bilder mit demselben Namen in %1").arg(folder));
}

} // namespace PictureFolder
