/*
 * Hands out hidden selection overlays for reuse. keep() and prepare() fill m_kept and restart one
 * timer; overlayFor() moves a matching overlay out, so neither the timer nor a screen change can
 * destroy it while it is in use. Whatever is still on the shelf when drop() runs is destroyed.
 */
#include "platform/OverlayShelf.h"

#include "platform/SelectionOverlay.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// A kept overlay knows its screen by pointer and its size from the screen's
// geometry when it was made.
bool isFor(const SelectionOverlay &overlay, const QScreen *screen)
{
    return overlay.targetScreen() == screen && overlay.geometry() == screen->geometry();
}

} // namespace

OverlayShelf::OverlayShelf(std::chrono::milliseconds keepFor, QObject *parent) : QObject(parent)
{
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(keepFor);
    connect(&m_expiry, &QTimer::timeout, this, &OverlayShelf::drop);
    // A kept overlay knows its screen by pointer; a removed screen's is gone.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &OverlayShelf::drop);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &OverlayShelf::drop);
}

// Defined here because destroying m_kept needs the complete SelectionOverlay, which the header
// only declares.
OverlayShelf::~OverlayShelf() = default;

std::unique_ptr<SelectionOverlay> OverlayShelf::overlayFor(FrozenScreen frozen)
{
    for (auto kept = m_kept.begin(); kept != m_kept.end(); ++kept) {
        if (!isFor(**kept, frozen.screen))
            continue;
        // Ownership leaves the slot before erase() removes it, and the return ends the loop
        // because erase() invalidates the iterator.
        std::unique_ptr<SelectionOverlay> found = std::move(*kept);
        m_kept.erase(kept);
        found->freeze(std::move(frozen));
        return found;
    }
    return std::make_unique<SelectionOverlay>(std::move(frozen));
}

void OverlayShelf::keep(std::vector<std::unique_ptr<SelectionOverlay>> overlays)
{
    for (auto &overlay : overlays) {
        overlay->hideAfterLastFrame();
        overlay->releasePicture();
        m_kept.push_back(std::move(overlay));
    }
    // Restarts the wait for everything kept, older overlays included: with 60 s, a second call
    // after 50 s drops them all at 110 s.
    m_expiry.start();
}

void OverlayShelf::prepare()
{
    for (QScreen *screen : QGuiApplication::screens()) {
        const bool kept = std::any_of(m_kept.begin(), m_kept.end(),
                                      [screen](const auto &overlay) { return isFor(*overlay, screen); });
        if (!kept)
            m_kept.push_back(SelectionOverlay::prepared(screen));
    }
    m_expiry.start();
}

void OverlayShelf::drop()
{
    m_kept.clear();
}
