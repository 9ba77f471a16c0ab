// The handshake between a second start and the running Pelkan, over a real
// socket: the running side serves from its own thread as it would from its
// own process.

#include "app/SingleInstance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Request = SingleInstance::Request;
Q_DECLARE_METATYPE(SingleInstance::Request)

namespace {

// A raw client, for what Pelkan itself never sends.
QByteArray exchange(const QString &path, const QByteArray &bytes, bool hangUp = true)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    memcpy(address.sun_path, name.constData(), name.size());
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return "no connection";
    }
    ::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL);
    if (hangUp)
        ::shutdown(fd, SHUT_WR);
    QByteArray answer;
    char buffer[64];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof(buffer))) > 0)
        answer.append(buffer, int(got));
    ::close(fd);
    return answer;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        if (m_thread) {
            m_thread->quit();
            m_thread->wait();
            m_thread.reset();
        }
        m_running.reset();
    }

    void noneRunning()
    {
        SingleInstance second(m_dir->path());
        const Outcome<bool> forwarded = second.forward(Request::show);
        QVERIFY(forwarded.isDone());
        QVERIFY(!forwarded.value());
    }

    void requestsReachTheRunningOne_data()
    {
        QTest::addColumn<Request>("request");
        QTest::newRow("show") << Request::show;
        QTest::newRow("capture") << Request::capture;
        QTest::newRow("quit") << Request::quit;
    }
    void requestsReachTheRunningOne()
    {
        QFETCH(Request, request);
        startRunning();
        QSignalSpy requested(m_running.get(), &SingleInstance::requested);
        SingleInstance second(m_dir->path());
        const Outcome<bool> forwarded = second.forward(request);
        QVERIFY(forwarded.isDone());
        QVERIFY(forwarded.value());
        QTRY_COMPARE(requested.count(), 1);
        QCOMPARE(requested.first().first().value<Request>(), request);
    }

    // A Pelkan that was killed leaves its socket; nobody answers on it.
    void staleSocketIsReplaced()
    {
        const QString path = m_dir->filePath(QStringLiteral("pelkan.socket"));
        // As SIGKILL leaves it: the socket file stays, nobody listens.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path, QFile::encodeName(path).constData(), QFile::encodeName(path).size());
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(path));

        SingleInstance next(m_dir->path());
        QVERIFY(next.lock());
        const Outcome<bool> forwarded = next.forward(Request::show);
        QVERIFY(forwarded.isDone() && !forwarded.value());
        QVERIFY(next.listen().isDone());
        next.close();
        QVERIFY(!QFileInfo::exists(path));  // close() removes what it made
    }

    void foreignFileIsLeftAlone()
    {
        QFile other(m_dir->filePath(QStringLiteral("pelkan.socket")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("keep me");
        other.close();
        SingleInstance instance(m_dir->path());
        const Status listening = instance.listen();
        QVERIFY(listening.isFailed());
        QVERIFY(listening.reason().contains(QStringLiteral("pelkan.socket")));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("keep me"));
    }

    void tooLongPathIsAReason()
    {
        const QString deep = m_dir->filePath(QString(120, QLatin1Char('x')));
        SingleInstance instance(deep);
        QVERIFY(instance.forward(Request::show).isFailed());
        QVERIFY(instance.listen().isFailed());
    }

    // Whatever a stranger sends, the running Pelkan answers briefly or drops
    // it, and goes on serving.
    void badInputIsRefused_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("unknown word") << QByteArray("format c:\n") << QByteArray("?\n");
        QTest::newRow("letter case") << QByteArray("QUIT\n") << QByteArray("?\n");
        QTest::newRow("endless line") << QByteArray(4096, 'x') << QByteArray();
        QTest::newRow("no line at all") << QByteArray("quit") << QByteArray();
    }
    void badInputIsRefused()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, answer);
        startRunning();
        QSignalSpy requested(m_running.get(), &SingleInstance::requested);
        QCOMPARE(exchange(m_running->socketPath(), sent), answer);
        SingleInstance second(m_dir->path());
        QVERIFY(second.forward(Request::show).isDone());
        QTRY_COMPARE(requested.count(), 1);
        QCOMPARE(requested.first().first().value<Request>(), Request::show);
    }

private:
    void startRunning()
    {
        m_running = std::make_unique<SingleInstance>(m_dir->path());
        QVERIFY(m_running->listen().isDone());
        m_thread = std::make_unique<QThread>();
        m_running->moveToThread(m_thread.get());
        m_thread->start();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<SingleInstance> m_running;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
