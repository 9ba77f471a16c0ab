#pragma once

#include "core/Outcome.h"

#include <QMimeData>

#include <memory>

// What another program put on the clipboard, in the picture types it
// offers, read on request (the tray's "open the clipboard" and
// `pelkan --clipboard`).
class ClipboardReader
{
public:
    virtual ~ClipboardReader() = default;

    // The offered picture types with their bytes, image/png first; empty
    // when the clipboard holds no picture; failed when it cannot be read.
    virtual Outcome<std::unique_ptr<QMimeData>> read() = 0;
};
