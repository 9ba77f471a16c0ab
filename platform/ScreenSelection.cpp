/*
 * Runs one selection across several overlays and reports its outcome. Overlay signals lead to
 * take(), pickWindow() or a cancel; each calls end() before emitting the result, and m_ended makes
 * later input do nothing. The overlays stay owned here until destruction, when they go to the
 * shelf if there is one. show() must follow construction, as it picks the first holder of the
 * input.
 */
#include "platform/ScreenSelection.h"

#include "platform/OverlayShelf.h"
#include "platform/SelectionOverlay.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

FrozenScreen FrozenScreen::of(QScreen *screen, QImage picture)
{
    // Both values are read before the move, which leaves picture empty; the braces evaluate from
    // left to right, so reading them there would give an empty part.
    const QRect part = picture.rect();
    const double ratio = picture.devicePixelRatio();
    return {screen, QtFuture::makeReadyFuture(std::move(picture)), part, ratio};
}

ScreenSelection::ScreenSelection(QList<FrozenScreen> screens, WindowAt windowAt, Placement placement,
                                 OverlayShelf *shelf)
    : m_shelf(shelf), m_windowAt(std::move(windowAt)), m_placement(placement)
{
    for (FrozenScreen &frozen : screens) {
        QScreen *screen = frozen.screen;
        auto overlay = m_shelf ? m_shelf->overlayFor(std::move(frozen)) : std::make_unique<SelectionOverlay>(std::move(frozen));
        // The raw pointer stays valid when the unique_ptr moves into m_overlays, so the handlers
        // can capture it.
        SelectionOverlay *raw = overlay.get();
        connect(raw, &SelectionOverlay::taken, this, [this, raw](const QRect &pixels) { take(raw, pixels); });
        connect(raw, &SelectionOverlay::clicked, this, [this, raw](const QPoint &pixel) { pickWindow(raw, pixel); });
        connect(raw, &SelectionOverlay::cancelled, this, [this] {
            if (m_ended)
                return;
            end();
            emit cancelled();
        });
        connect(raw, &SelectionOverlay::pointerEntered, this, [this, raw] { hold(raw); });
        connect(raw, &SelectionOverlay::painted, this, [this, raw] {
            // Only the holder's first paint counts. Input is claimed again here because X11
            // refuses a grab for a window that is not yet on screen.
            if (!m_shown && raw == m_holder) {
                m_shown = true;
                hold(raw);
                emit shown();
            }
        });
        // The frozen pictures no longer show the screens: nothing chosen on
        // them could be trusted.
        connect(screen, &QScreen::geometryChanged, this, &ScreenSelection::screensChanged);
        m_overlays.push_back(std::move(overlay));
    }
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &ScreenSelection::screensChanged);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenSelection::screensChanged);
}

ScreenSelection::~ScreenSelection()
{
    end();
    // The shelf is watched by a QPointer, so this also covers a shelf destroyed earlier; the
    // overlays are then destroyed with m_overlays.
    if (!m_shelf)
        return;
    // The overlays live on in the shelf, so their signals are cut off before they are handed over.
    for (const auto &overlay : m_overlays)
        overlay->disconnect(this);
    m_shelf->keep(std::move(m_overlays));
}

QList<SelectionOverlay *> ScreenSelection::overlays() const
{
    QList<SelectionOverlay *> list;
    for (const auto &overlay : m_overlays)
        list.append(overlay.get());
    return list;
}

SelectionOverlay *ScreenSelection::overlayUnderPointer() const
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    for (const auto &overlay : m_overlays)
        if (overlay->targetScreen() == screen)
            return overlay.get();
    // screenAt() returns null when the pointer is on no screen; the first overlay then takes the
    // input.
    return m_overlays.empty() ? nullptr : m_overlays.front().get();
}

void ScreenSelection::show()
{
    if (m_overlays.empty()) {
        // Deferred to the event loop, so the failure arrives after show() has returned.
        QTimer::singleShot(0, this, [this] {
            end();
            emit failed(QCoreApplication::translate("ScreenSelection", "Kein Bildschirm gefunden"));
        });
        return;
    }
    // Set before any overlay is shown, because the painted handler compares against it.
    m_holder = overlayUnderPointer();
    for (const auto &overlay : m_overlays) {
        if (m_placement == Placement::fullScreen)
            overlay->showFullScreenOnItsScreen();
        else
            overlay->show();
    }
    m_holder->raise();
    m_holder->activateWindow();
}

// The keyboard follows the pointer from screen to screen. With one screen the
// pointer is held too; with several, the overlays cover every screen, and a
// pressed button holds the pointer on its screen until it is released.
void ScreenSelection::hold(SelectionOverlay *overlay)
{
    // An overlay that is still hiding can report the pointer entering; without this check it would
    // grab the keyboard again after the end.
    if (m_ended)
        return;
    m_holder = overlay;
    overlay->activateWindow();
    overlay->setFocus(Qt::OtherFocusReason);
    // A compositor gives a full-screen window the input by itself and lets
    // no client grab it.
    if (m_placement == Placement::fullScreen)
        return;
    overlay->grabKeyboard();
    if (m_overlays.size() == 1)
        overlay->grabMouse();
}

void ScreenSelection::take(SelectionOverlay *overlay, const QRect &pixels)
{
    if (m_ended)
        return;
    // picture() waits here if the pixels are still being decoded. The cut keeps to what the
    // picture holds: columns 900 to 1099 of a picture 1000 wide give 100 columns.
    QImage picture = overlay->picture().copy(pixels.intersected(overlay->picture().rect()));
    picture.setDevicePixelRatio(overlay->picture().devicePixelRatio());
    end();
    emit selected(picture);
}

void ScreenSelection::pickWindow(SelectionOverlay *overlay, const QPoint &pixel)
{
    if (m_ended)
        return;
    std::optional<QRect> frame = m_windowAt ? m_windowAt(overlay->windowHandle(), pixel) : std::nullopt;
    const QRect screen = overlay->picture().rect();
    // A click on no window (the desktop itself) takes the whole screen.
    QRect pixels = frame ? frame->intersected(screen) : screen;
    if (pixels.isEmpty())
        pixels = screen;
    take(overlay, pixels);
}

void ScreenSelection::screensChanged()
{
    if (m_ended)
        return;
    end();
    emit failed(QCoreApplication::translate("ScreenSelection",
                                            "Die Bildschirme haben sich während der Auswahl geändert"));
}

void ScreenSelection::end()
{
    if (m_ended)
        return;
    // Set before the overlays are touched, so signals caused by releasing or hiding them find the
    // selection already over.
    m_ended = true;
    for (const auto &overlay : m_overlays) {
        overlay->releaseKeyboard();
        overlay->releaseMouse();
        overlay->hideAfterLastFrame();
    }
    disconnect(qGuiApp, nullptr, this, nullptr);
}
