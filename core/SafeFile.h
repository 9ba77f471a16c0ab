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

inline constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions readableByAll =
    ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// The file the path names once links are followed, when it is a regular file
// or does not exist yet (in a folder that exists); failed with a German reason
// when something else is there (a device, a FIFO, a socket, a folder, a
// dangling link).
Outcome<QString> writableTarget(const QString &path);

// Replaces (or creates) the file atomically with the bytes; the permissions
// apply before the first byte is written. A link to a regular file has its
// target replaced and stays a link.
Status write(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions = ownerOnly);

// The whole file when it is a regular file (links followed) of at most
// maxBytes; cancelled when nothing exists at the path; failed otherwise.
Outcome<QByteArray> read(const QString &path, qint64 maxBytes);

} // namespace SafeFile
