#pragma once

#include "core/Outcome.h"

#include <QString>

// Starting Pelkan at login, the XDG way: an entry pelkan.desktop in the
// user's autostart folder (~/.config/autostart). Pelkan starts at login when
// that entry exists and is not marked Hidden=true.
namespace Autostart {

QString filePath();
bool isEnabled();

// Writes the entry (atomically) for program(), or removes it.
Status enable();
Status disable();

// The program the entry starts: the installed `pelkan` when there is one on
// the PATH, else the executable that runs now.
QString program();

// The entry's text for a program path; failed for a path a desktop entry
// cannot hold (a line break in it).
Outcome<QByteArray> entryFor(const QString &program);
// The path as the Exec key writes it: quoted and escaped where needed.
QString execValue(const QString &program);

}
