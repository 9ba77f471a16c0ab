#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace {

constexpr int connectMs = 1000;
constexpr int answerMs = 5000;
constexpr int lockMs = 5000;
// A request is one short word; anything longer is not from Pelkan.
constexpr qint64 maxRequestBytes = 32;
constexpr int serveMs = 2000;

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_socketPath(folder + QStringLiteral("/pelkan.socket"))
    , m_lock(folder + QStringLiteral("/pelkan.lock"))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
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

QByteArray SingleInstance::wordFor(Request request)
{
    switch (request) {
    case Request::show:
        return "show";
    case Request::capture:
        return "capture";
    case Request::quit:
        return "quit";
    }
    return {};
}

std::optional<SingleInstance::Request> SingleInstance::requestFor(const QByteArray &word)
{
    for (Request request : {Request::show, Request::capture, Request::quit}) {
        if (word == wordFor(request))
            return request;
    }
    return std::nullopt;
}

Outcome<bool> SingleInstance::forward(Request request)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(connectMs))
        return Outcome<bool>::done(false);
    socket.write(wordFor(request) + '\n');
    if (!socket.waitForBytesWritten(answerMs))
        return Outcome<bool>::failed(tr("Ein laufendes Pelkan nimmt keine Aufträge an"));
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(answerMs))
            return Outcome<bool>::failed(tr("Ein laufendes Pelkan antwortet nicht"));
    }
    const QByteArray answer = socket.readLine(maxRequestBytes).trimmed();
    if (answer != "ok")
        return Outcome<bool>::failed(tr("Das laufende Pelkan versteht den Auftrag nicht"));
    return Outcome<bool>::done(true);
}

Status SingleInstance::listen()
{
    // Nobody answered on the socket (the caller asked first, under the lock),
    // so a file still there is left from a Pelkan that died.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server.listen(m_socketPath))
        return Status::failed(tr("Pelkan kann %1 nicht anlegen: %2").arg(m_socketPath, m_server.errorString()));
    return Status::done();
}

void SingleInstance::close()
{
    if (m_server.isListening())
        m_server.close();
}

void SingleInstance::serve(QLocalSocket *socket)
{
    socket->setParent(this);
    // A client that never finishes its line is dropped, never waited for.
    QTimer::singleShot(serveMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > maxRequestBytes)
                socket->abort();
            return;
        }
        const std::optional<Request> request = requestFor(socket->readLine(maxRequestBytes).trimmed());
        socket->write(request ? "ok\n" : "?\n");
        socket->flush();
        socket->disconnectFromServer();
        if (request)
            emit requested(*request);
    });
}
