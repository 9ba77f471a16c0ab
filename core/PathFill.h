#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QRegion>

class QPainter;
class QPainterPath;

// Fills the outlines of marks antialiased, straight into an image in memory.
//
// Qt's rasteriser gathers the cells of one fill in a small fixed pool; a long
// stroke at screen scale crowds far more cells into a band of rows than the
// pool holds, so it halves the band and walks the whole outline again, over
// and over, and keeps each row's cells in a list it searches for every new
// one. A zoom step spent most of its time there. This fill gathers each row's
// cells in an array, sorts them once and blends the runs between them: the
// same exact-area coverage, nonzero winding, in one walk of the outline.
//
// A pixel's value depends on the outline and the pixel alone, not on the clip
// or on where the image starts, so that a part of a view drawn by itself
// shows the same pixels as the whole view. Curves are flattened a little
// differently from Qt, so the pixels are not Qt's to the last shade.
namespace PathFill {

// Fills path with color through painter: directly when the painter draws on
// a 32-bit image in memory, untransformed but for scale and offset, with
// normal blending, clipped to rectangles on whole pixels; through Qt otherwise.
void fill(QPainter &painter, const QPainterPath &path, const QColor &color);

// Polygons (closed, in device pixels, nonzero winding) filled with color into
// image (RGB32 or premultiplied ARGB32) within clip (device pixels). A point
// that is not a number leaves the fill undrawn.
void fill(QImage &image, const QRegion &clip, const QList<QPolygonF> &polygons, const QColor &color);

// The path in device pixels as closed polygons, curves flattened finely
// enough that no point strays by more than a tenth of a pixel.
QList<QPolygonF> devicePolygons(const QPainterPath &path, const QTransform &device);

} // namespace PathFill
