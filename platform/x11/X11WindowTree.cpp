/*
 * Finds the visible outline of the window under a point by walking the server's window tree.
 * frameAt() goes through the root's children from the top down, keeps those that are shown and
 * contain the point, and looks inside for a client managed by the window manager. The first hit is
 * corrected for decorations and shadows and ends the search. Each step asks the server anew, so a
 * window that vanishes midway just yields no value and is passed over.
 */
#include "platform/x11/X11WindowTree.h"

#include "platform/x11/X11Session.h"

#include <QList>

#include <cstdlib>
#include <memory>

namespace X11WindowTree {

namespace {

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Children bottom to top, as the server keeps the stacking order.
QList<xcb_window_t> children(xcb_window_t window)
{
    // Used without a check: frameAt() makes sure of the connection before anything here runs.
    xcb_connection_t *c = X11Session::connection();
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    QList<xcb_window_t> list;
    if (!tree)
        return list;
    const xcb_window_t *items = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        list.append(items[i]);
    return list;
}

bool isShownFrame(xcb_window_t window)
{
    xcb_connection_t *c = X11Session::connection();
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    // Viewable means that the window and all its ancestors are mapped. Input-only windows are left
    // out because they show nothing.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect
           && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
}

// The outer rectangle of a window on its root, border included.
std::optional<QRect> outerRect(xcb_window_t window)
{
    xcb_connection_t *c = X11Session::connection();
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    const std::optional<QPoint> at = rootPosition(window);
    if (!geometry || !at)
        return std::nullopt;
    const int border = geometry->border_width;
    // The position is that of the inner corner, inside the border. A 300 x 200 window at (100,
    // 100) with border 2 becomes 304 x 204 at (98, 98).
    return QRect(*at - QPoint(border, border), QSize(geometry->width + 2 * border, geometry->height + 2 * border));
}

// The client window inside a frame: the one carrying WM_STATE.
std::optional<xcb_window_t> clientIn(xcb_window_t frame, xcb_atom_t wmState, int depth = 0)
{
    // The window itself is tested before its children, so a client that sits directly on the root
    // is returned as its own frame; frameAt() relies on that comparison.
    if (X11Session::hasProperty(frame, wmState))
        return frame;
    // Tested after the property, so windows down to four levels below the frame are still
    // recognised, but their children are not searched. This bounds the number of round trips.
    if (depth > 3)
        return std::nullopt;
    for (xcb_window_t child : children(frame))
        if (auto client = clientIn(child, wmState, depth + 1))
            return client;
    return std::nullopt;
}

QRect withoutClientShadow(QRect frame, xcb_window_t client)
{
    // Left, right, top, bottom: the shadow a client draws around itself.
    const QList<quint32> shadow = X11Session::cardinalsProperty(client, "_GTK_FRAME_EXTENTS", 4);
    // Most clients draw no shadow and lack the property; the frame then stays as it is.
    if (shadow.size() != 4)
        return frame;
    // Extents 26, 26, 23, 29 on an 800 x 600 frame at (100, 100) leave 748 x 548 at (126, 123).
    return frame.adjusted(int(shadow[0]), int(shadow[2]), -int(shadow[1]), -int(shadow[3]));
}

} // namespace

xcb_window_t rootOf(xcb_window_t window)
{
    xcb_connection_t *c = X11Session::connection();
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    return tree ? tree->root : XCB_NONE;
}

std::optional<QPoint> rootPosition(xcb_window_t window)
{
    xcb_connection_t *c = X11Session::connection();
    if (!c)
        return std::nullopt;
    // A window that no longer exists gives XCB_NONE here; the translation then fails too and the
    // result is empty.
    const xcb_window_t root = rootOf(window);
    Reply<xcb_translate_coordinates_reply_t> translated(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
    if (!translated)
        return std::nullopt;
    return QPoint(translated->dst_x, translated->dst_y);
}

std::optional<QRect> frameAt(xcb_window_t root, QPoint point)
{
    if (!X11Session::connection())
        return std::nullopt;
    const xcb_atom_t wmState = X11Session::atom("WM_STATE");
    const QList<xcb_window_t> stack = children(root);
    // The stacking order runs from bottom to top, so it is read backwards to meet the topmost
    // window first.
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        if (!isShownFrame(*it))
            continue;
        const std::optional<QRect> frame = outerRect(*it);
        if (!frame || !frame->contains(point))
            continue;
        const std::optional<xcb_window_t> client = clientIn(*it, wmState);
        if (!client)
            continue;  // a panel's or the desktop's own helper window
        // Without a reparenting window manager the client is its own frame,
        // and _NET_FRAME_EXTENTS says what the manager draws around it.
        QRect outer = *frame;
        // These extents are added outwards, while the client's shadow is taken off inwards below;
        // both lists run left, right, top, bottom.
        if (*client == *it) {
            const QList<quint32> extents = X11Session::cardinalsProperty(*client, "_NET_FRAME_EXTENTS", 4);
            if (extents.size() == 4)
                outer.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
        }
        return withoutClientShadow(outer, *client);
    }
    return std::nullopt;
}

} // namespace X11WindowTree
