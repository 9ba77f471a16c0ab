#pragma once

#include <QString>

class NoticeWindow;

// Short notices on the screen under the pointer, one at a time: a new one
// replaces the one showing at once and gets its own full time.
namespace HUD {

void show(const QString &text);
// The notice on screen now, or none.
NoticeWindow *current();

}
