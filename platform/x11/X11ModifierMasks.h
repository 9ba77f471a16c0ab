#pragma once

#include <cstdint>

#include <xcb/xcb.h>

// Which X modifier bits the server gives Alt, Super and Num Lock. They depend
// on the keymap (Mod1, Mod4 and Mod2 on almost every desktop), so they are read
// from the server rather than assumed.
struct X11ModifierMasks {
    uint16_t alt = XCB_MOD_MASK_1;
    uint16_t super = XCB_MOD_MASK_4;
    uint16_t numLock = XCB_MOD_MASK_2;

    static X11ModifierMasks read(xcb_connection_t *connection);

    // The X modifier state of a stored mask (HotKeyCombo's bits).
    uint16_t stateOf(int keyMods) const;
    // The bits that tell combinations apart; lock states and buttons are not among them.
    uint16_t significant() const;
};
