#pragma once

#include "core/Prefs.h"

#include <Qt>
#include <QString>

#include <optional>

// One global hot key combination as the settings store it: the key's position
// code (see KeyPositions), the held modifiers as a mask of the bits below, and
// the key's display name. The mask bits are shared with other platforms, which
// name them differently; these are their Linux names.
struct HotKeyCombo {
    enum Modifier : int {
        ctrl = 256,
        shift = 512,
        alt = 2048,
        super = 4096,
    };
    static constexpr int allModifiers = ctrl | shift | alt | super;

    // Ctrl+Shift+E unless given.
    int keyCode = Prefs::defaultKeyCode;
    int keyMods = Prefs::defaultKeyMods;
    QString keyLabel = Prefs::defaultKeyLabel();

    // The combination in the settings, with their defaults.
    static HotKeyCombo fromPrefs();
    // Writes keyCode, keyMods and keyLabel, in that order.
    void store() const;

    // "Strg+Umschalt+E": the modifiers in the fixed order Strg, Alt, Umschalt,
    // Super, whatever order they were pressed in; unknown mask bits are ignored.
    QString text() const;

    // Whether a modifier other than Shift is held: a combination needs one.
    bool hasCommandModifier() const;

    // The xkb keycode (X11 and Wayland) of the key; none for an unknown position.
    std::optional<int> xkbKeycode() const;

    // The trigger in the XDG shortcuts syntax the GlobalShortcuts portal takes,
    // e.g. "CTRL+SHIFT+e"; none when the key has no keysym name.
    std::optional<QString> portalTrigger() const;
    // The combination a trigger of that syntax names; its label is the keysym
    // name upper-cased when it is one character, else the name itself.
    static std::optional<HotKeyCombo> fromPortalTrigger(const QString &trigger);

    // The stored mask of Qt's modifiers; Qt's Meta is the Super key on Linux.
    static int modsFromQt(Qt::KeyboardModifiers modifiers);
    Qt::KeyboardModifiers qtModifiers() const;

    bool operator==(const HotKeyCombo &other) const = default;
};
