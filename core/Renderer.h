#pragma once

#include "core/Mark.h"
#include "core/RenderStyle.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

class QPainter;

struct TextAttributes {
    QFont font;
    QColor color;
};

// One area that drawing a mark's shape fills, in image pixels: a path, or a
// plain rectangle when the path is empty.
struct ShapeFill {
    QPainterPath path;
    QRectF rect;
    QColor color;

    bool operator==(const ShapeFill &) const = default;
};

// Stateless drawing of marks, shared by the canvas and the export.
//
// The painter handed in must map image pixels with y upwards: one unit is one
// image pixel, the origin is the image's lower-left corner. Each drawing call
// takes the style it draws with; without one it reads the settings anew.
namespace Renderer {

// Every mark's shape in list order, then every non-empty label in list order.
void draw(QPainter &painter, const QList<Mark> &marks, double unit, QSizeF imageSize);
void draw(QPainter &painter, const QList<Mark> &marks, double unit, QSizeF imageSize, const RenderStyle &style);
// One mark's shape without its label; leaves the painter's state as it found it.
void drawShape(QPainter &painter, const Mark &mark, double unit);
void drawShape(QPainter &painter, const Mark &mark, double unit, const RenderStyle &style);
// Every non-empty label in list order: the second half of draw().
void drawLabels(QPainter &painter, const QList<Mark> &marks, double unit, QSizeF imageSize);
void drawLabels(QPainter &painter, const QList<Mark> &marks, double unit, QSizeF imageSize,
                const RenderStyle &style);
// What drawShape() fills, in its order: made once, the fills can be drawn again
// at any scale with the same pixels, without the cost of outlining the strokes.
QList<ShapeFill> shapeFills(const Mark &mark, double unit, const RenderStyle &style);
void drawFills(QPainter &painter, const QList<ShapeFill> &fills);
// A rectangle (image pixels) outside which drawShape() paints nothing for the mark.
QRectF shapeBounds(const Mark &mark, double unit, const RenderStyle &style);

QPainterPath smoothPath(const QList<QPointF> &points);
TextAttributes textAttributes(double unit);
// The ink's prefix followed by the text upper-cased (ß becomes SS).
QString labelText(const Mark &mark);
TextPlacement textPlacement(const Mark &mark, double unit);
// A box of the given size at the placement, pushed inside the image.
QRectF textBox(QSizeF size, const TextPlacement &placement, QSizeF imageSize);
// The rectangle that draw() fills for the mark's label.
QRectF labelBox(const Mark &mark, double unit, QSizeF imageSize);

// Constants in canvas points, multiplied by unit where used.
inline constexpr double labelFontSize = 12;
inline constexpr double labelLetterSpacing = 0.4;
inline constexpr double labelWrapWidth = 300;
inline constexpr double labelPaddingX = 14;
inline constexpr double labelPaddingY = 8;
inline constexpr double labelGap = 6;
inline constexpr double roomNeededBelow = 40;
inline constexpr double blueFieldAlpha = 0.12;

} // namespace Renderer
