/*
 * Turns requests and answers between two Pelkan processes into single lines and back. The table of
 * words serves both encode() and decode(), so a new kind needs a row there to travel at all. A
 * path or a reason follows its word after one space.
 */
#include "app/InstanceRequest.h"

#include <QCoreApplication>
#include <QFile>

namespace {

struct Word {
    InstanceRequest::Kind kind;
    const char *word;
    bool hasPath;
};
constexpr Word words[] = {
    {InstanceRequest::Kind::show, "show", false},       {InstanceRequest::Kind::capture, "capture", false},
    {InstanceRequest::Kind::quit, "quit", false},       {InstanceRequest::Kind::open, "open", true},
    {InstanceRequest::Kind::stream, "stream", true},    {InstanceRequest::Kind::clipboard, "clipboard", false},
};

const Word *wordOf(InstanceRequest::Kind kind)
{
    for (const Word &word : words) {
        if (word.kind == kind)
            return &word;
    }
    return nullptr;
}

// "YQ" decodes to "a", but "a" encodes to "YQ==", so the comparison refuses it.
std::optional<QByteArray> strictBase64(const QByteArray &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // fromBase64 accepts a missing padding; only the canonical form is ours.
    if (!decoded || decoded.decoded.toBase64() != text)
        return std::nullopt;
    return decoded.decoded;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("InstanceRequest", text);
}

} // namespace

QByteArray InstanceRequest::encode() const
{
    const Word *word = wordOf(kind);
    if (!word)
        return {};
    QByteArray line(word->word);
    if (word->hasPath)
        line += ' ' + QFile::encodeName(path).toBase64();
    return line;
}

std::optional<InstanceRequest> InstanceRequest::decode(const QByteArray &line)
{
    // The limit counts the newline, which is already gone here, hence >=. The longest path fits:
    // 4096 bytes make 5464 of base64, 5471 with "stream " in front.
    if (line.size() >= maxLineBytes)
        return std::nullopt;
    const qsizetype space = line.indexOf(' ');
    const QByteArray head = space < 0 ? line : line.left(space);
    for (const Word &word : words) {
        if (head != word.word)
            continue;
        // A word without a path must be the whole line; "quit " with a trailing space is refused.
        if (!word.hasPath)
            return space < 0 ? std::optional(InstanceRequest{word.kind, {}}) : std::nullopt;
        if (space < 0)
            return std::nullopt;
        const std::optional<QByteArray> bytes = strictBase64(line.mid(space + 1));
        if (!bytes || bytes->isEmpty() || bytes->size() > maxPathBytes || !bytes->startsWith('/')
            || bytes->contains('\0'))
            return std::nullopt;
        return InstanceRequest{word.kind, QFile::decodeName(*bytes)};
    }
    return std::nullopt;
}

// At most 1000 UTF-16 units give 3000 bytes of UTF-8 and 4000 of base64, so the line stays within
// 4005 bytes.
QByteArray InstanceRequest::encodeAnswer(const Status &status)
{
    if (!status.isFailed())
        return "ok";
    // A reason is shown to a person: bounded, so the line stays within reach.
    return "fail " + status.reason().left(1000).toUtf8().toBase64();
}

Status InstanceRequest::decodeAnswer(const QByteArray &line)
{
    if (line == "ok")
        return Status::done();
    if (line.startsWith("fail ")) {
        const std::optional<QByteArray> reason = strictBase64(line.mid(5));
        // An empty or malformed reason falls through to the general text, so a failure still has
        // words to show.
        if (reason && !reason->isEmpty())
            return Status::failed(QString::fromUtf8(*reason));
    }
    return Status::failed(tr("Das laufende Pelkan versteht den Auftrag nicht"));
}
