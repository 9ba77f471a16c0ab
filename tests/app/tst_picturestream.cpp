// A picture read from a pipe as `pelkan -` reads standard input, with writers
// of every kind on the other end: whole, slow, garbage, too large, stuck,
// silent, endless.

#include "app/PictureStream.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Plays a scripted writer against PictureStream::receive() and checks that the picture arrives
// unchanged or that reading ends with the expected reason. A test lists its pieces, and a Writer
// opens a pipe and sends them from a thread of its own while the test's thread receives them into
// a new target file. After the last piece the writer closes the pipe, holds it open in silence or
// sends zeros without end. The tests of bad writers lower the limits, so that even a stuck one is
// refused soon.
struct Piece {
    QByteArray bytes;
    int pauseMs = 0;  // before the piece
};

// What the writer does after its pieces.
enum class Then { close, hold, endless };

// Colours change from pixel to pixel, so the picture compresses less well than a plain one and
// leaves bytes to split into pieces. Pixel (40, 20), for example, gets red 280 % 256 = 24, green
// 260 % 256 = 4 and blue 800 % 256 = 32.
QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    return image;
}

// PNG stores its numbers with the high byte first, so 13 becomes 00 00 00 0d. All four bytes are
// overwritten, which is why they need no initial value.
QByteArray be32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The start of a PNG whose header states width × height (CRC not checked
// this early).
QByteArray pngHead(quint32 width, quint32 height)
{
    // Signature 8, length 4, type 4, width and height 8, five more header bytes and the CRC 4: 33
    // bytes in all. The five bytes need their length stated, since as a C string they would end at
    // the first zero.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(width) + be32(height)
        + QByteArray("\x08\x02\x00\x00\x00", 5) + be32(0);
}

// The writing end of a pipe, worked by a thread of its own.
class Writer
{
public:
    // The thread starts in the body because it uses m_stop, which is declared after m_thread and
    // would not exist yet in the initialiser list. If the pipe cannot be made, no thread starts
    // and both ends stay -1.
    Writer(QList<Piece> pieces, Then then)
    {
        if (::pipe2(m_fds, O_CLOEXEC) != 0)
            return;
        m_thread = std::thread([this, pieces = std::move(pieces), then] { write(pieces, then); });
    }
    // The order matters. The flag ends the waiting loop, and closing the reading end frees a
    // thread blocked on a full pipe. Only after the join is m_fds[1] looked at, because until then
    // the thread may still write to it or close it.
    ~Writer()
    {
        m_stop = true;
        ::close(m_fds[0]);  // an endless writer now fails with EPIPE
        if (m_thread.joinable())
            m_thread.join();
        if (m_fds[1] >= 0)
            ::close(m_fds[1]);
    }
    // Only lent out: the Writer closes this end itself in its destructor.
    int readEnd() const { return m_fds[0]; }

private:
    void write(const QList<Piece> &pieces, Then then)
    {
        for (const Piece &piece : pieces) {
            if (piece.pauseMs)
                QThread::msleep(piece.pauseMs);
            if (!writeAll(piece.bytes))
                return;
        }
        if (then == Then::endless) {
            const QByteArray zeros(64 * 1024, '\0');
            // Ends when the destructor sets the flag or when a write fails. The thread then
            // reaches the waiting loop below, which also stops at the flag.
            while (!m_stop && writeAll(zeros)) {
            }
        }
        if (then == Then::close) {
            ::close(m_fds[1]);
            // Tells the destructor that this end is closed already. Closing the same number twice
            // could hit a descriptor opened elsewhere in the meantime.
            m_fds[1] = -1;
            return;
        }
        while (!m_stop)
            QThread::msleep(10);
    }
    bool writeAll(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            // write() may take fewer bytes than offered, so the rest is offered again from where
            // it stopped. It blocks while the pipe is full, which holds the writer to the reader's
            // pace.
            const ssize_t written = ::write(m_fds[1], bytes.constData() + done, size_t(bytes.size() - done));
            if (written <= 0)
                return false;
            done += written;
        }
        return true;
    }

    int m_fds[2] = {-1, -1};
    std::thread m_thread;
    // Atomic because the test's thread sets it while the writer's thread reads it.
    std::atomic<bool> m_stop = false;
};

} // namespace

// Qt Test keeps column values in QVariant, which needs these types declared, and the macro has to
// stand outside any named or unnamed namespace.
Q_DECLARE_METATYPE(QList<Piece>)
Q_DECLARE_METATYPE(Then)

class TestPictureStream : public QObject
{
    Q_OBJECT

private slots:
    // Left alone, SIGPIPE would end the whole test process. When it is ignored, the write fails
    // instead and writeAll() returns false.
    void initTestCase()
    {
        // The tests close the reading end under endless writers.
        std::signal(SIGPIPE, SIG_IGN);
        QVERIFY(m_dir.isValid());
    }

    void picturesArriveWhole_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("pauseMs");
        const QByteArray png = encodedImage(pattern(300, 200), "png");
        QTest::newRow("PNG at once") << png << 1 << 0;
        // At most 12 pauses of 60 ms, 720 ms in all, while each one stays far below the stall
        // limit of 2000 ms.
        QTest::newRow("PNG written slowly") << png << 12 << 60;
        QTest::newRow("PNG byte by byte at first") << png << 40 << 5;
        QTest::newRow("JPEG") << encodedImage(pattern(320, 240), "jpeg") << 3 << 20;
        QTest::newRow("BMP") << encodedImage(pattern(64, 48), "bmp") << 1 << 0;
        QTest::newRow("one pixel") << encodedImage(pattern(1, 1), "png") << 1 << 0;
    }
    void picturesArriveWhole()
    {
        QFETCH(QByteArray, picture);
        QFETCH(int, pieces);
        QFETCH(int, pauseMs);
        QList<Piece> script;
        // Rounded up, so that there are never more pieces than asked for. 100 bytes in 12 pieces
        // give a step of 111 / 12 = 9: eleven pieces of 9 bytes and a last one of 1.
        const qsizetype step = (picture.size() + pieces - 1) / pieces;
        for (qsizetype at = 0; at < picture.size(); at += step)
            script << Piece{picture.mid(at, step), pauseMs};
        Writer writer(script, Then::close);
        const QString target = newTarget();
        PictureStream::Limits limits;
        limits.stallMs = 2000;
        const Status received = PictureStream::receive(writer.readEnd(), target, limits);
        QVERIFY2(received.isDone(), qPrintable(received.isFailed() ? received.reason() : QString()));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), picture);
    }

    // Every bad writer ends the reading with its reason, and no file is left.
    void badWritersAreRefused_data()
    {
        QTest::addColumn<QList<Piece>>("pieces");
        QTest::addColumn<Then>("then");
        QTest::addColumn<QString>("reason");
        const QByteArray png = encodedImage(pattern(300, 200), "png");
        // The pipe stays open here, so the refusal has to come from the bytes themselves and not
        // from the end of input.
        QTest::newRow("garbage") << QList<Piece>{{QByteArray(5000, 'g')}} << Then::hold << QStringLiteral("kein Bild");
        QTest::newRow("a script") << QList<Piece>{{"#!/bin/sh\nrm -rf ~\n"}} << Then::close << QStringLiteral("kein Bild");
        QTest::newRow("short garbage, closed") << QList<Piece>{{"abc"}} << Then::close << QStringLiteral("kein Bild");
        QTest::newRow("SVG") << QList<Piece>{{"<svg xmlns='http://www.w3.org/2000/svg'/>"}} << Then::close
                             << QStringLiteral("kein Bild");
        QTest::newRow("beyond the pixel budget, then stuck")
            << QList<Piece>{{pngHead(20000, 20000)}} << Then::hold << QStringLiteral("mehr Pixel");
        QTest::newRow("wider than any export") << QList<Piece>{{pngHead(0x7fffffff, 1)}} << Then::hold
                                               << QStringLiteral("mehr Pixel");
        QTest::newRow("zero width") << QList<Piece>{{pngHead(0, 10)}} << Then::hold << QStringLiteral("kein Bild");
        QTest::newRow("half a picture, then stuck") << QList<Piece>{{png.left(png.size() / 2)}} << Then::hold
                                                    << QStringLiteral("stockt");
        QTest::newRow("silent writer") << QList<Piece>{} << Then::hold << QStringLiteral("nichts an");
        QTest::newRow("empty") << QList<Piece>{} << Then::close << QStringLiteral("leer");
        QTest::newRow("endless") << QList<Piece>{{pngHead(1000, 1000)}} << Then::endless << QStringLiteral("grösser");
        // Eleven pauses of 100 ms each stay below the stall limit of 400 ms, but together they
        // make 1100 ms and pass the total limit of 800 ms.
        QTest::newRow("a trickle that never ends")
            << QList<Piece>{{pngHead(100, 100)}, {"x", 100}, {"x", 100}, {"x", 100}, {"x", 100}, {"x", 100},
                            {"x", 100}, {"x", 100}, {"x", 100}, {"x", 100}, {"x", 100}, {"x", 100}}
            << Then::hold << QStringLiteral("endet nicht");
    }
    void badWritersAreRefused()
    {
        QFETCH(QList<Piece>, pieces);
        QFETCH(Then, then);
        QFETCH(QString, reason);
        Writer writer(pieces, then);
        const QString target = newTarget();
        PictureStream::Limits limits;
        // The endless writer gets there with 64 blocks of 64 KiB.
        limits.maxBytes = 4 * 1024 * 1024;
        limits.firstByteMs = 400;
        limits.stallMs = 400;
        limits.totalMs = 800;
        const Status received = PictureStream::receive(writer.readEnd(), target, limits);
        QVERIFY(received.isFailed());
        QVERIFY2(received.reason().contains(reason), qPrintable(received.reason()));
        // newTarget() has already created the file, so its absence shows that it was removed and
        // not merely never written.
        QVERIFY(!QFile::exists(target));
    }

    // A header the loader refuses ends the reading at once, not when the
    // writer gives up or a time limit runs out.
    void budgetRefusesBeforeAnyTimeLimit()
    {
        Writer writer({{pngHead(100000, 100000)}}, Then::hold);
        PictureStream::Limits limits;
        limits.stallMs = 20000;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(PictureStream::receive(writer.readEnd(), newTarget(), limits).isFailed());
        // Half the stall limit: a reader that waited for the stall would need 20 seconds, while a
        // slow machine still has ample time to refuse the header.
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    }

private:
    // Returns a new name on each call and leaves an empty file there, so receive() finds its
    // target already in place.
    QString newTarget()
    {
        const QString path = m_dir.filePath(QStringLiteral("stream-%1.png").arg(++m_count));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }

    QTemporaryDir m_dir;
    int m_count = 0;
};

// No application object is created, so receiving has to work without an event loop.
QTEST_APPLESS_MAIN(TestPictureStream)
#include "tst_picturestream.moc"
