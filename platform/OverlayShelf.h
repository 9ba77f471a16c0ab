#pragma once

#include "platform/ScreenSelection.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class SelectionOverlay;

// Selection overlays kept hidden between captures. A new full-screen window's
// first frame waits for a fresh window buffer of the screen's size, and on a
// Wayland compositor every page of that shared memory is touched for the
// first time (about 30 ms for a 1080p screen on a slow machine); a kept
// window still has its buffers and shows at once. Kept for a while after a
// capture, then given back; dropped at once when the screens change. An
// overlay can also be prepared ahead of the capture that will show it.
class OverlayShelf : public QObject
{
    Q_OBJECT

public:
    explicit OverlayShelf(std::chrono::milliseconds keepFor, QObject *parent = nullptr);
    ~OverlayShelf() override;

    // A kept overlay of that screen showing the new picture, or a new one.
    std::unique_ptr<SelectionOverlay> overlayFor(FrozenScreen frozen);
    // Hides the overlays and keeps them without their pictures.
    void keep(std::vector<std::unique_ptr<SelectionOverlay>> overlays);
    // Makes a prepared overlay for every screen that has none kept; worth
    // its time while nothing waits for it, as while the desktop takes the
    // screenshot.
    void prepare();
    int keptCount() const { return int(m_kept.size()); }

private:
    void drop();

    std::vector<std::unique_ptr<SelectionOverlay>> m_kept;
    QTimer m_expiry;
};
