#include "platform/x11/X11GlobalShortcut.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace {

// Repeats follow each other at the keyboard's repeat rate; a press that comes
// this much later than the last one seen is a new press even if its release
// went unseen (another grab took the keyboard meanwhile).
constexpr xcb_timestamp_t repeatGapMs = 2000;

xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

X11GlobalShortcut::X11GlobalShortcut(QObject *parent)
    : GlobalShortcut(parent)
    , m_connection(qtConnection())
{
    if (m_connection)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

X11GlobalShortcut::~X11GlobalShortcut()
{
    if (m_connection)
        QCoreApplication::instance()->removeNativeEventFilter(this);
    release();
}

GlobalShortcut::Binding X11GlobalShortcut::bind(const HotKeyCombo &combo)
{
    release();
    const std::optional<int> keycode = combo.xkbKeycode();
    const xcb_setup_t *setup = m_connection ? xcb_get_setup(m_connection) : nullptr;
    if (!setup || !keycode || *keycode < setup->min_keycode || *keycode > setup->max_keycode)
        return Binding::unsupported;

    const X11ModifierMasks masks = X11ModifierMasks::read(m_connection);
    X11KeyGrab::Refusal why = X11KeyGrab::Refusal::none;
    m_state = masks.stateOf(combo.keyMods);
    m_significant = masks.significant();
    m_grab = X11KeyGrab::take(m_connection, xcb_keycode_t(*keycode), m_state, masks.numLock, &why);
    if (m_grab)
        return Binding::bound;
    return why == X11KeyGrab::Refusal::taken ? Binding::taken : Binding::unsupported;
}

void X11GlobalShortcut::release()
{
    m_grab.reset();
    m_held = false;
}

bool X11GlobalShortcut::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_grab || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & ~0x80) {
    case XCB_KEY_PRESS:
        return pressed(reinterpret_cast<const xcb_key_press_event_t *>(event));
    case XCB_KEY_RELEASE:
        return released(reinterpret_cast<const xcb_key_release_event_t *>(event));
    default:
        return false;
    }
}

bool X11GlobalShortcut::isOurs(const xcb_key_press_event_t *event) const
{
    return event->detail == m_grab->keycode() && m_grab->isRoot(event->event)
           && (event->state & m_significant) == m_state;
}

bool X11GlobalShortcut::pressed(const xcb_key_press_event_t *event)
{
    if (!isOurs(event))
        return false;
    const bool repeat = event->time == m_lastRelease || (m_held && event->time - m_lastPress < repeatGapMs);
    m_held = true;
    m_lastPress = event->time;
    if (!repeat) {
        // Handled after the event: the action may open windows and grab the keyboard.
        QMetaObject::invokeMethod(this, &GlobalShortcut::activated, Qt::QueuedConnection);
    }
    return true;
}

// The release may reach another of Pelkan's windows (one that took the
// keyboard meanwhile); it ends the press all the same and goes on to Qt.
bool X11GlobalShortcut::released(const xcb_key_release_event_t *event)
{
    if (event->detail != m_grab->keycode())
        return false;
    m_held = false;
    m_lastRelease = event->time;
    return m_grab->isRoot(event->event);
}
