#include "core/Prefs.h"

#include "core/SettingsStore.h"

#include <QJsonValue>
#include <QStringList>

#include <cmath>
#include <limits>

namespace Prefs {

namespace {

// A settings file may have been edited by hand, so every read checks the JSON
// type and falls back to the default rather than guessing ("4" is not 4).

QJsonValue stored(const char *key)
{
    return SettingsStore::shared().value(QLatin1String(key));
}

int readInt(const char *key, int fallback)
{
    const QJsonValue v = stored(key);
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    if (d != std::trunc(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(d);
}

double readDouble(const char *key, double fallback)
{
    const QJsonValue v = stored(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

bool readBool(const char *key, bool fallback)
{
    const QJsonValue v = stored(key);
    if (v.isBool())
        return v.toBool();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d == 0.0)
            return false;
        if (d == 1.0)
            return true;
    }
    return fallback;
}

QString readString(const char *key, const QString &fallback)
{
    const QJsonValue v = stored(key);
    return v.isString() ? v.toString() : fallback;
}

// The outcome of a write is not examined: a failed write still holds for this
// run, and there is no one to tell at the point of a setting change.
void store(const char *key, const QJsonValue &value)
{
    SettingsStore::shared().setValue(QLatin1String(key), value);
}

} // namespace

QString defaultDeleteText()
{
    return QStringLiteral("Löschen");
}

QString defaultKeyLabel()
{
    return QStringLiteral("E");
}

int deleteColor() { return readInt("deleteColor", defaultDeleteColor); }
void setDeleteColor(int value) { store("deleteColor", value); }

int changeColor() { return readInt("changeColor", defaultChangeColor); }
void setChangeColor(int value) { store("changeColor", value); }

int eraseColor() { return readInt("eraseColor", defaultEraseColor); }
void setEraseColor(int value) { store("eraseColor", value); }

double lineWidth() { return readDouble("lineWidth", defaultLineWidth); }
void setLineWidth(double value) { store("lineWidth", value); }

bool legend() { return readBool("legend", defaultLegend); }
void setLegend(bool value) { store("legend", value); }

QString deleteText() { return readString("deleteText", defaultDeleteText()); }
void setDeleteText(const QString &value) { store("deleteText", value); }

int keyCode() { return readInt("keyCode", defaultKeyCode); }
void setKeyCode(int value) { store("keyCode", value); }

int keyMods() { return readInt("keyMods", defaultKeyMods); }
void setKeyMods(int value) { store("keyMods", value); }

QString keyLabel() { return readString("keyLabel", defaultKeyLabel()); }
void setKeyLabel(const QString &value) { store("keyLabel", value); }

bool saveFile() { return readBool("saveFile", defaultSaveFile); }
void setSaveFile(bool value) { store("saveFile", value); }

bool autoPaste() { return readBool("autoPaste", defaultAutoPaste); }
void setAutoPaste(bool value) { store("autoPaste", value); }

int pasteTarget() { return readInt("pasteTarget", defaultPasteTarget); }
void setPasteTarget(int value) { store("pasteTarget", value); }

QString hotKeyText()
{
    return hotKeyText(keyMods(), keyLabel());
}

QString hotKeyText(int mods, const QString &label)
{
    // The order Linux desktops print modifiers in, not the order they were pressed.
    static const struct {
        int bit;
        const char *name;
    } names[] = {
        {modCommand, "Strg"},
        {modOption, "Alt"},
        {modShift, "Umschalt"},
        {modControl, "Super"},
    };
    QStringList parts;
    for (const auto &m : names) {
        if (mods & m.bit)
            parts << QString::fromLatin1(m.name);
    }
    parts << label;
    return parts.join(QLatin1Char('+'));
}

} // namespace Prefs
