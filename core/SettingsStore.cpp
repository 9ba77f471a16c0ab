#include "core/SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <memory>

namespace {

constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

std::unique_ptr<SettingsStore> &sharedSlot()
{
    static std::unique_ptr<SettingsStore> slot;
    return slot;
}

// Fixed to "Pelkan" rather than derived from the application name, so a tool or
// test that links the core without naming itself still finds the user's settings.
QString defaultSharedPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Pelkan/settings.json");
}

// Like mkpath, but every folder it has to create is private: the settings may
// name folders and habits the user does not want other accounts to see.
bool makePrivatePath(const QString &dirPath)
{
    const QString absolute = QDir::cleanPath(QFileInfo(dirPath).absoluteFilePath());
    if (QFileInfo(absolute).isDir())
        return true;

    QStringList missing;
    QString current = absolute;
    while (!QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    QDir root;
    for (const QString &dir : std::as_const(missing)) {
        // Someone else may create it between the check and here; that is fine.
        if (!root.mkdir(dir, ownerOnlyDir) && !QFileInfo(dir).isDir())
            return false;
    }
    return QFileInfo(absolute).isDir();
}

} // namespace

SettingsStore::SettingsStore(const QString &filePath)
    : m_path(filePath)
{
    load();
}

void SettingsStore::load()
{
    m_values = QJsonObject();
    m_fileUnreadable = false;

    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // We cannot see what is in it, so it must not be overwritten either.
        m_fileUnreadable = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    // A file with nothing in it holds no settings worth keeping aside.
    if (bytes.trimmed().isEmpty())
        return;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        m_fileUnreadable = true;
        return;
    }
    m_values = document.object();
}

QJsonValue SettingsStore::value(const QString &key) const
{
    return m_values.value(key);
}

bool SettingsStore::setValue(const QString &key, const QJsonValue &value)
{
    m_values.insert(key, value);
    return write();
}

void SettingsStore::keepUnreadableFileAside()
{
    if (!QFile::exists(m_path)) {
        m_fileUnreadable = false;
        return;
    }
    const QString base = m_path + QStringLiteral(".broken-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int n = 1; QFile::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    // rename() refuses an existing target, so a file appearing in between is not lost.
    if (QFile::rename(m_path, target))
        m_fileUnreadable = false;
}

bool SettingsStore::write()
{
    if (m_fileUnreadable) {
        keepUnreadableFileAside();
        if (m_fileUnreadable)
            return false; // replacing it now would destroy the user's old settings
    }
    if (!makePrivatePath(QFileInfo(m_path).path()))
        return false;

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Narrow the permissions before any byte is written, so the content is
    // never readable by others, not even in the temporary file.
    if (!file.setPermissions(ownerOnlyFile)) {
        file.cancelWriting();
        return false;
    }
    const QByteArray bytes = QJsonDocument(m_values).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

SettingsStore &SettingsStore::shared()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<SettingsStore>(defaultSharedPath());
    return *slot;
}

void SettingsStore::useSharedFile(const QString &filePath)
{
    sharedSlot() = std::make_unique<SettingsStore>(filePath);
}
