#pragma once

#include "core/Outcome.h"

#include <QString>

// A picture that arrives on a pipe (`grim - | pelkan -`), copied into a
// private file as it comes, so that the running Pelkan can open it like any
// other. The writer is a program Pelkan does not know: it may be slow, send
// something that is no picture, send more than any picture needs, or never
// close its end. Each of these ends the reading with a reason, within bounded
// time and memory, and the file is then removed.
class PictureStream
{
public:
    struct Limits {
        qint64 maxBytes = qint64(256) * 1024 * 1024;
        // Until the first byte: the writer may wait for the user to choose a
        // region first (`grim -g "$(slurp)" -`).
        int firstByteMs = 120000;
        // Once bytes flow, a pause this long means the writer is stuck.
        int stallMs = 10000;
        int totalMs = 300000;
    };

    // Reads fd to its end into targetFile (which exists and is private).
    static Status receive(int fd, const QString &targetFile, const Limits &limits);
    static Status receive(int fd, const QString &targetFile) { return receive(fd, targetFile, Limits()); }
};
