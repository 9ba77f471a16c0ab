#pragma once

#include "core/Outcome.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What a later start of Pelkan asks of the running one, and the answer, as
// one line each way. A path travels as base64 of its bytes: it is data, so
// no name (with spaces, newlines or a leading dash) can change what the line
// means, and the line stays short enough to be bounded.
struct InstanceRequest {
    enum class Kind {
        show,       // a second plain start
        capture,
        quit,
        open,       // a picture file of the user's: opened, never changed
        stream,     // a private file written from a pipe: opened and removed
        clipboard,  // the picture on the clipboard
    };

    Kind kind = Kind::show;
    QString path;  // absolute; open and stream only

    // Longest line either side sends or takes, newline included.
    static constexpr int maxLineBytes = 8192;
    // Longest path a request carries, in bytes (Linux's PATH_MAX).
    static constexpr int maxPathBytes = 4096;

    // The line without its newline.
    QByteArray encode() const;
    // None for anything Pelkan does not send: an unknown word, a path that is
    // missing, empty, relative, too long, not strict base64 or holds a NUL.
    static std::optional<InstanceRequest> decode(const QByteArray &line);

    static QByteArray encodeAnswer(const Status &status);
    // Failed with a reason for an answer that is not one of ours.
    static Status decodeAnswer(const QByteArray &line);

    bool operator==(const InstanceRequest &other) const = default;
};
