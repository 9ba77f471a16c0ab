#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

#include <optional>

// What a selection on one screen has come to after an input.
struct SelectionStep {
    enum Kind {
        ignored,    // the input means nothing here
        changed,    // the crosshair or the region moved: repaint
        taken,      // the user chose `region`
        clicked,    // a click without dragging at `at`: the window there is meant
        cancelled,  // the user gave up
    };
    Kind kind = ignored;
    QRect region;
    QPoint at;
};

// The selection of a region on one screen, in the pixels of that screen's
// picture (origin top left), by pointer or keyboard. Corners are pixels, and
// the pixels under both corners belong to the region, so that fixing the same
// pixel twice takes exactly that pixel.
//
// Pointer: press, drag, release takes the region; a release close to the
// press is a click. Keyboard: the arrow keys move the crosshair by one pixel
// (by ten with Shift), Space fixes the first corner and a second Space takes
// the region, Return takes the region (or the whole screen when no corner is
// fixed), Escape cancels. Every position is kept on the screen.
class RegionSelection
{
public:
    // clickTolerance: how far (in pixels, each way) a press may move and
    // still count as a click.
    explicit RegionSelection(QSize bounds, int clickTolerance = 2);

    QSize bounds() const { return m_bounds; }
    QPoint crosshair() const { return m_crosshair; }
    std::optional<QPoint> anchor() const { return m_anchor; }
    bool isDragging() const { return m_dragging; }
    // The rectangle between the anchor and the crosshair; empty without anchor.
    QRect region() const;

    SelectionStep pointerMoved(QPoint pixel);
    SelectionStep pointerPressed(QPoint pixel);
    SelectionStep pointerReleased(QPoint pixel);
    SelectionStep keyPressed(int key, Qt::KeyboardModifiers modifiers);

private:
    QPoint clamped(QPoint pixel) const;
    SelectionStep moveCrosshair(QPoint pixel);
    SelectionStep space();
    SelectionStep take() const;

    QSize m_bounds;
    int m_clickTolerance;
    QPoint m_crosshair;
    std::optional<QPoint> m_anchor;
    bool m_dragging = false;
};
