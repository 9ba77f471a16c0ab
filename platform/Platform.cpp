#include "platform/Platform.h"

#include "platform/QtClipboardReader.h"
#include "platform/freedesktop/DesktopNotifications.h"
#include "platform/none/NoGlobalShortcut.h"
#include "platform/none/NoNotifications.h"
#include "platform/none/NoScreenCapture.h"
#include "platform/none/NoWindowSystem.h"
#include "platform/portal/PortalGlobalShortcut.h"
#include "platform/portal/PortalScreenshot.h"
#include "platform/wayland/WlPasteClipboardReader.h"
#include "platform/x11/X11GlobalShortcut.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11Session.h"
#include "platform/x11/X11WindowSystem.h"

Platform::Platform(Kind kind, std::unique_ptr<ScreenCapture> capture, std::unique_ptr<GlobalShortcut> shortcut,
                   std::unique_ptr<WindowSystem> windows, std::unique_ptr<Notifications> notifications,
                   std::unique_ptr<ClipboardReader> clipboard)
    : m_kind(kind)
    , m_capture(std::move(capture))
    , m_shortcut(std::move(shortcut))
    , m_windows(std::move(windows))
    , m_notifications(notifications ? std::move(notifications) : std::make_unique<NoNotifications>())
    , m_clipboard(clipboard ? std::move(clipboard) : std::make_unique<QtClipboardReader>())
{
}

Platform::Kind Platform::choose(const QString &override, const QString &sessionType, bool hasX11Display,
                                bool hasWaylandDisplay)
{
    const QString wanted = override.trimmed().toLower();
    if (wanted == QLatin1String("x11"))
        return Kind::x11;
    if (wanted == QLatin1String("portal"))
        return Kind::portal;
    if (wanted == QLatin1String("none"))
        return Kind::none;

    // A Wayland compositor wins over DISPLAY: that is XWayland, whose screen
    // grab is black and whose key grabs see nothing. A compositor started from
    // a text console leaves the session type at "tty", so its socket counts too.
    const QString session = sessionType.trimmed().toLower();
    if (session == QLatin1String("wayland") || hasWaylandDisplay)
        return Kind::portal;
    if (hasX11Display)
        return Kind::x11;
    return Kind::none;
}

Platform::Kind Platform::detect()
{
    return choose(qEnvironmentVariable("PELKAN_PLATFORM"), qEnvironmentVariable("XDG_SESSION_TYPE"),
                  !qEnvironmentVariableIsEmpty("DISPLAY"), !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}

std::unique_ptr<Platform> Platform::none()
{
    return std::make_unique<Platform>(Kind::none, std::make_unique<NoScreenCapture>(),
                                      std::make_unique<NoGlobalShortcut>(), std::make_unique<NoWindowSystem>());
}

std::unique_ptr<Platform> Platform::create()
{
    // Desktops this build has no backend for get the one that says so.
    switch (detect()) {
    case Kind::x11:
        // Only when the toolkit itself talks to the X server.
        if (X11Session::connection())
            return std::make_unique<Platform>(Kind::x11, std::make_unique<X11ScreenCapture>(),
                                              std::make_unique<X11GlobalShortcut>(),
                                              std::make_unique<X11WindowSystem>());
        break;
    case Kind::portal:
        // Wayland lets no client see or drive other windows, nor place its
        // own, nor read the clipboard without the focus: notices go through
        // the desktop where it shows them, the clipboard through wl-paste.
        return std::make_unique<Platform>(Kind::portal, std::make_unique<PortalScreenshot>(),
                                          std::make_unique<PortalGlobalShortcut>(), std::make_unique<NoWindowSystem>(),
                                          std::make_unique<DesktopNotifications>(),
                                          std::make_unique<WlPasteClipboardReader>());
    case Kind::none:
        break;
    }
    return none();
}
