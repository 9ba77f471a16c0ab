#pragma once

#include "platform/Notifications.h"

#include <QDBusConnection>

#include <chrono>

// Notices through org.freedesktop.Notifications: transient (they stay out of
// the desktop's notification history), gone after the time of Pelkan's own
// notice, and each replacing the one before, as Pelkan's own notices do.
class DesktopNotifications : public Notifications
{
    Q_OBJECT

public:
    static constexpr auto service = "org.freedesktop.Notifications";
    static constexpr std::chrono::milliseconds timeout{2600};

    explicit DesktopNotifications(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                  QObject *parent = nullptr);

    // Only while a notification service runs: one the bus would start on
    // demand may never come up in a session without one.
    bool post(const QString &text) override;

private:
    QDBusConnection m_bus;
    uint m_lastId = 0;
};
