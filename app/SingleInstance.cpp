#include "app/SingleInstance.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int answerMs = 5000;
// Reading the largest picture Pelkan opens takes seconds on a slow machine.
constexpr int pictureAnswerMs = 60000;
constexpr int lockMs = 5000;
// A request is one short line; anything longer is not from Pelkan.
constexpr int maxRequestBytes = InstanceRequest::maxLineBytes;
constexpr int serveMs = 2000;

// The address of a socket path, or nothing when the path is too long for one.
std::optional<sockaddr_un> addressOf(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address {};
    if (bytes.size() >= int(sizeof(address.sun_path)))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), bytes.size());
    return address;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Reads one line of at most maxRequestBytes within timeoutMs.
std::optional<QByteArray> readLine(int fd, int timeoutMs)
{
    QByteArray line;
    pollfd waiting {fd, POLLIN, 0};
    QElapsedTimer waited;
    waited.start();
    while (!line.contains('\n')) {
        if (line.size() > maxRequestBytes)
            return std::nullopt;
        const int left = timeoutMs - int(waited.elapsed());
        if (left <= 0 || ::poll(&waiting, 1, left) <= 0)
            return std::nullopt;
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got <= 0)
            return std::nullopt;
        line.append(buffer, int(got));
    }
    return line.left(line.indexOf('\n'));
}

// One asking process on the server side: its line, our answer, then gone.
class Client : public QObject
{
public:
    Client(int fd, QObject *parent, std::function<QByteArray(const QByteArray &)> answer)
        : QObject(parent), m_fd(fd), m_notifier(fd, QSocketNotifier::Read), m_answer(std::move(answer))
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &Client::readSome);
        // A client that never finishes its line is dropped, never waited for.
        QTimer::singleShot(serveMs, this, [this] { finish(); });
    }
    ~Client() override { ::close(m_fd); }

private:
    void readSome()
    {
        char buffer[4096];
        const ssize_t got = ::read(m_fd, buffer, sizeof(buffer));
        if (got <= 0) {
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            finish();
            return;
        }
        m_line.append(buffer, int(got));
        const qsizetype end = m_line.indexOf('\n');
        if (end < 0 ? m_line.size() > maxRequestBytes : end >= maxRequestBytes) {
            finish();
            return;
        }
        if (end < 0)
            return;
        const QByteArray reply = m_answer(m_line.left(end)) + '\n';
        // A short line into an empty socket buffer: written at once.
        [[maybe_unused]] const ssize_t written = ::send(m_fd, reply.constData(), reply.size(), MSG_NOSIGNAL);
        finish();
    }
    void finish()
    {
        m_notifier.setEnabled(false);
        deleteLater();
    }

    int m_fd;
    QSocketNotifier m_notifier;
    std::function<QByteArray(const QByteArray &)> m_answer;
    QByteArray m_line;
};

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_socketPath(folder + QStringLiteral("/pelkan.socket"))
    , m_lock(folder + QStringLiteral("/pelkan.lock"))
{
}

SingleInstance::~SingleInstance()
{
    close();
}

QString SingleInstance::runtimeFolder()
{
    // Qt checks that $XDG_RUNTIME_DIR belongs to the user with mode 0700, and
    // makes a private one under the temporary folder when it is unset.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

bool SingleInstance::lock()
{
    return m_lock.tryLock(lockMs);
}

void SingleInstance::unlock()
{
    if (m_lock.isLocked())
        m_lock.unlock();
}

int SingleInstance::answerTimeoutMs(InstanceRequest::Kind kind)
{
    switch (kind) {
    case InstanceRequest::Kind::open:
    case InstanceRequest::Kind::stream:
    case InstanceRequest::Kind::clipboard:
        return pictureAnswerMs;
    default:
        return answerMs;
    }
}

Outcome<bool> SingleInstance::forward(const InstanceRequest &request)
{
    const auto address = addressOf(m_socketPath);
    if (!address)
        return Outcome<bool>::failed(tr("Der Pfad %1 ist zu lang für eine Verbindung").arg(m_socketPath));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Outcome<bool>::failed(systemError());
    // Nothing there, or a socket nobody listens on (its Pelkan died): none runs.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0) {
        ::close(fd);
        return Outcome<bool>::done(false);
    }
    const QByteArray line = request.encode() + '\n';
    const bool sent = ::send(fd, line.constData(), line.size(), MSG_NOSIGNAL) == line.size();
    const std::optional<QByteArray> answer = sent ? readLine(fd, answerTimeoutMs(request.kind)) : std::nullopt;
    ::close(fd);
    if (!answer)
        return Outcome<bool>::failed(tr("Ein laufendes Pelkan antwortet nicht"));
    const Status status = InstanceRequest::decodeAnswer(*answer);
    if (status.isFailed())
        return Outcome<bool>::failed(status.reason());
    return Outcome<bool>::done(true);
}

Status SingleInstance::listen()
{
    const auto address = addressOf(m_socketPath);
    if (!address)
        return Status::failed(tr("Der Pfad %1 ist zu lang für eine Verbindung").arg(m_socketPath));
    // Nobody answered there (the caller asked first, under the lock), so a
    // socket still there is left from a Pelkan that died. Anything else at
    // the path is not ours to remove.
    struct stat status {};
    const QByteArray path = QFile::encodeName(m_socketPath);
    if (::lstat(path.constData(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode))
            return Status::failed(tr("%1 ist keine Verbindung von Pelkan").arg(m_socketPath));
        ::unlink(path.constData());
    }
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0)
        return Status::failed(systemError());
    const mode_t previousMask = ::umask(0077);
    const bool bound = ::bind(m_listener, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) == 0;
    ::umask(previousMask);
    if (!bound || ::listen(m_listener, 8) != 0) {
        const QString reason = tr("Pelkan kann %1 nicht anlegen: %2").arg(m_socketPath, systemError());
        ::close(m_listener);
        m_listener = -1;
        return Status::failed(reason);
    }
    if (::lstat(path.constData(), &status) == 0)
        m_socketInode = status.st_ino;
    m_notifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptClients);
    return Status::done();
}

void SingleInstance::close()
{
    if (m_listener < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_listener);
    m_listener = -1;
    // Only the socket this instance made: never one a successor made since.
    struct stat status {};
    const QByteArray path = QFile::encodeName(m_socketPath);
    if (::lstat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_ino == m_socketInode)
        ::unlink(path.constData());
}

void SingleInstance::acceptClients()
{
    for (;;) {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            return;
        serve(client);
    }
}

void SingleInstance::serve(int client)
{
    new Client(client, this, [this](const QByteArray &line) -> QByteArray {
        const std::optional<InstanceRequest> request = InstanceRequest::decode(line);
        if (!request)
            return "?";
        return InstanceRequest::encodeAnswer(onRequest ? onRequest(*request) : Status::done());
    });
}
