#pragma once

#include "core/Outcome.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The per-user settings file: one flat JSON object of key → value, kept in
// memory and written through atomically (SafeFile, mode 0600) on every change.
// JSON keeps integers, doubles, booleans and strings apart, so typed reads can
// tell a stored 4 from a stored "4" or 2.5.
//
// Only a regular file is read or replaced, also through a symbolic link (a
// settings file kept with other dotfiles in a repository): the link stays and
// its target is replaced. Anything else at the path (a device, a FIFO, a
// socket, a folder, a dangling link) is left alone: the defaults apply, and
// every write fails with a German message on standard error.
//
// A file that cannot be parsed, or is larger than maxFileBytes, reads as
// empty; before the first write replaces it, it is moved aside to
// "<name>.broken-<timestamp>" so the user's old settings are never destroyed
// silently.
class SettingsStore
{
public:
    // Far more than any settings file needs, little enough to hold in memory.
    static constexpr qint64 maxFileBytes = 1 << 20;

    explicit SettingsStore(const QString &filePath);

    QString filePath() const { return m_path; }

    // The stored value, or an undefined QJsonValue when the key is absent.
    QJsonValue value(const QString &key) const;
    // Stores the value and writes the file; failed, with the reason also on
    // standard error, when the file could not be written (the value is still
    // seen by later reads in this process).
    Status setValue(const QString &key, const QJsonValue &value);

    // The application's store in ~/.config/Pelkan/settings.json, opened on first use.
    static SettingsStore &shared();
    // Points shared() at another file (tests, or a caller that knows better).
    static void useSharedFile(const QString &filePath);

private:
    void load();
    Status write();
    Status keepUnreadableFileAside(const QString &file);

    QString m_path;
    QJsonObject m_values;
    bool m_fileUnreadable = false;  // a regular file that could not be read or parsed
};
