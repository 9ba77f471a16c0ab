#include "app/CaptureFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString folderPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/pelkan");
    return QDir::tempPath() + QStringLiteral("/pelkan-") + QString::number(::getuid());
}

// Closes the descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The folder must be a real folder of ours that nobody else can enter:
// otherwise another user could read the capture or swap it before the editor
// opens it. The checks and the repair go through the opened folder itself, so
// that a folder renamed or replaced meanwhile cannot redirect them.
Status checkPrivate(const QString &path, int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return Status::failed(tr("Ordner %1: %2").arg(path, systemError(errno)));
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return Status::failed(tr("%1 ist kein eigener Ordner").arg(path));
    if ((status.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        return Status::failed(tr("Ordner %1: %2").arg(path, systemError(errno)));
    return Status::done();
}

// The private folder opened: O_NOFOLLOW refuses a link put in its place.
Outcome<int> openPrivateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return Outcome<int>::failed(tr("Ordner %1: %2").arg(path, systemError(errno)));
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return Outcome<int>::failed(tr("%1 ist kein eigener Ordner").arg(path));
        return Outcome<int>::failed(tr("Ordner %1: %2").arg(path, systemError(errno)));
    }
    const Status check = checkPrivate(path, fd);
    if (check.isFailed()) {
        ::close(fd);
        return Outcome<int>::failed(check.reason());
    }
    return Outcome<int>::done(fd);
}

} // namespace

Outcome<QString> privateFolder()
{
    const QString path = folderPath();
    const auto folder = openPrivateFolder(path);
    if (!folder.isDone())
        return Outcome<QString>::failed(folder.reason());
    ::close(folder.value());
    return Outcome<QString>::done(path);
}

Outcome<QString> create()
{
    const QString folderName = folderPath();
    const auto opened = openPrivateFolder(folderName);
    if (!opened.isDone())
        return Outcome<QString>::failed(opened.reason());
    const Descriptor folder(opened.value());
    const QString name = QStringLiteral("pelkan-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                         + QStringLiteral(".png");
    const int fd = ::openat(folder.get(), QFile::encodeName(name).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Outcome<QString>::failed(tr("Datei %1: %2").arg(folderName + u'/' + name, systemError(errno)));
    ::close(fd);
    return Outcome<QString>::done(folderName + u'/' + name);
}

void remove(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace CaptureFile
