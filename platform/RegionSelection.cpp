/*
 * Turns pointer and key input for one screen into selection steps. The state is a crosshair, an
 * optional anchor and a drag flag; the region is computed from the first two whenever it is asked
 * for. Positions are clamped before they are stored, and a set drag flag implies a set anchor.
 */
#include "platform/RegionSelection.h"

#include <algorithm>
#include <cstdlib>

RegionSelection::RegionSelection(QSize bounds, int clickTolerance)
    : m_bounds(bounds.expandedTo(QSize(1, 1))), m_clickTolerance(clickTolerance)
{
}

QRect RegionSelection::region() const
{
    if (!m_anchor)
        return QRect();
    const QPoint topLeft(std::min(m_anchor->x(), m_crosshair.x()), std::min(m_anchor->y(), m_crosshair.y()));
    const QPoint bottomRight(std::max(m_anchor->x(), m_crosshair.x()), std::max(m_anchor->y(), m_crosshair.y()));
    // This QRect constructor counts both corners: anchor (5,5) and crosshair (2,8) give columns 2
    // to 5 and rows 5 to 8, a 4 × 4 region.
    return QRect(topLeft, bottomRight);
}

QPoint RegionSelection::clamped(QPoint pixel) const
{
    return QPoint(std::clamp(pixel.x(), 0, m_bounds.width() - 1), std::clamp(pixel.y(), 0, m_bounds.height() - 1));
}

SelectionStep RegionSelection::moveCrosshair(QPoint pixel)
{
    const QPoint moved = clamped(pixel);
    // An arrow key at the screen's edge ends here as ignored, because clamping leads back to the
    // same pixel.
    if (moved == m_crosshair)
        return {};
    m_crosshair = moved;
    return {SelectionStep::changed, region(), m_crosshair};
}

SelectionStep RegionSelection::pointerMoved(QPoint pixel)
{
    return moveCrosshair(pixel);
}

SelectionStep RegionSelection::pointerPressed(QPoint pixel)
{
    m_crosshair = clamped(pixel);
    m_anchor = m_crosshair;
    m_dragging = true;
    return {SelectionStep::changed, region(), m_crosshair};
}

SelectionStep RegionSelection::pointerReleased(QPoint pixel)
{
    if (!m_dragging)
        return {};
    m_dragging = false;
    m_crosshair = clamped(pixel);
    const QPoint travel = m_crosshair - *m_anchor;
    // With a tolerance of 2, travel of (2,-2) is a click, while (3,0) takes a region 4 pixels
    // wide. A click reports the pressed pixel and clears the anchor.
    if (std::abs(travel.x()) <= m_clickTolerance && std::abs(travel.y()) <= m_clickTolerance) {
        m_crosshair = *m_anchor;
        m_anchor.reset();
        return {SelectionStep::clicked, QRect(), m_crosshair};
    }
    return take();
}

SelectionStep RegionSelection::space()
{
    if (!m_anchor) {
        m_anchor = m_crosshair;
        return {SelectionStep::changed, region(), m_crosshair};
    }
    return take();
}

SelectionStep RegionSelection::take() const
{
    const QRect whole(QPoint(0, 0), m_bounds);
    return {SelectionStep::taken, m_anchor ? region() : whole, m_crosshair};
}

SelectionStep RegionSelection::keyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    // During a drag the pointer owns the selection; only giving up is allowed.
    if (m_dragging && key != Qt::Key_Escape)
        return {};
    const int step = modifiers.testFlag(Qt::ShiftModifier) ? 10 : 1;
    switch (key) {
    case Qt::Key_Left:
        return moveCrosshair(m_crosshair - QPoint(step, 0));
    case Qt::Key_Right:
        return moveCrosshair(m_crosshair + QPoint(step, 0));
    case Qt::Key_Up:
        return moveCrosshair(m_crosshair - QPoint(0, step));
    case Qt::Key_Down:
        return moveCrosshair(m_crosshair + QPoint(0, step));
    case Qt::Key_Space:
        return space();
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return take();
    case Qt::Key_Escape:
        // The button may still be down; its later release is then ignored.
        m_dragging = false;
        return {SelectionStep::cancelled, QRect(), m_crosshair};
    default:
        return {};
    }
}
