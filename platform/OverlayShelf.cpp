#include "platform/OverlayShelf.h"

#include "platform/SelectionOverlay.h"

#include <QGuiApplication>
#include <QScreen>

OverlayShelf::OverlayShelf(std::chrono::milliseconds keepFor, QObject *parent) : QObject(parent)
{
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(keepFor);
    connect(&m_expiry, &QTimer::timeout, this, &OverlayShelf::drop);
    // A kept overlay knows its screen by pointer; a removed screen's is gone.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &OverlayShelf::drop);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &OverlayShelf::drop);
}

OverlayShelf::~OverlayShelf() = default;

std::unique_ptr<SelectionOverlay> OverlayShelf::overlayFor(FrozenScreen frozen)
{
    for (auto kept = m_kept.begin(); kept != m_kept.end(); ++kept) {
        SelectionOverlay *overlay = kept->get();
        if (overlay->targetScreen() != frozen.screen || overlay->geometry() != frozen.screen->geometry())
            continue;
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
    m_expiry.start();
}

void OverlayShelf::drop()
{
    m_kept.clear();
}
