/*
 * Reads window properties over Qt's own X connection and turns the raw replies into Qt lists and
 * optionals. The typed readers go through one helper that sends the request and waits for the
 * reply, and each checks the element format before it interprets the bytes. A missing connection,
 * window or property ends in an empty result or XCB_NONE, so callers need no separate error path.
 */
#include "platform/x11/X11Session.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

Reply<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t longs)
{
    xcb_connection_t *c = X11Session::connection();
    // Checked here for all readers, so they can pass on the result of defaultRoot() even when it
    // is XCB_NONE.
    if (!c || window == XCB_NONE)
        return nullptr;
    // The length is counted in units of 4 bytes whatever the format: 256 units allow 1024
    // characters of text. Anything beyond is left out.
    return Reply<xcb_get_property_reply_t>(
        xcb_get_property_reply(c, xcb_get_property(c, false, window, name, type, 0, longs), nullptr));
}

} // namespace

xcb_connection_t *X11Session::connection()
{
    // qGuiApp is null before the application object exists, and the native interface is null on a
    // platform other than X11.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t X11Session::defaultRoot()
{
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_NONE;
    // The iterator starts at the first screen of the setup, so on a server with several screens
    // this is the root of the first.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen ? screen->root : XCB_NONE;
}

xcb_atom_t X11Session::atom(const char *name)
{
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_NONE;
    // The false argument asks the server to create an unknown name, so XCB_NONE means that the
    // request failed, not that the name is new.
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

std::optional<xcb_window_t> X11Session::windowProperty(xcb_window_t window, const char *name)
{
    const QList<xcb_window_t> windows = windowListProperty(window, name);
    // Window managers may store 0 to say that there is no such window, for example no active one;
    // that counts as absent.
    if (windows.isEmpty() || windows.front() == XCB_NONE)
        return std::nullopt;
    return windows.front();
}

QList<xcb_window_t> X11Session::windowListProperty(xcb_window_t window, const char *name)
{
    QList<xcb_window_t> windows;
    auto reply = property(window, atom(name), XCB_ATOM_WINDOW, 4096);
    // An absent property has format 0. One of another type comes back without its value, so the
    // list stays empty then too.
    if (!reply || reply->format != 32)
        return windows;
    const auto *values = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes are 3 windows.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        windows.append(values[i]);
    return windows;
}

QList<quint32> X11Session::cardinalsProperty(xcb_window_t window, const char *name, int count)
{
    QList<quint32> numbers;
    auto reply = property(window, atom(name), XCB_ATOM_CARDINAL, uint32_t(count));
    if (!reply || reply->format != 32)
        return numbers;
    const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    const int available = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < available && i < count; ++i)
        numbers.append(values[i]);
    return numbers;
}

QList<QByteArray> X11Session::windowClass(xcb_window_t window)
{
    auto reply = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    if (!reply || reply->format != 8)
        return {};
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    // Each name ends with a zero byte, so "xterm\0XTerm\0" splits into "xterm", "XTerm" and an
    // empty rest that is dropped. An empty first name is kept, which leaves the class name in
    // second place.
    QList<QByteArray> names = value.split('\0');
    while (!names.isEmpty() && names.back().isEmpty())
        names.removeLast();
    return names;
}

bool X11Session::hasProperty(xcb_window_t window, xcb_atom_t name)
{
    // Asking for 0 units transfers no value; the type in the reply is enough, since it is none for
    // an absent property.
    auto reply = property(window, name, XCB_GET_PROPERTY_TYPE_ANY, 0);
    return reply && reply->type != XCB_NONE;
}
