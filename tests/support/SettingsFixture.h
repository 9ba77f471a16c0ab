#pragma once

// A real settings window on the offscreen platform with settings of its own,
// an autostart entry kept in memory that can be told to refuse a change, and
// a record of the hot key recorder's calls to its owner.

#include "core/SettingsStore.h"
#include "settings/SettingsController.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayoutItem>
#include <QStringList>
#include <QTest>
#include <QWidget>

class SettingsFixture
{
public:
    // A window not yet built, on an empty settings file (or one holding json).
    bool prepare(const QByteArray &json = QByteArray())
    {
        if (!m_settings.renew())
            return false;
        if (!json.isEmpty()) {
            QFile file(SettingsStore::shared().filePath());
            if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
                return false;
            file.close();
            SettingsStore::useSharedFile(SettingsStore::shared().filePath()); // read it as at a start
        }
        folderPath = m_settings.folder() + QStringLiteral("/Bilder/Pelkan");
        controller.folder = [this] { return folderPath; };
        controller.loginItemEnabled = [this] { return autostartOn; };
        controller.setLoginItemEnabled = [this](bool on) {
            if (refuseAutostart)
                return false;
            autostartOn = on;
            return true;
        };
        controller.onRecordingStart = [this] { calls << QStringLiteral("start"); };
        controller.onHotKeyChange = [this] { calls << QStringLiteral("change"); };
        return true;
    }

    bool showActive()
    {
        controller.show();
        return QTest::qWaitForWindowActive(controller.window());
    }

    QWidget *window() const { return controller.window(); }
    QGridLayout *grid() const { return qobject_cast<QGridLayout *>(window()->layout()); }

    // The control of a row (0 to 11) of the window.
    template <typename T>
    T *control(int row) const
    {
        QLayoutItem *item = grid()->itemAtPosition(row, 1);
        return item ? qobject_cast<T *>(item->widget()) : nullptr;
    }

    // What the settings file holds now.
    static QJsonObject stored()
    {
        QFile file(SettingsStore::shared().filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private:
    FreshSettings m_settings;

public:
    QString folderPath;
    bool autostartOn = false;
    bool refuseAutostart = false;
    QStringList calls; // "start" and "change", in the order the recorder made them
    SettingsController controller; // last, so that it goes first
};
