#pragma once

#include <QFuture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScreen;
class QWindow;
class OverlayShelf;
class SelectionOverlay;

// One screen frozen at the moment of the capture. Its pixels may still be on
// their way (a picture decoded while the overlay comes on screen); where they
// lie and how they map onto the screen is known from the start.
struct FrozenScreen {
    QScreen *screen = nullptr;
    QFuture<QImage> picture; // device pixels, of this screen or of all screens
    QRect part;              // this screen's pixels in the picture
    double ratio = 1;        // device pixels per logical pixel of the screen

    // A screen's own picture at hand, its device pixel ratio set.
    static FrozenScreen of(QScreen *screen, QImage picture);
};

// A selection over every screen at once: one overlay per screen, the one
// under the pointer holding the keyboard. Ends in exactly one signal: the
// chosen pixels of the frozen picture, a cancel, or a failure (the screens
// changed under the frozen pictures).
class ScreenSelection : public QObject
{
    Q_OBJECT

public:
    // The frame of the window at a pixel of an overlay, in that overlay's
    // pixels; none when no window is there. Given by the desktop backend,
    // which knows how the window manager frames windows.
    using WindowAt = std::function<std::optional<QRect>(QWindow *overlay, QPoint pixel)>;

    // Who puts the overlays on their screens: Pelkan itself at each screen's
    // geometry (X11), or the compositor, asked for each overlay to fill its
    // screen (Wayland, where a window cannot place itself).
    enum class Placement { exact, fullScreen };

    // With a shelf, the overlays come from it where it has them and go back
    // to it at the end.
    ScreenSelection(QList<FrozenScreen> screens, WindowAt windowAt, Placement placement = Placement::exact,
                    OverlayShelf *shelf = nullptr);
    ~ScreenSelection() override;

    void show();
    QList<SelectionOverlay *> overlays() const;

signals:
    // Emitted once the overlays are gone from the screen.
    void selected(const QImage &picture);
    void cancelled();
    void failed(const QString &reason);
    // The overlay under the pointer has been painted and holds the input.
    void shown();

private:
    void hold(SelectionOverlay *overlay);
    void take(SelectionOverlay *overlay, const QRect &pixels);
    void pickWindow(SelectionOverlay *overlay, const QPoint &pixel);
    void screensChanged();
    void end();
    SelectionOverlay *overlayUnderPointer() const;

    std::vector<std::unique_ptr<SelectionOverlay>> m_overlays;
    QPointer<OverlayShelf> m_shelf;
    WindowAt m_windowAt;
    Placement m_placement;
    SelectionOverlay *m_holder = nullptr;
    bool m_ended = false;
    bool m_shown = false;
};
