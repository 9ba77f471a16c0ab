#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The per-user settings file: one flat JSON object of key → value, kept in
// memory and written through atomically (QSaveFile, mode 0600) on every change.
// JSON keeps integers, doubles, booleans and strings apart, so typed reads can
// tell a stored 4 from a stored "4" or 2.5.
//
// A file that cannot be parsed reads as empty; before the first write replaces
// it, it is moved aside to "<name>.broken-<timestamp>" so the user's old
// settings are never destroyed silently.
class SettingsStore
{
public:
    explicit SettingsStore(const QString &filePath);

    QString filePath() const { return m_path; }

    // The stored value, or an undefined QJsonValue when the key is absent.
    QJsonValue value(const QString &key) const;
    // Stores the value and writes the file; false when the file could not be written
    // (the value is still seen by later reads in this process).
    bool setValue(const QString &key, const QJsonValue &value);

    // The application's store in ~/.config/Pelkan/settings.json, opened on first use.
    static SettingsStore &shared();
    // Points shared() at another file (tests, or a caller that knows better).
    static void useSharedFile(const QString &filePath);

private:
    void load();
    bool write();
    void keepUnreadableFileAside();

    QString m_path;
    QJsonObject m_values;
    bool m_fileUnreadable = false;
};
