#pragma once

#include <QString>

class NoticeWindow;
class Notifications;

// Short notices on the screen under the pointer, one at a time: a new one
// replaces the one showing at once and gets its own full time. Where the
// desktop shows notices itself, they go there.
namespace HUD {

void show(const QString &text);
// The desktop's notices to use first; none for Pelkan's own window only.
void useDesktop(Notifications *notifications);
// The notice on screen now, or none.
NoticeWindow *current();

}
