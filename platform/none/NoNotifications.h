#pragma once

#include "platform/Notifications.h"

// A desktop where Pelkan's own notice window serves best.
class NoNotifications : public Notifications
{
    Q_OBJECT

public:
    using Notifications::Notifications;

    bool post(const QString &) override { return false; }
};
