#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <xcb/xcb.h>

#include <optional>

// The X connection Qt opened, and reading the window properties the window
// manager keeps (EWMH, ICCCM). Every call is a round trip; nothing is cached,
// because other programs change these properties at any time.
class X11Session
{
public:
    // The application's connection; null when Qt runs on another platform.
    static xcb_connection_t *connection();
    static xcb_window_t defaultRoot();
    static xcb_atom_t atom(const char *name);

    static std::optional<xcb_window_t> windowProperty(xcb_window_t window, const char *property);
    static QList<xcb_window_t> windowListProperty(xcb_window_t window, const char *property);
    // Up to `count` 32-bit values of a CARDINAL property; empty when absent.
    static QList<quint32> cardinalsProperty(xcb_window_t window, const char *property, int count);
    // WM_CLASS: the instance name and the class name.
    static QList<QByteArray> windowClass(xcb_window_t window);
    static bool hasProperty(xcb_window_t window, xcb_atom_t property);
};
