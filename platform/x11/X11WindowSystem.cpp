#include "platform/x11/X11WindowSystem.h"

#include "platform/x11/X11Session.h"

#include <QCoreApplication>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr xcb_keysym_t keysymV = 0x0076;          // XK_v
constexpr xcb_keysym_t keysymControlL = 0xffe3;   // XK_Control_L
constexpr xcb_keycode_t evdevOffset = 8;
constexpr xcb_keycode_t positionV = 47 + evdevOffset;      // the V key of a US keyboard
constexpr xcb_keycode_t positionControl = 29 + evdevOffset;

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

QString unavailable()
{
    return QCoreApplication::translate("X11WindowSystem", "Keine Verbindung zum X-Server");
}

// The key that types the symbol in the current layout; the key at the
// position of a US keyboard when the layout has no such symbol (a Cyrillic
// layout still pastes with Ctrl and the key where V is on other layouts).
xcb_keycode_t keycodeFor(xcb_connection_t *c, xcb_keysym_t symbol, xcb_keycode_t fallback)
{
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c);
    if (!symbols)
        return fallback;
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, symbol);
    const xcb_keycode_t code = codes && codes[0] != XCB_NO_SYMBOL ? codes[0] : fallback;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

// Keys held down now that change what a key means: Shift, Control, Alt,
// Super, AltGr. Lock keys are left alone: pressing them again would toggle.
QList<xcb_keycode_t> heldModifiers(xcb_connection_t *c)
{
    QList<xcb_keycode_t> held;
    Reply<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!keymap || !mapping)
        return held;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // Rows: Shift, Lock, Control, Mod1 (Alt), Mod2 (Num Lock), Mod3, Mod4 (Super), Mod5 (AltGr).
    for (int row : {0, 2, 3, 5, 6, 7}) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[row * perModifier + i];
            if (code != 0 && (keymap->keys[code / 8] & (1 << (code % 8))) && !held.contains(code))
                held.append(code);
        }
    }
    return held;
}

void fakeKey(xcb_connection_t *c, xcb_keycode_t code, bool press)
{
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

} // namespace

bool X11WindowSystem::canPostInput() const
{
    xcb_connection_t *c = X11Session::connection();
    if (!c)
        return false;
    const xcb_query_extension_reply_t *test = xcb_get_extension_data(c, &xcb_test_id);
    return test && test->present;
}

std::optional<WindowSystem::WindowId> X11WindowSystem::frontWindow() const
{
    return X11Session::windowProperty(X11Session::defaultRoot(), "_NET_ACTIVE_WINDOW");
}

std::optional<WindowSystem::WindowId> X11WindowSystem::findWindow(const QStringList &classNames) const
{
    for (xcb_window_t window : X11Session::windowListProperty(X11Session::defaultRoot(), "_NET_CLIENT_LIST")) {
        for (const QByteArray &name : X11Session::windowClass(window))
            if (classNames.contains(QString::fromUtf8(name), Qt::CaseInsensitive))
                return window;
    }
    return std::nullopt;
}

Status X11WindowSystem::activate(WindowId window)
{
    xcb_connection_t *c = X11Session::connection();
    if (!c)
        return Status::failed(unavailable());
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window);
    message.type = X11Session::atom("_NET_ACTIVE_WINDOW");
    // Source 2: a pager acting for the user, which window managers obey
    // without their focus-stealing prevention.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = XCB_NONE;
    const xcb_window_t root = X11Session::defaultRoot();
    xcb_send_event(c, false, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);
    return Status::done();
}

Status X11WindowSystem::postPaste()
{
    xcb_connection_t *c = X11Session::connection();
    if (!c)
        return Status::failed(unavailable());
    if (!canPostInput())
        return Status::failed(
            QCoreApplication::translate("X11WindowSystem", "Der X-Server bietet keine künstlichen Tastendrücke (XTEST)"));
    const xcb_keycode_t control = keycodeFor(c, keysymControlL, positionControl);
    const xcb_keycode_t v = keycodeFor(c, keysymV, positionV);
    // A key the user still holds (Shift of the hot key, say) would turn
    // Ctrl+V into something else: lifted for the paste, pressed again after.
    const QList<xcb_keycode_t> held = heldModifiers(c);
    for (xcb_keycode_t code : held)
        fakeKey(c, code, false);
    fakeKey(c, control, true);
    fakeKey(c, v, true);
    fakeKey(c, v, false);
    fakeKey(c, control, false);
    for (xcb_keycode_t code : held)
        fakeKey(c, code, true);
    xcb_flush(c);
    return Status::done();
}
