/*
 * Converts a hot key combination between the settings, the text shown to the user, the portal's
 * trigger string and Qt's modifier flags. One table ties each modifier bit to its spellings, and
 * the conversions loop over it, so its row order is also the order of the printed modifiers. Keys
 * themselves are translated by KeyPositions, and a key it cannot translate gives an empty
 * optional.
 */
#include "core/HotKeyCombo.h"

#include "core/KeyPositions.h"
#include "core/Prefs.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

struct ModifierName {
    HotKeyCombo::Modifier bit;
    const char *shown;   // German desktop name
    const char *trigger; // XDG shortcuts syntax
    Qt::KeyboardModifier qt;
};

// In the order Linux desktops print modifiers.
constexpr ModifierName modifierNames[] = {
    {HotKeyCombo::ctrl, "Strg", "CTRL", Qt::ControlModifier},
    {HotKeyCombo::alt, "Alt", "ALT", Qt::AltModifier},
    {HotKeyCombo::shift, "Umschalt", "SHIFT", Qt::ShiftModifier},
    {HotKeyCombo::super, "Super", "LOGO", Qt::MetaModifier},
};

} // namespace

HotKeyCombo HotKeyCombo::fromPrefs()
{
    // The braces fill the fields in declaration order, so reordering them in the struct would swap
    // the two integers unnoticed.
    return {Prefs::keyCode(), Prefs::keyMods(), Prefs::keyLabel()};
}

void HotKeyCombo::store() const
{
    Prefs::setKeyCode(keyCode);
    Prefs::setKeyMods(keyMods);
    Prefs::setKeyLabel(keyLabel);
}

QString HotKeyCombo::text() const
{
    QStringList parts;
    for (const ModifierName &m : modifierNames) {
        if (keyMods & m.bit)
            parts << QString::fromLatin1(m.shown);
    }
    // The label is appended even when empty, which leaves a trailing plus sign after the
    // modifiers.
    parts << keyLabel;
    return parts.join(QLatin1Char('+'));
}

bool HotKeyCombo::hasCommandModifier() const
{
    return (keyMods & (ctrl | alt | super)) != 0;
}

std::optional<int> HotKeyCombo::xkbKeycode() const
{
    return KeyPositions::xkbKeycode(keyCode);
}

std::optional<QString> HotKeyCombo::portalTrigger() const
{
    const QString keysym = KeyPositions::keysymName(keyCode);
    if (keysym.isEmpty())
        return std::nullopt;
    QStringList parts;
    for (const ModifierName &m : modifierNames) {
        if (keyMods & m.bit)
            parts << QString::fromLatin1(m.trigger);
    }
    parts << keysym;
    return parts.join(QLatin1Char('+'));
}

std::optional<HotKeyCombo> HotKeyCombo::fromPortalTrigger(const QString &trigger)
{
    QStringList parts = trigger.split(QLatin1Char('+'));
    // split() returns at least one part even for an empty trigger, so takeLast() has something to
    // take.
    const QString keysym = parts.takeLast();
    const std::optional<int> position = KeyPositions::positionOfKeysymName(keysym);
    if (!position)
        return std::nullopt;
    // Modifiers may come in any order, and a repeated one changes nothing: "SHIFT+CTRL+e" gives
    // 512 | 256 = 768.
    int mods = 0;
    for (const QString &part : std::as_const(parts)) {
        const auto found = std::find_if(std::begin(modifierNames), std::end(modifierNames),
                                        [&](const ModifierName &m) { return part == QLatin1String(m.trigger); });
        // One unknown or differently cased modifier rejects the whole trigger; skipping it would
        // yield a different combination.
        if (found == std::end(modifierNames))
            return std::nullopt;
        mods |= found->bit;
    }
    const QString label = keysym.size() == 1 ? keysym.toUpper() : keysym;
    return HotKeyCombo{*position, mods, label};
}

int HotKeyCombo::modsFromQt(Qt::KeyboardModifiers modifiers)
{
    // Qt flags without a table row, such as the keypad flag, are dropped.
    int mods = 0;
    for (const ModifierName &m : modifierNames) {
        if (modifiers & m.qt)
            mods |= m.bit;
    }
    return mods;
}

Qt::KeyboardModifiers HotKeyCombo::qtModifiers() const
{
    Qt::KeyboardModifiers modifiers;
    for (const ModifierName &m : modifierNames) {
        if (keyMods & m.bit)
            modifiers |= m.qt;
    }
    return modifiers;
}
