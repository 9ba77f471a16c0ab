#pragma once

#include "platform/GlobalShortcut.h"
#include "platform/x11/X11KeyGrab.h"
#include "platform/x11/X11ModifierMasks.h"

#include <QAbstractNativeEventFilter>

#include <memory>

// The global shortcut on X11: a passive key grab on the root windows, its
// presses read from Qt's own connection by a native event filter.
class X11GlobalShortcut : public GlobalShortcut, private QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Uses the X connection of the running Qt application; every bind() is
    // unsupported when the application does not run on X11.
    explicit X11GlobalShortcut(QObject *parent = nullptr);
    ~X11GlobalShortcut() override;

    Binding bind(const HotKeyCombo &combo) override;
    void release() override;

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    bool pressed(const xcb_key_press_event_t *event);
    bool released(const xcb_key_release_event_t *event);
    bool isOurs(const xcb_key_press_event_t *event) const;

    xcb_connection_t *m_connection = nullptr;
    std::unique_ptr<X11KeyGrab> m_grab;
    uint16_t m_state = 0;
    uint16_t m_significant = 0;

    // Key repeat of a held combination: with detectable auto-repeat the server
    // sends further presses without releases; without it, a release and a
    // press with the same time stamp.
    bool m_held = false;
    xcb_timestamp_t m_lastPress = 0;
    xcb_timestamp_t m_lastRelease = 0;
};
