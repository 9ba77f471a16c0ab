#pragma once

// Small helpers shared by the test programs.

#include "core/SettingsStore.h"

#include <QColor>
#include <QTemporaryDir>

#include <cstdlib>

// Gives every test function settings of its own: renew() points the store at a
// new, empty file in a private folder, so no test sees another's settings or
// the user's.
class FreshSettings
{
public:
    bool renew()
    {
        if (!m_dir.isValid())
            return false;
        SettingsStore::useSharedFile(m_dir.filePath(QStringLiteral("settings-%1.json").arg(++m_count)));
        return true;
    }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

// Colours equal up to antialiasing and rounding.
inline bool colorsNear(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
