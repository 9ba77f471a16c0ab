#pragma once

#include <QRect>

#include <xcb/xcb.h>

#include <optional>

// Windows as the window manager shows them, read from the window tree.
namespace X11WindowTree {

// The frame of the topmost managed window that contains the point (root
// coordinates): the decorations the window manager draws included, a shadow
// drawn by the client itself left out. Override-redirect windows (menus,
// tooltips, Pelkan's own overlay) and unmapped ones are passed over.
std::optional<QRect> frameAt(xcb_window_t root, QPoint point);

// Where the window's top-left corner is on its root.
std::optional<QPoint> rootPosition(xcb_window_t window);
xcb_window_t rootOf(xcb_window_t window);

} // namespace X11WindowTree
