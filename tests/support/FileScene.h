#pragma once

// A private folder with one entry of a chosen kind at "target": a regular file,
// links of every sort, a folder, a FIFO, a socket, a device node. For tests of
// code that reads or writes a file whose name the user controls.

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// What stands at the path the test hands on.
enum class Entry {
    nothing,
    emptyFile,
    file,
    fileAtLimit,      // FileScene::limit bytes
    fileBeyondLimit,  // one byte more
    linkToFile,
    relativeLinkChain,
    danglingLink,
    linkLoop,
    folder,
    linkToFolder,
    fifo,
    fifoWithSilentWriter,
    linkToFifo,
    socket,
    device,          // a character device node made in the scene's folder
    linkToDevice,
    linkToDevZero,   // the machine's own /dev/zero: only ever to be read
    underAFile,
    inMissingFolder,
};
Q_DECLARE_METATYPE(Entry)

inline bool writeAllTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline struct stat lstatOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        status.st_mode = 0;
    return status;
}

// What an entry is, in a form two moments can be compared by.
struct Identity {
    mode_t type = 0;
    ino_t inode = 0;
    dev_t device = 0;
    bool operator==(const Identity &) const = default;
};

inline Identity identityOf(const QString &path)
{
    const struct stat status = lstatOf(path);
    return {mode_t(status.st_mode & S_IFMT), status.st_ino, status.st_rdev};
}

class FileScene
{
public:
    static constexpr qint64 limit = 1 << 20;

    ~FileScene()
    {
        for (int fd : m_fds)
            ::close(fd);
    }

    // The path to hand on, named name; empty when the entry cannot be made here.
    // Regular files hold content; device nodes get deviceNumbers (/dev/zero's by default).
    QString make(Entry entry, const QByteArray &content = "old content\n", dev_t deviceNumbers = makedev(1, 5),
                 const QString &name = QStringLiteral("target"))
    {
        const QString target = path(name);
        const QByteArray encoded = QFile::encodeName(target);
        switch (entry) {
        case Entry::nothing:
            return target;
        case Entry::emptyFile:
            return writeAllTo(target, {}) ? target : QString();
        case Entry::file:
            return writeAllTo(target, content) ? target : QString();
        case Entry::fileAtLimit:
            return writeAllTo(target, QByteArray(limit, 'x')) ? target : QString();
        case Entry::fileBeyondLimit:
            return writeAllTo(target, QByteArray(limit + 1, 'x')) ? target : QString();
        case Entry::linkToFile:
            return writeAllTo(path("real"), content) && link("real", target) ? target : QString();
        case Entry::relativeLinkChain:
            return QDir().mkpath(path("inner")) && writeAllTo(path("inner/real"), content)
                    && link("inner/real", path("middle")) && link("middle", target)
                ? target : QString();
        case Entry::danglingLink:
            return link("missing", target) ? target : QString();
        case Entry::linkLoop:
            return link(encoded.constData() + encoded.lastIndexOf('/') + 1, target) ? target : QString();
        case Entry::folder:
            return QDir().mkdir(target) ? target : QString();
        case Entry::linkToFolder:
            return QDir().mkdir(path("real")) && link("real", target) ? target : QString();
        case Entry::fifo:
            return ::mkfifo(encoded.constData(), 0600) == 0 ? target : QString();
        case Entry::fifoWithSilentWriter: {
            if (::mkfifo(encoded.constData(), 0600) != 0)
                return {};
            // Read-write: opening does not wait, and the FIFO has a writer that never writes.
            const int fd = ::open(encoded.constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                return {};
            m_fds.append(fd);
            return target;
        }
        case Entry::linkToFifo:
            return ::mkfifo(QFile::encodeName(path("real")).constData(), 0600) == 0 && link("real", target)
                ? target : QString();
        case Entry::socket:
            return bindSocket(target) ? target : QString();
        case Entry::device:
            return ::mknod(encoded.constData(), S_IFCHR | 0600, deviceNumbers) == 0 ? target : QString();
        case Entry::linkToDevice:
            return ::mknod(QFile::encodeName(path("real")).constData(), S_IFCHR | 0600, deviceNumbers) == 0
                    && link("real", target)
                ? target : QString();
        case Entry::linkToDevZero:
            return link("/dev/zero", target) ? target : QString();
        case Entry::underAFile:
            return writeAllTo(path("file"), content) ? path("file/") + name : QString();
        case Entry::inMissingFolder:
            return path("missing/") + name;
        }
        return {};
    }

    QString folder() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString path(const char *name) const { return path(QString::fromLatin1(name)); }
    // Every entry of the folder, hidden ones included.
    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QList<Identity> identities() const
    {
        QList<Identity> result;
        for (const QString &name : entries())
            result.append(identityOf(path(name)));
        return result;
    }

private:
    static bool link(const char *to, const QString &at)
    {
        return ::symlink(to, QFile::encodeName(at).constData()) == 0;
    }

    bool bindSocket(const QString &at)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        m_fds.append(fd);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(at);
        if (size_t(name.size()) >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        return ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }

    QTemporaryDir m_dir;
    QList<int> m_fds;
};
