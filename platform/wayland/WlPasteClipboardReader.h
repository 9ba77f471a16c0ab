#pragma once

#include "platform/ClipboardReader.h"

#include <QByteArray>
#include <QStringList>

#include <chrono>

// The clipboard of a Wayland session through wl-paste (wl-clipboard). The
// compositor hands the clipboard only to the program with the keyboard
// focus, which Pelkan in the tray never has; wl-paste reads it through the
// compositor's data-control protocol, or briefly takes the focus itself
// where there is none.
class WlPasteClipboardReader : public ClipboardReader
{
public:
    // Far above any screenshot's PNG, far below what would hurt.
    static constexpr qint64 maxPictureBytes = qint64(512) << 20;
    static constexpr std::chrono::milliseconds timeout{5000};

    Outcome<std::unique_ptr<QMimeData>> read() override;

    // The picture types of wl-paste's list, in the order they are read:
    // image/png first, then the others as offered.
    static QStringList pictureTypes(const QByteArray &listing);
};
