/*
 * Works out which modifier bits carry Alt, Super and Num Lock by joining two server tables. The
 * modifier mapping lists the keycodes behind each modifier, and the keyboard mapping tells which
 * keysyms those keycodes produce; a bit is assigned when a keycode under it yields a known symbol.
 * The resulting masks then translate stored combinations into X states and filter the state of
 * incoming events.
 */
#include "platform/x11/X11ModifierMasks.h"

#include "core/HotKeyCombo.h"

#include <cstdlib>
#include <memory>

namespace {

constexpr xcb_keysym_t numLockSym = 0xff7f;
constexpr xcb_keysym_t metaLSym = 0xffe7;
constexpr xcb_keysym_t altLSym = 0xffe9;
constexpr xcb_keysym_t altRSym = 0xffea;
constexpr xcb_keysym_t superLSym = 0xffeb;
constexpr xcb_keysym_t superRSym = 0xffec;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The first keysyms of every keycode; empty when the server does not answer.
struct Keymap {
    Reply<xcb_get_keyboard_mapping_reply_t> reply{nullptr, &std::free};
    xcb_keycode_t first = 0;

    bool hasSym(xcb_keycode_t keycode, xcb_keysym_t sym) const
    {
        // Keycodes below the first mapped one would give a negative offset into the table.
        if (!reply || keycode < first)
            return false;
        const int perCode = reply->keysyms_per_keycode;
        const int count = xcb_get_keyboard_mapping_keysyms_length(reply.get());
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply.get());
        // The table is a flat list with perCode entries per key: with first 8 and 7 symbols per
        // key, keycode 77 starts at (77 - 8) * 7 = 483.
        const int offset = (keycode - first) * perCode;
        for (int i = 0; i < perCode && offset + i < count; ++i) {
            if (syms[offset + i] == sym)
                return true;
        }
        return false;
    }
};

Keymap readKeymap(xcb_connection_t *connection)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    Keymap keymap;
    keymap.first = setup->min_keycode;
    // The last argument is a count with both ends included: keycodes 8 to 255 make 248.
    const auto cookie = xcb_get_keyboard_mapping(connection, setup->min_keycode,
                                                 setup->max_keycode - setup->min_keycode + 1);
    keymap.reply.reset(xcb_get_keyboard_mapping_reply(connection, cookie, nullptr));
    return keymap;
}

} // namespace

X11ModifierMasks X11ModifierMasks::read(xcb_connection_t *connection)
{
    X11ModifierMasks masks;
    const Keymap keymap = readKeymap(connection);
    Reply<xcb_get_modifier_mapping_reply_t> modmap(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr), &std::free);
    // Without both tables nothing can be matched, so the defaults of the struct stand.
    if (!keymap.reply || !modmap)
        return masks;

    const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(modmap.get());
    const int perModifier = modmap->keycodes_per_modifier;
    // Shift, Lock and Control (0 to 2) are fixed by the protocol; Mod1 to Mod5 are not.
    for (int modifier = 3; modifier < 8; ++modifier) {
        // The row number is also the bit number: row 3 (Mod1) gives 0x08, row 6 (Mod4) gives 0x40.
        const uint16_t bit = uint16_t(1u << modifier);
        for (int i = 0; i < perModifier; ++i) {
            // Each modifier owns a row of perModifier slots; with 4 per row, Mod4 occupies slots
            // 24 to 27. Unused slots hold 0.
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            if (keycode == 0)
                continue;
            if (keymap.hasSym(keycode, numLockSym))
                masks.numLock = bit;
            // Assignment, not OR: a symbol found under several modifiers leaves only the highest
            // one. A modifier without any match keeps its default.
            if (keymap.hasSym(keycode, altLSym) || keymap.hasSym(keycode, altRSym) || keymap.hasSym(keycode, metaLSym))
                masks.alt = bit;
            if (keymap.hasSym(keycode, superLSym) || keymap.hasSym(keycode, superRSym))
                masks.super = bit;
        }
    }
    return masks;
}

uint16_t X11ModifierMasks::stateOf(int keyMods) const
{
    uint16_t state = 0;
    if (keyMods & HotKeyCombo::ctrl)
        state |= XCB_MOD_MASK_CONTROL;
    if (keyMods & HotKeyCombo::shift)
        state |= XCB_MOD_MASK_SHIFT;
    if (keyMods & HotKeyCombo::alt)
        state |= alt;
    if (keyMods & HotKeyCombo::super)
        state |= super;
    return state;
}

uint16_t X11ModifierMasks::significant() const
{
    return XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | alt | super;
}
