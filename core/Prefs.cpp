/*
 * Maps each setting to a typed getter and setter over the shared settings store. One constexpr
 * table pairs every key with its fallback; a getter passes its entry to the read overload for that
 * type, which fetches the JSON value and checks it, and a setter passes the same entry to write.
 * No value is kept here, so a getter called after a setter asks the store again.
 */
#include "core/Prefs.h"

#include "core/HotKeyCombo.h"
#include "core/SettingsStore.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace Prefs {

namespace {

// T selects the read overload, so a setting of a new type needs an overload of its own with its
// own type check.
template <typename T>
struct Setting {
    const char *key;
    T fallback;
};

// Every setting of Prefs: its key in the store, and what an absent value or
// one of the wrong JSON type reads as. A settings file may have been edited by
// hand, so every read checks the type rather than guessing ("4" is not 4).
constexpr struct {
    Setting<int> deleteColor{"deleteColor", defaultDeleteColor};
    Setting<int> changeColor{"changeColor", defaultChangeColor};
    Setting<int> eraseColor{"eraseColor", defaultEraseColor};
    Setting<double> lineWidth{"lineWidth", defaultLineWidth};
    Setting<bool> legend{"legend", defaultLegend};
    // Text fallbacks are plain UTF-8 literals because the table is constexpr; they become QString
    // only when read.
    Setting<const char *> deleteText{"deleteText", "Löschen"};
    Setting<int> keyCode{"keyCode", defaultKeyCode};
    Setting<int> keyMods{"keyMods", defaultKeyMods};
    Setting<const char *> keyLabel{"keyLabel", "E"};
    Setting<bool> saveFile{"saveFile", defaultSaveFile};
    Setting<bool> autoPaste{"autoPaste", defaultAutoPaste};
    Setting<int> pasteTarget{"pasteTarget", defaultPasteTarget};
} table;

template <typename T>
QJsonValue stored(const Setting<T> &setting)
{
    return SettingsStore::shared().value(QLatin1String(setting.key));
}

int read(const Setting<int> &setting)
{
    const QJsonValue v = stored(setting);
    if (!v.isDouble())
        return setting.fallback;
    const double d = v.toDouble();
    if (d != std::trunc(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return setting.fallback;
    return static_cast<int>(d);
}

// Any JSON number is returned as stored, with no range applied.
double read(const Setting<double> &setting)
{
    const QJsonValue v = stored(setting);
    return v.isDouble() ? v.toDouble() : setting.fallback;
}

bool read(const Setting<bool> &setting)
{
    const QJsonValue v = stored(setting);
    if (v.isBool())
        return v.toBool();
    // A switch written as the number 0 or 1 is accepted as well; 2 or 0.5 falls through to the
    // fallback.
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d == 0.0)
            return false;
        if (d == 1.0)
            return true;
    }
    return setting.fallback;
}

// An empty string is still a string and is returned as such; the fallback does not replace it.
QString read(const Setting<const char *> &setting)
{
    const QJsonValue v = stored(setting);
    return v.isString() ? v.toString() : QString::fromUtf8(setting.fallback);
}

// The outcome of a write is not examined: a failed write still holds for this
// run, and the store itself tells the user why it failed.
template <typename T>
void write(const Setting<T> &setting, const QJsonValue &value)
{
    SettingsStore::shared().setValue(QLatin1String(setting.key), value);
}

} // namespace

// Taken from the table, so the default shown and the one read for an absent key cannot drift
// apart.
QString defaultDeleteText() { return QString::fromUtf8(table.deleteText.fallback); }
QString defaultKeyLabel() { return QString::fromUtf8(table.keyLabel.fallback); }

int deleteColor() { return read(table.deleteColor); }
void setDeleteColor(int value) { write(table.deleteColor, value); }

int changeColor() { return read(table.changeColor); }
void setChangeColor(int value) { write(table.changeColor, value); }

int eraseColor() { return read(table.eraseColor); }
void setEraseColor(int value) { write(table.eraseColor, value); }

double lineWidth() { return read(table.lineWidth); }
void setLineWidth(double value) { write(table.lineWidth, value); }

bool legend() { return read(table.legend); }
void setLegend(bool value) { write(table.legend, value); }

QString deleteText() { return read(table.deleteText); }
void setDeleteText(const QString &value) { write(table.deleteText, value); }

// Code, modifiers and label of the hot key are three independent entries. No setter updates the
// others, so changing the key means calling all three.
int keyCode() { return read(table.keyCode); }
void setKeyCode(int value) { write(table.keyCode, value); }

int keyMods() { return read(table.keyMods); }
void setKeyMods(int value) { write(table.keyMods, value); }

QString keyLabel() { return read(table.keyLabel); }
void setKeyLabel(const QString &value) { write(table.keyLabel, value); }

bool saveFile() { return read(table.saveFile); }
void setSaveFile(bool value) { write(table.saveFile, value); }

bool autoPaste() { return read(table.autoPaste); }
void setAutoPaste(bool value) { write(table.autoPaste, value); }

int pasteTarget() { return read(table.pasteTarget); }
void setPasteTarget(int value) { write(table.pasteTarget, value); }

QString hotKeyText()
{
    return HotKeyCombo::fromPrefs().text();
}

} // namespace Prefs
