#pragma once

#include "platform/ClipboardReader.h"

// The clipboard as Qt sees it: on X11 (and where there is no desktop at all)
// any program may read it at any time.
class QtClipboardReader : public ClipboardReader
{
public:
    Outcome<std::unique_ptr<QMimeData>> read() override;
};
