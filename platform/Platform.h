#pragma once

#include "platform/ClipboardReader.h"
#include "platform/GlobalShortcut.h"
#include "platform/Notifications.h"
#include "platform/ScreenCapture.h"
#include "platform/WindowSystem.h"

#include <QString>

#include <memory>

// The desktop Pelkan runs on, behind five small interfaces. Chosen once at
// start; nothing else in the program asks which desktop it is.
class Platform
{
public:
    enum class Kind { x11, portal, none };

    // The desktop of this session: PELKAN_PLATFORM (x11, portal, none) when
    // set, else the portals in a Wayland session (XDG_SESSION_TYPE wayland or
    // WAYLAND_DISPLAY set, whether or not XWayland's DISPLAY is set too), else
    // X11 where DISPLAY is set.
    static Kind detect();
    // The rule behind detect(), on given values.
    static Kind choose(const QString &override, const QString &sessionType, bool hasX11Display,
                       bool hasWaylandDisplay);

    // The backends for this session; desktops this build has no backend for
    // get the "none" one, which answers honestly that nothing is available.
    static std::unique_ptr<Platform> create();
    static std::unique_ptr<Platform> none();

    // Without notifications, Pelkan's own notice window shows every notice;
    // without a clipboard reader, the clipboard is read as Qt sees it.
    Platform(Kind kind, std::unique_ptr<ScreenCapture> capture, std::unique_ptr<GlobalShortcut> shortcut,
             std::unique_ptr<WindowSystem> windows, std::unique_ptr<Notifications> notifications = nullptr,
             std::unique_ptr<ClipboardReader> clipboard = nullptr);

    Kind kind() const { return m_kind; }
    ScreenCapture &capture() { return *m_capture; }
    GlobalShortcut &shortcut() { return *m_shortcut; }
    WindowSystem &windows() { return *m_windows; }
    Notifications &notifications() { return *m_notifications; }
    ClipboardReader &clipboard() { return *m_clipboard; }

private:
    Kind m_kind;
    std::unique_ptr<ScreenCapture> m_capture;
    std::unique_ptr<GlobalShortcut> m_shortcut;
    std::unique_ptr<WindowSystem> m_windows;
    std::unique_ptr<Notifications> m_notifications;
    std::unique_ptr<ClipboardReader> m_clipboard;
};
