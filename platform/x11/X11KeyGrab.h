#pragma once

#include <QList>

#include <cstdint>
#include <memory>

#include <xcb/xcb.h>

// A passive grab of one key with one modifier state on the root window of
// every screen, also with Caps Lock, Num Lock and both held, since those
// states would otherwise make the combination miss. Held for the object's
// life and released exactly once.
class X11KeyGrab
{
public:
    enum class Refusal { none, taken, failed };

    // The grab, or none when the server refused any part of it; then nothing
    // of it stays grabbed and *why says whether another client holds it.
    static std::unique_ptr<X11KeyGrab> take(xcb_connection_t *connection, xcb_keycode_t keycode, uint16_t state,
                                            uint16_t numLockMask, Refusal *why);
    ~X11KeyGrab();

    X11KeyGrab(const X11KeyGrab &) = delete;
    X11KeyGrab &operator=(const X11KeyGrab &) = delete;

    xcb_keycode_t keycode() const { return m_keycode; }
    bool isRoot(xcb_window_t window) const { return m_roots.contains(window); }

private:
    struct Part {
        xcb_window_t root;
        uint16_t state;
    };

    X11KeyGrab(xcb_connection_t *connection, xcb_keycode_t keycode);
    void ungrab(const QList<Part> &parts);

    xcb_connection_t *m_connection;
    xcb_keycode_t m_keycode;
    QList<xcb_window_t> m_roots;
    QList<Part> m_held;
};
