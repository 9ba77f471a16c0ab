#include "app/HUD.h"

#include "app/NoticeWindow.h"

#include <QPointer>

namespace HUD {

namespace {

QPointer<NoticeWindow> &panel()
{
    static QPointer<NoticeWindow> current;
    return current;
}

} // namespace

void show(const QString &text)
{
    if (panel()) {
        panel()->hide();
        panel()->deleteLater();
    }
    auto *notice = new NoticeWindow(text);
    panel() = notice;
    notice->present();
}

NoticeWindow *current()
{
    NoticeWindow *notice = panel();
    return notice && notice->isVisible() ? notice : nullptr;
}

} // namespace HUD
