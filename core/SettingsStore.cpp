#include "core/SettingsStore.h"

#include "core/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QDebug>
#include <QStandardPaths>
#include <QStringList>

#include <memory>

namespace {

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

    // Anything but a regular file (or a link to one) is neither read nor,
    // later, replaced: the defaults apply.
    if (!SafeFile::writableTarget(m_path).isDone())
        return;
    const Outcome<QByteArray> read = SafeFile::read(m_path, maxFileBytes);
    if (read.isCancelled())
        return;
    if (read.isFailed()) {
        // We cannot see what is in it, so it must not be overwritten either.
        m_fileUnreadable = true;
        return;
    }
    // A file with nothing in it holds no settings worth keeping aside.
    if (read.value().trimmed().isEmpty())
        return;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(read.value(), &error);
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

Status SettingsStore::setValue(const QString &key, const QJsonValue &value)
{
    m_values.insert(key, value);
    const Status written = write();
    // Until the settings window can show it, standard error is the one place
    // where the user can learn why a setting will not survive a restart.
    if (written.isFailed())
        qWarning().noquote() << QStringLiteral("Einstellungen nicht gespeichert: %1").arg(written.reason());
    return written;
}

// The broken file is the regular file itself, also when the settings path is
// a link to it: the link keeps pointing at the name the new file takes.
Status SettingsStore::keepUnreadableFileAside(const QString &file)
{
    if (!QFile::exists(file))
        return Status::done();
    const QString base = file + QStringLiteral(".broken-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int n = 1; QFile::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    // rename() refuses an existing target, so a file appearing in between is not lost.
    if (QFile::rename(file, target))
        return Status::done();
    return Status::failed(QStringLiteral("%1 ist unlesbar und lässt sich nicht beiseitelegen.").arg(file));
}

Status SettingsStore::write()
{
    const QString folder = QFileInfo(m_path).path();
    if (!makePrivatePath(folder))
        return Status::failed(QStringLiteral("Der Ordner %1 lässt sich nicht anlegen.").arg(folder));
    const Outcome<QString> target = SafeFile::writableTarget(m_path);
    if (!target.isDone())
        return Status::failed(target.reason());
    if (m_fileUnreadable) {
        // Replacing it now would destroy the user's old settings.
        const Status aside = keepUnreadableFileAside(target.value());
        if (!aside.isDone())
            return aside;
        m_fileUnreadable = false;
    }
    const QByteArray bytes = QJsonDocument(m_values).toJson(QJsonDocument::Indented);
    return SafeFile::write(target.value(), bytes, SafeFile::ownerOnly);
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
