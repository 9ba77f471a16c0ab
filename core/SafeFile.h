#pragma once

#include "core/Outcome.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Reading and writing the files Pelkan owns (settings, pictures, the autostart
// entry) so that nothing else is touched on the way: only regular files are
// read or replaced, a symbolic link is followed only to a regular file, reads
// never block and never take more than asked, and every write is atomic (a
// reader sees the old file or the new one, never half of it).
namespace SafeFile {

// Settings and the like: only the user may read them.
inline constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Pictures: readable by others as far as the user's umask allows, like a
// picture saved by any other program (0644 under the usual umask 022, 0600
// under 077).
inline constexpr QFileDevice::Permissions readableByAll =
    ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// The file the path names once links are followed, when it is a regular file
// or does not exist yet in a folder that exists; failed with a German reason
// when something else is there (a device, a FIFO, a socket, a folder, a
// dangling link) or the folder is missing.
Outcome<QString> writableTarget(const QString &path);

// Replaces (or creates) the file atomically with the bytes; the permissions,
// narrowed by the umask for group and others, apply before the first byte is
// written. A link to a regular file has its target replaced and stays a link.
// Failed with a German reason; nothing at the path has changed then.
Status write(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions = ownerOnly);

// The whole file when it is a regular file (links followed) of at most
// maxBytes; cancelled when nothing exists at the path; failed otherwise. A
// device, FIFO or socket is never opened, so reading cannot block or start
// anything.
Outcome<QByteArray> read(const QString &path, qint64 maxBytes);

} // namespace SafeFile
