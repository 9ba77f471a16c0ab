/*
 * Copies a descriptor into an existing file piece by piece and judges the beginning of the data on
 * the way, so that input which is no picture ends early. receive() opens the target and leaves the
 * work to Reading, whose run() repeats waiting, reading and take() until the input ends or a step
 * fails. The byte count, the collected head and the last verdict carry over from one piece to the
 * next, and ended() makes a last judgement if none was final. A failure after the target was
 * opened removes it.
 */
#include "app/PictureStream.h"

#include "core/ImageLoader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PictureStream", text);
}

// Every header of the screen formats fits in this; beyond it the decoder
// decides when the stream has ended.
constexpr qsizetype headLimit = 1024 * 1024;

// Rounds up, so a limit below one second is not reported as 0: 1500 ms gives 2499 / 1000 = 2,
// while 10000 ms stays 10.
QString seconds(int ms)
{
    return QString::number((ms + 999) / 1000);
}

// Writes the whole buffer, or fails with the system's reason.
Status writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Status::failed(QString::fromLocal8Bit(std::strerror(errno)));
        }
        // write() may take less than it was given; the rest goes into the next round.
        data += written;
        size -= written;
    }
    return Status::done();
}

class Reading
{
public:
    Reading(int source, int target, const PictureStream::Limits &limits)
        : m_source(source), m_target(target), m_limits(limits)
    {
        // The total time runs from construction, so waiting for the first byte counts towards it.
        m_total.start();
    }

    Status run()
    {
        char buffer[64 * 1024];
        for (;;) {
            // Waiting comes before each read, because read() on a blocking descriptor would wait
            // without any limit.
            const Status ready = waitForData();
            if (!ready.isDone())
                return ready;
            const ssize_t got = ::read(m_source, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return Status::failed(tr("Die Eingabe lässt sich nicht lesen: %1")
                                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
            }
            if (got == 0)
                return ended();
            const Status taken = take(buffer, got);
            if (!taken.isDone())
                return taken;
        }
    }

private:
    // Waits for the next bytes within whichever limit ends first.
    Status waitForData()
    {
        const int totalLeft = int(m_limits.totalMs - m_total.elapsed());
        const int pauseLimit = m_bytes == 0 ? m_limits.firstByteMs : m_limits.stallMs;
        // Never negative, since poll() takes a negative timeout as waiting forever. With 300000 ms
        // in total and 295000 gone, the 5000 left win over a stall limit of 10000.
        const int timeout = std::max(0, std::min(totalLeft, pauseLimit));
        pollfd waiting {m_source, POLLIN, 0};
        int polled;
        do
            polled = ::poll(&waiting, 1, timeout);
        while (polled < 0 && errno == EINTR);
        // poll() also reports a closed or broken input this way; the read that follows tells which
        // it is.
        if (polled > 0)
            return Status::done();
        if (polled < 0)
            return Status::failed(QString::fromLocal8Bit(std::strerror(errno)));
        // Nothing came in time. The limit that was shorter names the reason, and the total wins a
        // tie.
        if (totalLeft <= pauseLimit)
            return Status::failed(tr("Die Eingabe endet nicht innerhalb von %1 s").arg(seconds(m_limits.totalMs)));
        if (m_bytes == 0)
            return Status::failed(tr("Innerhalb von %1 s kam nichts an").arg(seconds(m_limits.firstByteMs)));
        return Status::failed(tr("Die Eingabe stockt seit %1 s, ohne zu enden").arg(seconds(m_limits.stallMs)));
    }

    Status take(const char *data, ssize_t size)
    {
        // Counted before writing, so the piece that crosses the limit never reaches the file.
        // Exactly maxBytes is still accepted.
        m_bytes += size;
        if (m_bytes > m_limits.maxBytes)
            return Status::failed(tr("Die Eingabe ist grösser als %1 MB").arg(m_limits.maxBytes / (1024 * 1024)));
        // Once the verdict is final or the head is full, bytes are only copied, which keeps memory
        // bounded however long the stream is.
        if (m_verdict == ImageLoader::HeadVerdict::undecided && m_head.size() < headLimit) {
            m_head.append(data, std::min<qsizetype>(size, headLimit - m_head.size()));
            const Status judged = judge();
            if (!judged.isDone())
                return judged;
        }
        return writeAll(m_target, data, size);
    }

    // Asks again each time the head has doubled: a decoder that needs more
    // than the head holds is not asked a thousand times.
    Status judge(bool whole = false)
    {
        // The first judgement needs 16 bytes. After one at 700 KiB the next would be due at 1400
        // KiB, which the head never reaches; a full head is therefore judged regardless.
        if (!whole && m_head.size() < m_nextJudgement && m_head.size() < headLimit)
            return Status::done();
        m_nextJudgement = m_head.size() * 2;
        m_verdict = ImageLoader::judgeHead(m_head, whole);
        switch (m_verdict) {
        case ImageLoader::HeadVerdict::notAPicture:
            return Status::failed(tr("Die Eingabe ist kein Bild (PNG, JPEG, WebP, BMP, GIF oder TIFF)"));
        case ImageLoader::HeadVerdict::tooLarge:
            return Status::failed(tr("Das Bild hat mehr Pixel, als Pelkan öffnet"));
        // An undecided verdict is no failure: the copying goes on.
        default:
            return Status::done();
        }
    }

    Status ended()
    {
        if (m_bytes == 0)
            return Status::failed(tr("Die Eingabe ist leer"));
        // Passing true skips the size threshold; a stream of 10 bytes would otherwise end without
        // having been judged.
        if (m_verdict == ImageLoader::HeadVerdict::undecided) {
            // A short stream: judge what came, however little.
            const Status judged = judge(true);
            if (!judged.isDone())
                return judged;
        }
        return Status::done();
    }

    int m_source;
    int m_target;
    PictureStream::Limits m_limits;
    QElapsedTimer m_total;
    qint64 m_bytes = 0;
    QByteArray m_head;
    qsizetype m_nextJudgement = 16;
    ImageLoader::HeadVerdict m_verdict = ImageLoader::HeadVerdict::undecided;
};

} // namespace

Status PictureStream::receive(int fd, const QString &targetFile, const Limits &limits)
{
    if (::isatty(fd))
        return Status::failed(tr("Die Eingabe kommt vom Terminal; »pelkan -« liest ein Bild aus einer Pipe"));
    // Without O_CREAT a missing file is an error, and O_NOFOLLOW refuses a link in its place. Old
    // content is cut off.
    const int target = ::open(QFile::encodeName(targetFile).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (target < 0)
        return Status::failed(tr("Datei %1: %2").arg(targetFile, QString::fromLocal8Bit(std::strerror(errno))));
    Status result = Reading(fd, target, limits).run();
    // A write error may surface only on closing. It counts only if the reading succeeded, so that
    // an earlier reason is not overwritten.
    if (::close(target) != 0 && result.isDone())
        result = Status::failed(tr("Datei %1: %2").arg(targetFile, QString::fromLocal8Bit(std::strerror(errno))));
    if (!result.isDone())
        QFile::remove(targetFile);
    return result;
}
