#pragma once

#include "core/Prefs.h"

#include <QString>

// A global hot key as stored: a keyboard position in the stored encoding
// (14 = E), the stored modifier mask and the label of the key on the user's
// layout for display.
struct HotKeyCombo {
    int keyCode = Prefs::defaultKeyCode;
    int keyMods = Prefs::defaultKeyMods;
    QString keyLabel = Prefs::defaultKeyLabel();

    static HotKeyCombo fromPrefs() { return {Prefs::keyCode(), Prefs::keyMods(), Prefs::keyLabel()}; }

    // "Strg+Umschalt+E"
    QString text() const { return Prefs::hotKeyText(keyMods, keyLabel); }

    bool operator==(const HotKeyCombo &) const = default;
};
