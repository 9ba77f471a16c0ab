/*
 * Turns marks into filled shapes and paints them, and their text labels, with a painter whose y
 * axis points up. shapeFills converts a mark into coloured paths and rectangles without needing a
 * painter, and drawFills paints such a list. Labels are laid out by one function for both
 * measuring and drawing. unit scales label metrics, the usual arrow head size and the style's line
 * width, while points and a mark's own width are used as given. Overloads without a style read the
 * settings on each call.
 */
#include "core/Renderer.h"

#include "core/LabelFont.h"
#include "core/PathFill.h"
#include "core/Palette.h"
#include "core/WrappedText.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace Renderer {

namespace {

// A mark's own width wins and is not scaled: with a style width of 3 and unit 2, a mark without a
// width gets 6, one of width 5 stays at 5.
double strokeWidth(const Mark &mark, double unit, const RenderStyle &style)
{
    return mark.width > 0 ? mark.width : style.lineWidth * unit;
}

// The length of an arrow's head: a share of the arrow, at least its usual size.
double arrowHead(double length, double width, double unit)
{
    return std::min(0.6 * length, std::max(16 * unit, 4 * width));
}

// Sorts the corners, so a rectangle dragged in any direction has no negative width or height.
QRectF spannedRect(QPointF a, QPointF b)
{
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

QPen pen(const QColor &color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    QPen p(color, width, Qt::SolidLine, cap, join);
    p.setMiterLimit(10);  // the usual miter limit of vector drawing
    return p;
}

// Strokes are filled as outlines made here: Qt's own stroking of straight
// segments depends on the bounds of the device drawn on, so a mark would
// differ by a shade at its edges between a window and a buffer holding part
// of it (the canvas keeps such buffers).
ShapeFill strokeOutline(const QPainterPath &path, const QPen &pen)
{
    return {QPainterPathStroker(pen).createStroke(path), QRectF(), pen.color()};
}

ShapeFill plainRect(const QRectF &rect, const QColor &color)
{
    return {QPainterPath(), rect, color};
}

QList<ShapeFill> eraseFills(const Mark &mark, double width)
{
    // Erasing paints over the picture: with the mark's own fill if it has one, otherwise white.
    const QColor paint = mark.fill.value_or(QColor(Qt::white));
    if (mark.tool == Tool::rect)
        return {plainRect(spannedRect(mark.points.first(), mark.points.last()), paint)};
    // Every tool other than rect erases along the smoothed line through its points.
    return {strokeOutline(smoothPath(mark.points), pen(paint, width, Qt::RoundCap, Qt::RoundJoin))};
}

QList<ShapeFill> fieldFills(const Mark &mark, const QColor &color, double width)
{
    QList<ShapeFill> fills;
    const QRectF r = spannedRect(mark.points.first(), mark.points.last());
    // The translucent area goes first so that the outline lies on top of it. The outline is
    // centred on the rectangle's edge, half of its width falling outside.
    if (mark.ink == Ink::blue) {
        QColor translucent = color;
        translucent.setAlphaF(blueFieldAlpha);
        fills.append(plainRect(r, translucent));
    }
    QPainterPath outline;
    outline.addRect(r);
    fills.append(strokeOutline(outline, pen(color, width, Qt::SquareCap, Qt::MiterJoin)));
    return fills;
}

QList<ShapeFill> arrowFills(QPointF tail, QPointF tip, const QColor &color, double width, double unit)
{
    const QPointF d = tip - tail;
    const double length = std::hypot(d.x(), d.y());
    // Tail and tip coincide, so there is no direction to divide out; written this way the test
    // also catches NaN.
    if (!(length > 0))
        return {};
    const QPointF u = d / length;
    const QPointF normal(-u.y(), u.x());
    const double head = arrowHead(length, width, unit);

    QPainterPath shaft(tail);
    // The shaft stops inside the head, short of the tip, so its square end does not blunt the
    // point. Length 100, width 3 and unit 1 give a head of 16: the shaft's path ends 12.8 before
    // the tip, the triangle's base lies 16 before it and reaches 8 to each side. At length 10 the
    // head shrinks to 6.
    shaft.lineTo(tip - 0.8 * head * u);

    const QPointF base = tip - head * u;
    QPainterPath triangle(tip);
    triangle.lineTo(base + head / 2 * normal);
    triangle.lineTo(base - head / 2 * normal);
    triangle.closeSubpath();
    triangle.setFillRule(Qt::WindingFill);
    return {strokeOutline(shaft, pen(color, width, Qt::SquareCap, Qt::MiterJoin)), {triangle, QRectF(), color}};
}

struct LaidOutLabel {
    WrappedText text;
    QRectF box;
};

// Used by both drawLabel and labelBox, so the reported box is the painted one. The text size is
// rounded up before padding is added; the padding constants cover both sides together, which is
// why drawLabel offsets the text by half of them.
LaidOutLabel layOutLabel(const Mark &mark, double unit, QSizeF imageSize)
{
    WrappedText text(labelText(mark), textAttributes(unit).font, labelWrapWidth * unit);
    const QSizeF boxSize(std::ceil(text.size().width()) + labelPaddingX * unit,
                         std::ceil(text.size().height()) + labelPaddingY * unit);
    const QRectF box = textBox(boxSize, textPlacement(mark, unit), imageSize);
    return {std::move(text), box};
}

void drawLabel(QPainter &painter, const Mark &mark, double unit, QSizeF imageSize, const RenderStyle &style)
{
    const LaidOutLabel label = layOutLabel(mark, unit, imageSize);
    painter.fillRect(label.box, style.inkColor(mark.ink));

    // Text is drawn upright: flip back to y-down with the origin at the box's top-left.
    painter.save();
    // QRectF::bottom() is y plus height, hence the upper edge while y points up.
    painter.translate(label.box.left(), label.box.bottom());
    painter.scale(1, -1);
    painter.setPen(Palette::ink());
    label.text.draw(painter, QPointF(labelPaddingX / 2 * unit, labelPaddingY / 2 * unit));
    painter.restore();
}

} // namespace

// Inner points serve as control points and the curve passes through the midpoints between them,
// which joins the pieces without corners. With three points, one curve runs from the first to the
// midpoint of the last two, then a straight line reaches the last.
QPainterPath smoothPath(const QList<QPointF> &points)
{
    QPainterPath path;
    const qsizetype n = points.size();
    if (n == 0)
        return path;
    path.moveTo(points[0]);
    if (n == 1) {
        // A lone moveTo leaves nothing to stroke; this tiny segment lets a single click show as a
        // dot.
        path.lineTo(points[0] + QPointF(0.01, 0));
    } else if (n == 2) {
        path.lineTo(points[1]);
    } else {
        for (qsizetype i = 1; i + 1 < n; ++i)
            path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
        path.lineTo(points[n - 1]);
    }
    return path;
}

void drawShape(QPainter &painter, const Mark &mark, double unit)
{
    drawShape(painter, mark, unit, RenderStyle::fromSettings());
}

void drawShape(QPainter &painter, const Mark &mark, double unit, const RenderStyle &style)
{
    drawFills(painter, shapeFills(mark, unit, style));
}

// The returned order is the painting order. The empty check protects the first() and last() calls
// further down, and the eraser is handled before the tool because its ink overrides the usual look
// of every tool.
QList<ShapeFill> shapeFills(const Mark &mark, double unit, const RenderStyle &style)
{
    if (mark.points.isEmpty())
        return {};
    const double width = strokeWidth(mark, unit, style);
    if (mark.ink == Ink::erase)
        return eraseFills(mark, width);
    const QColor color = style.inkColor(mark.ink);
    switch (mark.tool) {
    case Tool::pen:
        return {strokeOutline(smoothPath(mark.points), pen(color, width, Qt::SquareCap, Qt::MiterJoin))};
    case Tool::rect:
        return fieldFills(mark, color, width);
    case Tool::arrow:
        return arrowFills(mark.points.first(), mark.points.last(), color, width, unit);
    }
    return {};
}

void drawFills(QPainter &painter, const QList<ShapeFill> &fills)
{
    if (fills.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ShapeFill &fill : fills) {
        // An empty path marks a fill that is given by its rectangle.
        if (fill.path.isEmpty())
            painter.fillRect(fill.rect, fill.color);
        else
            PathFill::fill(painter, fill.path, fill.color);
    }
    painter.restore();
}

void draw(QPainter &painter, const QList<Mark> &marks, double unit, QSizeF imageSize)
{
    draw(painter, marks, unit, imageSize, RenderStyle::fromSettings());
}

void draw(QPainter &painter, const QList<Mark> &marks, double unit, QSizeF imageSize, const RenderStyle &style)
{
    if (marks.isEmpty())
        return;
    // All shapes come before any label, so a later mark's shape cannot cover an earlier mark's
    // text.
    for (const Mark &mark : marks)
        drawShape(painter, mark, unit, style);
    drawLabels(painter, marks, unit, imageSize, style);
}

void drawLabels(QPainter &painter, const QList<Mark> &marks, double unit, QSizeF imageSize)
{
    drawLabels(painter, marks, unit, imageSize, RenderStyle::fromSettings());
}

void drawLabels(QPainter &painter, const QList<Mark> &marks, double unit, QSizeF imageSize,
                const RenderStyle &style)
{
    for (const Mark &mark : marks) {
        // labelText adds a prefix even to empty text, so without this test such marks would get a
        // label holding the prefix alone.
        if (!mark.text.isEmpty())
            drawLabel(painter, mark, unit, imageSize, style);
    }
}

// Covers the shape only, not its label. The points' bounds suffice as a base because the smoothed
// curve never leaves the hull of its points.
QRectF shapeBounds(const Mark &mark, double unit, const RenderStyle &style)
{
    if (mark.points.isEmpty())
        return QRectF();
    double left = mark.points.first().x(), right = left;
    double bottom = mark.points.first().y(), top = bottom;
    for (const QPointF &p : mark.points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        bottom = std::min(bottom, p.y());
        top = std::max(top, p.y());
    }
    // Caps and mitred corners reach at most half the width times the miter
    // limit of 10 past the points; an arrow's head spreads half its length
    // beside the tip.
    const double width = strokeWidth(mark, unit, style);
    double reach = 5 * width;
    if (mark.tool == Tool::arrow) {
        // For two points this diagonal is the arrow's length; with more it is no shorter than
        // first to last, so the head is not underestimated.
        const double length = std::hypot(right - left, top - bottom);
        reach = std::max(reach, arrowHead(length, width, unit));
    }
    return QRectF(QPointF(left, bottom), QPointF(right, top)).adjusted(-reach, -reach, reach, reach);
}

TextAttributes textAttributes(double unit)
{
    return {LabelFont::font(labelFontSize * unit, labelLetterSpacing * unit), Palette::ink()};
}

QString labelText(const Mark &mark)
{
    const QString prefix = mark.ink == Ink::blue ? QStringLiteral("ÄNDERUNG\n") : QStringLiteral("– ");
    // QString::toUpper applies the full Unicode mapping, independent of the locale.
    return prefix + mark.text.toUpper();
}

// The corner is where the box is anchored; right and down say which way it extends from there. An
// arrow's label hangs on the tail, away from the tip: tail (100, 50) and tip (40, 90) put it to
// the right and below.
TextPlacement textPlacement(const Mark &mark, double unit)
{
    if (mark.tool == Tool::arrow && mark.points.size() == 2) {
        const QPointF tail = mark.points[0];
        const QPointF tip = mark.points[1];
        return {tail, tail.x() >= tip.x(), tip.y() >= tail.y()};
    }
    double minX = 0, minY = 0, maxY = 0;
    if (!mark.points.isEmpty()) {
        minX = minY = std::numeric_limits<double>::infinity();
        maxY = -std::numeric_limits<double>::infinity();
        for (const QPointF &p : mark.points) {
            minX = std::min(minX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    }
    const double gap = labelGap * unit;
    // Below the mark is preferred; if too little room remains above the picture's lower edge at y
    // = 0, the label goes above the mark.
    if ((minY - gap) - roomNeededBelow * unit >= 0)
        return {QPointF(minX, minY - gap), true, true};
    return {QPointF(minX, maxY + gap), true, false};
}

QRectF textBox(QSizeF size, const TextPlacement &placement, QSizeF imageSize)
{
    const double w = size.width();
    const double h = size.height();
    double x = placement.right ? placement.corner.x() : placement.corner.x() - w;
    double y = placement.down ? placement.corner.y() - h : placement.corner.y();
    // Pushes the box back into the picture: at width 100, a box 30 wide starting at 85 moves to
    // 70. A box larger than the picture starts at 0 and sticks out at the far side.
    x = std::min(std::max(x, 0.0), std::max(imageSize.width() - w, 0.0));
    y = std::min(std::max(y, 0.0), std::max(imageSize.height() - h, 0.0));
    return QRectF(x, y, w, h);
}

// Does not check for text, so a mark without any yields the box of its bare prefix.
QRectF labelBox(const Mark &mark, double unit, QSizeF imageSize)
{
    return layOutLabel(mark, unit, imageSize).box;
}

} // namespace Renderer
