#pragma once

#include "core/Outcome.h"

#include <QString>

// The temporary file one capture is written to: "pelkan-" + an upper-case
// UUID + ".png" in a folder only the user can enter. Screenshots can hold
// secrets (a password manager, a private chat), so the file is created
// exclusively with mode 0600 and never in a folder others can list or swap.
namespace CaptureFile {

// $XDG_RUNTIME_DIR/pelkan when the session has a runtime folder, else
// "pelkan-<uid>" under the temporary folder; created 0700 when missing and
// refused when it is a link, someone else's, or open to others.
Outcome<QString> privateFolder();

// A new, empty file with a name no other capture has used.
Outcome<QString> create();

// Best effort: a capture file that is already gone is no failure.
void remove(const QString &path);

} // namespace CaptureFile
