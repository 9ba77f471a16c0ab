// The handshake between a second start and the running Pelkan, over a real
// socket: the running side serves from its own thread as it would from its
// own process.

#include "app/SingleInstance.h"

#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Kind = InstanceRequest::Kind;
// Lets a request travel through QVariant, which addColumn and QFETCH use. The macro has to stand
// outside any namespace and before the first such use.
Q_DECLARE_METATYPE(InstanceRequest)

namespace {

// The running side's handler, called on its own thread: what it was asked,
// and the answer it gives.
class Recorder
{
public:
    // Recording and choosing the answer happen under one lock, because the test's thread reads the
    // list and changes the answer while this runs on the serving thread.
    Status handle(const InstanceRequest &request)
    {
        QMutexLocker locker(&m_mutex);
        m_requests << request;
        return m_answer;
    }
    // Returns a copy made under the lock, so the caller can compare it after the lock is released.
    QList<InstanceRequest> requests()
    {
        QMutexLocker locker(&m_mutex);
        return m_requests;
    }
    void reset()
    {
        QMutexLocker locker(&m_mutex);
        m_requests.clear();
        m_answer = Status::done();
    }
    // Holds for every later request until reset(), so it has to be called before the request it is
    // meant for.
    void answerWith(const Status &answer)
    {
        QMutexLocker locker(&m_mutex);
        m_answer = answer;
    }

private:
    // Guards both the list and the answer.
    QMutex m_mutex;
    QList<InstanceRequest> m_requests;
    Status m_answer = Status::done();
};

const InstanceRequest showRequest{Kind::show, {}};

// A raw client, for what Pelkan itself never sends.
QByteArray exchange(const QString &path, const QByteArray &bytes, bool hangUp = true)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed, so the path copied in below without its terminator is still followed by a zero byte.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    memcpy(address.sun_path, name.constData(), name.size());
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        // A text of its own, so that a failed connection is not mistaken for a server that closed
        // without answering, which gives an empty result.
        return "no connection";
    }
    ::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL);
    // Closes only the sending half: the server sees the end of the input, while its answer can
    // still be read below.
    if (hangUp)
        ::shutdown(fd, SHUT_WR);
    QByteArray answer;
    char buffer[64];
    // Reads until the server closes the connection (0) or an error occurs (-1), so an answer
    // longer than the buffer is put together from several pieces.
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
    // Runs before each test function and each data row, so no socket or lock file is carried over
    // from one to the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        // The order matters. The event loop must have ended before the instance it serves is
        // destroyed, and a QThread must not be destroyed while it still runs. The recorder comes
        // last, because the handler uses it for as long as requests can arrive.
        if (m_thread) {
            m_thread->quit();
            m_thread->wait();
            m_thread.reset();
        }
        m_running.reset();
        m_recorder.reset();
    }

    void noneRunning()
    {
        SingleInstance second(m_dir->path());
        // Three results are told apart: failed, done with true when a running instance took the
        // request, and done with false when there is nobody to take it. The last is the normal
        // first start and not an error.
        const Outcome<bool> forwarded = second.forward(showRequest);
        QVERIFY(forwarded.isDone());
        QVERIFY(!forwarded.value());
    }

    // Every request arrives as it was sent, paths byte for byte whatever
    // they hold.
    void requestsReachTheRunningOne_data()
    {
        QTest::addColumn<InstanceRequest>("request");
        QTest::newRow("show") << showRequest;
        QTest::newRow("capture") << InstanceRequest{Kind::capture, {}};
        QTest::newRow("quit") << InstanceRequest{Kind::quit, {}};
        QTest::newRow("clipboard") << InstanceRequest{Kind::clipboard, {}};
        QTest::newRow("picture") << InstanceRequest{Kind::open, QStringLiteral("/home/a/Bilder/Mein Bild (1).png")};
        QTest::newRow("dashed picture") << InstanceRequest{Kind::open, QStringLiteral("/tmp/-reverse")};
        // The newline must not end the request early, nor may the rest be read as a request to
        // quit.
        QTest::newRow("name with a newline and a word")
            << InstanceRequest{Kind::open, QStringLiteral("/tmp/a\nquit")};
        QTest::newRow("umlauts") << InstanceRequest{Kind::open, QStringLiteral("/tmp/Größe über.png")};
        // The slash and maxPathBytes - 1 letters make exactly maxPathBytes, the longest path that
        // is still accepted. The malformed requests below include one byte more.
        QTest::newRow("longest path") << InstanceRequest{Kind::open, u'/' + QString(InstanceRequest::maxPathBytes - 1, u'x')};
        QTest::newRow("stream") << InstanceRequest{Kind::stream, QStringLiteral("/run/user/1000/pelkan/pelkan-X.png")};
    }
    void requestsReachTheRunningOne()
    {
        QFETCH(InstanceRequest, request);
        startRunning();
        SingleInstance second(m_dir->path());
        const Outcome<bool> forwarded = second.forward(request);
        // The reason is read only from a failed outcome; the message is built even when the check
        // passes.
        QVERIFY2(forwarded.isDone(), qPrintable(forwarded.isFailed() ? forwarded.reason() : QString()));
        QVERIFY(forwarded.value());
        // No waiting is needed: forward() returns with the handler's answer, so the request has
        // been recorded by then.
        QCOMPARE(m_recorder.requests(), QList<InstanceRequest>{request});
    }

    // A refusal travels back with its reason, so the asking process can say it.
    void refusalReachesTheAsker()
    {
        startRunning();
        // The thread is already running here, so the answer is changed under the recorder's lock.
        m_recorder.answerWith(Status::failed(QStringLiteral("Bild nicht lesbar")));
        SingleInstance second(m_dir->path());
        const Outcome<bool> forwarded = second.forward({Kind::open, QStringLiteral("/tmp/kaputt.png")});
        QVERIFY(forwarded.isFailed());
        QCOMPARE(forwarded.reason(), QStringLiteral("Bild nicht lesbar"));
    }

    // What Pelkan never sends is never taken, whatever it resembles.
    void malformedRequestsAreNotDecoded_data()
    {
        QTest::addColumn<QByteArray>("line");
        // Properly encoded, so that the missing leading slash is the only reason left to refuse
        // it.
        const QByteArray relative = QByteArray("bild.png").toBase64();
        QTest::newRow("open without a path") << QByteArray("open");
        QTest::newRow("open with an empty path") << QByteArray("open ");
        QTest::newRow("relative path") << "open " + relative;
        QTest::newRow("path not in base64") << QByteArray("open /tmp/a.png");
        QTest::newRow("base64 without padding") << QByteArray("open L3RtcC9hLnBuZw");
        QTest::newRow("two spaces") << "open  " + QByteArray("/tmp/a.png").toBase64();
        // The length is given because the constructor would otherwise stop at the NUL: five bytes
        // of "/tmp/", then a, NUL and b make 8.
        QTest::newRow("path with a NUL") << "open " + QByteArray("/tmp/a\0b", 8).toBase64();
        // The slash comes on top of maxPathBytes letters, which is one byte over the limit.
        QTest::newRow("path too long") << "open " + ('/' + QByteArray(InstanceRequest::maxPathBytes, 'x')).toBase64();
        QTest::newRow("word with an argument") << "quit " + QByteArray("/tmp").toBase64();
        QTest::newRow("clipboard with an argument") << QByteArray("clipboard x");
        QTest::newRow("unknown word with a path") << "delete " + QByteArray("/home").toBase64();
        QTest::newRow("trailing carriage return") << QByteArray("show\r");
    }
    void malformedRequestsAreNotDecoded()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!InstanceRequest::decode(line));
    }

    void answersRoundTrip()
    {
        QCOMPARE(InstanceRequest::encodeAnswer(Status::done()), QByteArray("ok"));
        // The reason holds a newline followed by the very word for success. It has to come back
        // whole and still count as a refusal.
        const Status refused = InstanceRequest::decodeAnswer(
            InstanceRequest::encodeAnswer(Status::failed(QStringLiteral("Kein Bild in der Zwischenablage\nok"))));
        QVERIFY(refused.isFailed());
        QCOMPARE(refused.reason(), QStringLiteral("Kein Bild in der Zwischenablage\nok"));
        // Only the exact word counts as success: other letter case or a trailing space is a
        // failure. The question mark is what the running side answers to a request it does not
        // understand.
        for (const char *stranger : {"?", "", "fail", "fail !", "OK", "ok "})
            QVERIFY2(InstanceRequest::decodeAnswer(stranger).isFailed(), stranger);
    }

    // A Pelkan that was killed leaves its socket; nobody answers on it.
    void staleSocketIsReplaced()
    {
        // The name must match the one SingleInstance uses inside its folder, or the test would
        // prepare a file that nobody looks at.
        const QString path = m_dir->filePath(QStringLiteral("pelkan.socket"));
        // As SIGKILL leaves it: the socket file stays, nobody listens.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path, QFile::encodeName(path).constData(), QFile::encodeName(path).size());
        // bind() creates the socket file and closing the descriptor does not remove it. As
        // listen() was never called, a connection to it is refused.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(path));

        SingleInstance next(m_dir->path());
        QVERIFY(next.lock());
        // A leftover socket counts as nobody running, so this start goes on to become the running
        // one instead of reporting an error.
        const Outcome<bool> forwarded = next.forward(showRequest);
        QVERIFY(forwarded.isDone() && !forwarded.value());
        // An address whose file exists cannot be bound again, so success here means the leftover
        // was cleared away first.
        QVERIFY(next.listen().isDone());
        next.close();
        QVERIFY(!QFileInfo::exists(path));  // close() removes what it made
    }

    void foreignFileIsLeftAlone()
    {
        // An ordinary file in the socket's place. Unlike a leftover socket it must not be deleted
        // to make room, so listen() fails and the contents stay.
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
        // 120 letters alone exceed the 108 bytes Linux has for a socket path, whatever the
        // temporary folder adds. Both sides must report a failure; forward() may not pass this off
        // as nobody running.
        const QString deep = m_dir->filePath(QString(120, QLatin1Char('x')));
        SingleInstance instance(deep);
        QVERIFY(instance.forward(showRequest).isFailed());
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
        // No newline ever comes, so the connection has to be dropped by length. The empty answer
        // means closed without a word.
        QTest::newRow("endless line") << QByteArray(4096, 'x') << QByteArray();
        // Here the line does end, but only ten bytes past the limit, so it is dropped rather than
        // answered with a question mark.
        QTest::newRow("line beyond the bound") << QByteArray(InstanceRequest::maxLineBytes + 10, 'x') + '\n'
                                               << QByteArray();
        QTest::newRow("malformed picture request") << QByteArray("open /etc/passwd\n") << QByteArray("?\n");
        // A valid word, but the client hangs up before the newline. A request cut short must not
        // be carried out.
        QTest::newRow("no line at all") << QByteArray("quit") << QByteArray();
    }
    void badInputIsRefused()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, answer);
        startRunning();
        QCOMPARE(exchange(m_running->socketPath(), sent), answer);
        SingleInstance second(m_dir->path());
        QVERIFY(second.forward(showRequest).isDone());
        // isDone() alone would also hold if nobody were listening; the recorded request proves
        // that it arrived. That it is the only one proves that the bad input never reached the
        // handler.
        QCOMPARE(m_recorder.requests(), QList<InstanceRequest>{showRequest});
    }

private:
    // Listening starts on the test's thread, before the move: the result can be checked here, and
    // the socket exists when this returns, so a client can connect even before the new event loop
    // turns. The handler is set first, so no request can find it missing. The move has to be made
    // from the thread that owns the object.
    void startRunning()
    {
        m_running = std::make_unique<SingleInstance>(m_dir->path());
        m_running->onRequest = [this](const InstanceRequest &request) { return m_recorder.handle(request); };
        QVERIFY(m_running->listen().isDone());
        m_thread = std::make_unique<QThread>();
        m_running->moveToThread(m_thread.get());
        m_thread->start();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<SingleInstance> m_running;
    // The handler reaches it through the captured this pointer and from the other thread, so it is
    // a member that outlasts each running instance.
    Recorder m_recorder;
};

// Sockets and event loops need a core application, but no window system.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
