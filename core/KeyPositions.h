#pragma once

#include <QList>
#include <QString>

#include <optional>

// Where a key sits on the keyboard, independent of the layout.
//
// The stored hot key names its key by a position code that means the same on
// every platform Pelkan runs on (14 is the key labelled E on a US keyboard).
// On Linux a position is an evdev key code; X11 and Wayland both number keys
// as xkb keycodes, which are the evdev code + 8.
//
// This is the one table between the two. It lives in core rather than beside
// the X11 code because the hot key recorder in settings/ needs the way back
// (a pressed key's scan code to a position) and must not reach platform/.
//
// Keys that PC keyboards have and the shared position codes do not (Print,
// Scroll Lock, Pause, media keys) get positions of their own:
// linuxOnlyBase + their evdev code.
namespace KeyPositions {

struct Entry {
    int position;       // the stored code
    int evdev;          // Linux input event code (KEY_…)
    const char *keysym; // xkb keysym name in the default US keymap; empty when it has none
};

inline constexpr int linuxOnlyBase = 1000;
inline constexpr int xkbOffset = 8;           // xkb keycode = evdev code + 8
inline constexpr int firstXkbKeycode = 8;     // X keycodes run from 8 to 255
inline constexpr int lastXkbKeycode = 255;

// Every key that has a shared position code, in position order.
const QList<Entry> &table();

std::optional<int> xkbKeycode(int position);
std::optional<int> positionOfXkbKeycode(int xkbKeycode);

// The xkb keysym name of the key on a US layout ("e", "Return", "F1").
QString keysymName(int position);
std::optional<int> positionOfKeysymName(const QString &name);

} // namespace KeyPositions
