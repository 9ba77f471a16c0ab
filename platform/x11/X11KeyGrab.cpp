/*
 * Takes a key grab as one all-or-nothing unit. take() builds the object, sends a checked request
 * for each root window and lock variant, then reads the answers and records each granted part in
 * m_held. When any part is refused, the local object goes out of scope and its destructor releases
 * what m_held lists, so a partial grab undoes itself through the same path as a normal release.
 */
#include "platform/x11/X11KeyGrab.h"

#include <cstdlib>

namespace {

constexpr uint8_t badAccess = 10;

QList<xcb_window_t> rootsOf(xcb_connection_t *connection)
{
    QList<xcb_window_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it))
        roots << it.data->root;
    return roots;
}

} // namespace

X11KeyGrab::X11KeyGrab(xcb_connection_t *connection, xcb_keycode_t keycode)
    : m_connection(connection)
    , m_keycode(keycode)
    , m_roots(rootsOf(connection))
{
}

std::unique_ptr<X11KeyGrab> X11KeyGrab::take(xcb_connection_t *connection, xcb_keycode_t keycode, uint16_t state,
                                             uint16_t numLockMask, Refusal *why)
{
    std::unique_ptr<X11KeyGrab> grab(new X11KeyGrab(connection, keycode));
    // With state 0x04 (Control) and a Num Lock mask of 0x10 the variants are 0x04, 0x06, 0x14 and
    // 0x16.
    const uint16_t variants[] = {state, uint16_t(state | XCB_MOD_MASK_LOCK), uint16_t(state | numLockMask),
                                 uint16_t(state | XCB_MOD_MASK_LOCK | numLockMask)};

    // All requests go out before the first answer is awaited: one round trip.
    QList<std::pair<Part, xcb_void_cookie_t>> requests;
    for (xcb_window_t root : std::as_const(grab->m_roots)) {
        for (uint16_t variant : variants) {
            const auto cookie = xcb_grab_key_checked(connection, 1, root, variant, keycode, XCB_GRAB_MODE_ASYNC,
                                                     XCB_GRAB_MODE_ASYNC);
            requests.append({Part{root, variant}, cookie});
        }
    }

    *why = Refusal::none;
    for (const auto &[part, cookie] : std::as_const(requests)) {
        xcb_generic_error_t *error = xcb_request_check(connection, cookie);
        if (!error) {
            grab->m_held << part;
            continue;
        }
        // Once taken, the reason stays taken; an earlier failed can still be raised to taken by a
        // later answer.
        if (*why != Refusal::taken)
            *why = error->error_code == badAccess ? Refusal::taken : Refusal::failed;
        std::free(error);
    }
    if (*why == Refusal::none)
        return grab;
    return nullptr; // the destructor gives back the parts that were granted
}

X11KeyGrab::~X11KeyGrab()
{
    ungrab(m_held);
}

void X11KeyGrab::ungrab(const QList<Part> &parts)
{
    for (const Part &part : parts)
        xcb_ungrab_key(m_connection, m_keycode, part.root, part.state);
    // Ungrab requests have no reply to wait for, so without the flush they could sit in the output
    // buffer and the key would stay grabbed.
    xcb_flush(m_connection);
}
