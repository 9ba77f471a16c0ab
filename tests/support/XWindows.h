/*
 * Takes a snapshot of an X display by walking the window tree down from the root and filling one
 * XWindow per window. The search methods take a fresh snapshot on each call and return the first
 * match, or nullopt, so a caller waiting for a window calls them again. All requests share one
 * connection, root and pair of atoms set up in the constructor. The server keeps running during a
 * walk, so a window may vanish between two requests; it is then left out.
 */
#pragma once

// The window tree of an X server as another client sees it, read with xcb:
// what the panel docked, which notice is mapped where, which menu is open.

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

// Values as they were when the walk reached the window; nothing updates them later. To follow one
// window, pass its id to XWindows::isViewable().
struct XWindow {
    xcb_window_t id = 0;
    xcb_window_t parent = 0;
    QRect geometry;  // in root coordinates
    bool viewable = false;
    bool overrideRedirect = false;
    QByteArray instance;  // WM_CLASS instance
    QString name;         // _NET_WM_NAME, else WM_NAME
};

class XWindows
{
public:
    explicit XWindows(const QByteArray &display)
        : m_connection(xcb_connect(display.constData(), nullptr), &xcb_disconnect)
    {
        // xcb_connect() returns an object even when it fails, and that too must go to
        // xcb_disconnect(), so the pointer owns it before this check. On failure m_root stays 0,
        // which is what isConnected() tests.
        if (xcb_connection_has_error(m_connection.get()))
            return;
        // The first screen's root; windows on further screens of the display are not found.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get())).data->root;
        m_netWmName = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
    }

    // Tells whether the constructor connected. If the server goes away later this stays true, but
    // replies come back null and the searches find nothing.
    bool isConnected() const { return m_root != 0; }
    xcb_window_t root() const { return m_root; }

    QList<XWindow> all()
    {
        QList<XWindow> windows;
        if (isConnected())
            collect(m_root, windows);
        return windows;
    }

    // The icon of a program with this WM_CLASS instance, docked into a panel:
    // mapped, small, and no longer a child of the root.
    std::optional<XWindow> dockedIcon(const QByteArray &instance)
    {
        for (const XWindow &window : all()) {
            // Windows framed by a window manager also have a parent other than the root, so the
            // size limits tell the icon from them: 2 to 128 pixels wide, at most 128 high.
            if (window.instance == instance && window.parent != m_root && window.viewable
                && window.geometry.width() <= 128 && window.geometry.height() <= 128 && window.geometry.width() > 1)
                return window;
        }
        return std::nullopt;
    }

    // A mapped window whose title contains text. Only the root's children
    // when topLevelOnly: a quicker look, for windows that bypass the window
    // manager and so are never framed.
    std::optional<XWindow> mappedNamed(const QString &text, bool topLevelOnly = false)
    {
        // Each window costs five or six round trips in describe(), and the recursive walk adds one
        // more for its children. An empty text matches the first viewable window.
        QList<XWindow> windows;
        if (topLevelOnly && isConnected())
            collect(m_root, windows, false);
        else
            windows = all();
        for (const XWindow &window : windows) {
            if (window.viewable && window.name.contains(text))
                return window;
        }
        return std::nullopt;
    }

    // An open pop-up menu of a program: mapped, override-redirect, tall.
    std::optional<XWindow> openMenu(const QByteArray &instance, int minimumHeight = 100)
    {
        for (const XWindow &window : all()) {
            if (window.instance == instance && window.viewable && window.overrideRedirect
                && window.geometry.height() >= minimumHeight)
                return window;
        }
        return std::nullopt;
    }

    // One round trip: cheap enough to watch a window closely.
    bool isViewable(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
            xcb_get_window_attributes_reply(m_connection.get(), xcb_get_window_attributes(m_connection.get(), window),
                                            nullptr),
            &free);
        // Viewable means that the window and all its ancestors are mapped. A window already
        // destroyed gives no reply and counts as not viewable.
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        // The 0 makes the server create a missing atom. Otherwise a name first used by a program
        // started later would stay unknown here.
        auto cookie = xcb_intern_atom(m_connection.get(), 0, uint16_t(strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(m_connection.get(), cookie, nullptr), &free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        // The length counts 32-bit units, so at most 4096 bytes are read. A missing property has
        // format 0, and one of another type comes back without a value; both give an empty result.
        auto cookie = xcb_get_property(m_connection.get(), 0, window, name, type, 0, 1024);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
            xcb_get_property_reply(m_connection.get(), cookie, nullptr), &free);
        if (!reply || reply->format != 8)
            return {};
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    // Adds each window before its descendants, siblings from bottom to top of the stack, which
    // decides the match a search returns first.
    void collect(xcb_window_t parent, QList<XWindow> &windows, bool recursive = true)
    {
        auto cookie = xcb_query_tree(m_connection.get(), parent);
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
            xcb_query_tree_reply(m_connection.get(), cookie, nullptr), &free);
        if (!tree)
            return;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {
            XWindow window;
            window.id = children[i];
            window.parent = parent;
            // A window that cannot be described is skipped along with its subtree.
            if (!describe(window))
                continue;
            windows << window;
            if (recursive)
                collect(window.id, windows);
        }
    }

    bool describe(XWindow &window)
    {
        xcb_connection_t *c = m_connection.get();
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window.id), nullptr), &free);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window.id), nullptr), &free);
        if (!attributes || !geometry)
            return false;  // gone meanwhile
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> origin(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window.id, m_root, 0, 0), nullptr),
            &free);
        // Geometry replies are relative to the parent, hence the translation: a child at (4, 2) in
        // a borderless panel at (0, 1050) gets (4, 1052).
        const QPoint topLeft = origin ? QPoint(origin->dst_x, origin->dst_y) : QPoint(geometry->x, geometry->y);
        window.geometry = QRect(topLeft, QSize(geometry->width, geometry->height));
        window.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        window.overrideRedirect = attributes->override_redirect;
        // WM_CLASS holds instance and class, each ended by a null byte: "claude\0Claude\0" gives
        // "claude". Without the property the instance is empty.
        window.instance = property(window.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0').value(0);
        const QByteArray netName = property(window.id, m_netWmName, m_utf8);
        window.name = !netName.isEmpty() ? QString::fromUtf8(netName)
                                         : QString::fromLatin1(property(window.id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
        return true;
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
};
