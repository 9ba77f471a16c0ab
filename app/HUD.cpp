/*
 * Sends each notice to the desktop's service if one is set and accepts it, otherwise to a
 * NoticeWindow. A text accepted at first can still come back through notShown. Both pointers turn
 * null when their object is deleted.
 */
#include "app/HUD.h"

#include "app/NoticeWindow.h"
#include "platform/Notifications.h"

#include <QPointer>

namespace HUD {

namespace {

QPointer<NoticeWindow> &panel()
{
    static QPointer<NoticeWindow> current;
    return current;
}

QPointer<Notifications> &desktop()
{
    static QPointer<Notifications> notifications;
    return notifications;
}

void showWindow(const QString &text)
{
    if (panel()) {
        panel()->hide();
        panel()->deleteLater();
    }
    auto *notice = new NoticeWindow(text);
    panel() = notice;
    notice->present();
}

} // namespace

void useDesktop(Notifications *notifications)
{
    // Setting the same object again would otherwise connect it twice and show a declined notice
    // two times.
    if (desktop())
        QObject::disconnect(desktop(), &Notifications::notShown, nullptr, nullptr);
    desktop() = notifications;
    // A notice the desktop turned down still reaches the user.
    if (notifications)
        QObject::connect(notifications, &Notifications::notShown, notifications, &showWindow);
}

void show(const QString &text)
{
    if (desktop() && desktop()->post(text)) {
        // Not two notices at once.
        if (panel())
            panel()->hide();
        return;
    }
    showWindow(text);
}

NoticeWindow *current()
{
    NoticeWindow *notice = panel();
    // A hidden window may still await its deletion; it counts as none.
    return notice && notice->isVisible() ? notice : nullptr;
}

} // namespace HUD
