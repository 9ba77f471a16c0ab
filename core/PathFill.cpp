#include "core/PathFill.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Coordinates in fixed point: 256 steps a pixel.
constexpr int subpixelBits = 8;
constexpr qint64 onePixel = 1 << subpixelBits;
// Curves are flattened to within this many pixels of their true course.
constexpr double flatness = 0.1;
// Outlines are cut back to this many device pixels around the image's
// origin, so that fixed point keeps far from its limits; nothing beyond can
// be seen.
constexpr double farAway = 1 << 20;

// What the edges crossing one pixel leave there, in subpixels: cover is the
// height they span (signed by direction), area twice the area they cut off
// to their left, times their direction.
struct Cell {
    int x;
    int cover;
    qint64 area;
};

// The cells of one fill, row by row, within the columns [left, right) and
// the rows [top, bottom) of the clip. Cells left of the clip gather in one
// cell just left of it, which carries their cover into the clip; cells right
// of it change nothing inside and are dropped.
class Cells
{
public:
    Cells(const QRect &clip, std::vector<std::vector<Cell>> &rows)
        : m_left(clip.left()), m_right(clip.right() + 1), m_top(clip.top()), m_bottom(clip.bottom() + 1),
          m_leftEdge(qint64(m_left) << subpixelBits), m_rightEdge(qint64(m_right) << subpixelBits), m_rows(rows)
    {
        if (m_rows.size() < std::size_t(m_bottom - m_top))
            m_rows.resize(m_bottom - m_top);
        for (int row = 0; row < m_bottom - m_top; ++row)
            m_rows[row].clear();
    }

    void addLine(qint64 x0, qint64 y0, qint64 x1, qint64 y1)
    {
        if (y0 == y1)
            return;
        int direction = 1;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            direction = -1;
        }
        const qint64 firstRow = std::max<qint64>(y0 >> subpixelBits, m_top);
        const qint64 lastRow = std::min<qint64>((y1 - 1) >> subpixelBits, m_bottom - 1);
        if (firstRow > lastRow)
            return;
        // The line's x where it enters each row, stepped exactly: x0 plus
        // floor(dx * (y - y0) / dy), whichever row the walk starts in.
        const qint64 dx = x1 - x0, dy = y1 - y0;
        qint64 ya = std::max(y0, firstRow << subpixelBits);
        Step x(x0, dx * (ya - y0), dy);
        const Step::Increment perRow(dx * onePixel, dy);
        for (qint64 row = firstRow; row <= lastRow; ++row) {
            const qint64 xa = x.value();
            const qint64 yb = std::min(y1, (row + 1) << subpixelBits);
            qint64 xb = x1;
            if (yb != y1) {
                x.advance(yb - ya == onePixel ? perRow : Step::Increment(dx * (yb - ya), dy));
                xb = x.value();
            }
            addRowPiece(int(row), xa, ya, xb, yb, direction);
            ya = yb;
        }
    }

    std::vector<Cell> &row(int y) { return m_rows[y - m_top]; }

private:
    // base + floor(numerator / denominator), advanced by further numerators
    // without a division each step.
    class Step
    {
    public:
        struct Increment {
            Increment(qint64 numerator, qint64 denominator)
                : whole(floorDiv(numerator, denominator)), rest(numerator - whole * denominator)
            {
            }
            qint64 whole, rest;
        };
        Step(qint64 base, qint64 numerator, qint64 denominator) : m_denominator(denominator)
        {
            const Increment start(numerator, denominator);
            m_value = base + start.whole;
            m_rest = start.rest;
        }
        qint64 value() const { return m_value; }
        void advance(const Increment &by)
        {
            m_value += by.whole;
            m_rest += by.rest;
            if (m_rest >= m_denominator) {
                m_rest -= m_denominator;
                ++m_value;
            }
        }

    private:
        // Denominators are positive here.
        static qint64 floorDiv(qint64 a, qint64 b)
        {
            const qint64 q = a / b;
            return q * b > a ? q - 1 : q;
        }
        qint64 m_denominator, m_value, m_rest;
    };

    // Pieces of one edge, and of edges that follow one another, often fall
    // into the same pixel in turn: they share a cell.
    void add(int row, int x, int cover, qint64 area)
    {
        std::vector<Cell> &cells = m_rows[row - m_top];
        if (!cells.empty() && cells.back().x == x) {
            cells.back().cover += cover;
            cells.back().area += area;
            return;
        }
        cells.push_back({x, cover, area});
    }

    // A piece of an edge within one row, from (xa, ya) down to (xb, yb).
    void addRowPiece(int row, qint64 xa, qint64 ya, qint64 xb, qint64 yb, int direction)
    {
        // Walked from left to right; the height is the same either way.
        qint64 lo = xa, hi = xb, yLo = ya, yHi = yb;
        if (lo > hi) {
            std::swap(lo, hi);
            std::swap(yLo, yHi);
        }
        const qint64 left = m_leftEdge, right = m_rightEdge;
        const qint64 firstColumn = lo >> subpixelBits, base = firstColumn << subpixelBits;
        if (lo >= left && lo < right && hi <= base + onePixel) {
            // Within one pixel, as most pieces of a steep edge are.
            add(row, int(firstColumn), direction * int(yb - ya), direction * (yb - ya) * ((lo - base) + (hi - base)));
            return;
        }
        if (lo >= right)
            return;
        if (hi <= left) {
            add(row, m_left - 1, direction * int(yb - ya), 0);
            return;
        }
        // The piece's y where it crosses each column's left side, stepped
        // exactly as for the rows.
        const qint64 dx = hi - lo, dy = yHi - yLo;
        qint64 from = std::max(lo, left);
        Step y(yLo, dy * (from - lo), dx);
        if (from > lo)
            add(row, m_left - 1, direction * int(std::abs(y.value() - yLo)), 0);
        const qint64 end = std::min(hi, right);
        const Step::Increment perColumn(dy * onePixel, dx);
        for (qint64 column = from >> subpixelBits; from < end; ++column) {
            const qint64 yFrom = y.value();
            const qint64 to = std::min(end, (column + 1) << subpixelBits);
            qint64 yTo;
            if (to == hi) {
                yTo = yHi;
            } else {
                y.advance(to - from == onePixel ? perColumn : Step::Increment(dy * (to - from), dx));
                yTo = y.value();
            }
            const qint64 height = std::abs(yTo - yFrom);
            const qint64 columnLeft = column << subpixelBits;
            add(row, int(column), direction * int(height),
                direction * height * ((from - columnLeft) + (to - columnLeft)));
            from = to;
        }
    }

    int m_left, m_right, m_top, m_bottom;
    qint64 m_leftEdge, m_rightEdge;  // the clip's sides in subpixels
    std::vector<std::vector<Cell>> &m_rows;
};

uint byteMul(uint x, uint a)
{
    uint t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

void blendPixel(QRgb &pixel, QRgb color, int alpha)
{
    if (alpha <= 0)
        return;
    const QRgb source = alpha >= 255 ? color : byteMul(color, uint(alpha));
    pixel = source + byteMul(pixel, 255 - qAlpha(source));
}

// Blends color (premultiplied) at coverage alpha over the pixels [from, to).
void blendRun(QRgb *line, int from, int to, QRgb color, int alpha)
{
    if (alpha <= 0 || from >= to)
        return;
    const QRgb source = alpha >= 255 ? color : byteMul(color, uint(alpha));
    const uint keep = 255 - qAlpha(source);
    if (keep == 0) {
        std::fill(line + from, line + to, source);
        return;
    }
    for (int x = from; x < to; ++x)
        line[x] = source + byteMul(line[x], keep);
}

// Coverage 0..255 from twice the covered area in subpixels squared.
int coverage(qint64 doubledArea)
{
    return int(std::min<qint64>(255, std::abs(doubledArea) >> (2 * subpixelBits + 1 - 8)));
}

// Sweeps one row's cells left to right, blending each run of equal coverage
// within [left, right).
void sweepRow(std::vector<Cell> &cells, QRgb *line, int left, int right, QRgb color)
{
    if (cells.empty())
        return;
    const auto byColumn = [](const Cell &a, const Cell &b) { return a.x < b.x; };
    if (cells.size() > 24) {
        std::sort(cells.begin(), cells.end(), byColumn);
    } else {
        // A row's cells come in short sorted runs, one per edge: insertion
        // sort is quickest for the few there are.
        for (std::size_t i = 1; i < cells.size(); ++i) {
            const Cell cell = cells[i];
            std::size_t j = i;
            for (; j > 0 && cells[j - 1].x > cell.x; --j)
                cells[j] = cells[j - 1];
            cells[j] = cell;
        }
    }
    qint64 cover = 0;
    for (std::size_t i = 0; i < cells.size();) {
        const int x = cells[i].x;
        qint64 area = 0;
        for (; i < cells.size() && cells[i].x == x; ++i) {
            cover += cells[i].cover;
            area += cells[i].area;
        }
        if (x >= left && x < right)
            blendPixel(line[x], color, coverage(cover * 2 * onePixel - area));
        const int next = i < cells.size() ? cells[i].x : right;
        blendRun(line, std::max(x + 1, left), std::min(next, right), color, coverage(cover * 2 * onePixel));
    }
}

// Rows ahead of the sweep whose pixels are asked for early: a thin stroke
// touches a few pixels of each row, each in a cache line of its own and
// often a page of its own, and the sweep would otherwise wait for every one.
constexpr int prefetchRows = 4;

void prefetchCells(const std::vector<Cell> &cells, const uchar *line)
{
    const auto *pixels = reinterpret_cast<const QRgb *>(line);
    for (const Cell &cell : cells)
        __builtin_prefetch(pixels + cell.x, 1);
}

qint64 fixedPoint(double v)
{
    return qRound64(v * onePixel);
}

bool isNumber(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool withinReach(const QPointF &p)
{
    return std::abs(p.x()) <= farAway && std::abs(p.y()) <= farAway;
}

// The polygon with every point clamped into the square of side 2 farAway,
// the points where its edges cross the square's sides kept: inside, it covers
// what the polygon covers (the parts outside fold onto the sides, where they
// cancel out or span whole rows), so a mark reaching far off the screen
// still shows its visible part exactly.
QPolygonF cutBack(const QPolygonF &polygon)
{
    const auto clamp = [](double v) { return std::clamp(v, -farAway, farAway); };
    QPolygonF cut;
    QPointF from = polygon.last();
    for (const QPointF &to : polygon) {
        const QPointF d = to - from;
        double crossings[4];
        int count = 0;
        for (double side : {-farAway, farAway}) {
            if (d.x() != 0) {
                const double t = (side - from.x()) / d.x();
                if (t > 0 && t < 1)
                    crossings[count++] = t;
            }
            if (d.y() != 0) {
                const double t = (side - from.y()) / d.y();
                if (t > 0 && t < 1)
                    crossings[count++] = t;
            }
        }
        // In the order met along the edge (at most four).
        for (int i = 1; i < count; ++i) {
            for (int j = i; j > 0 && crossings[j - 1] > crossings[j]; --j)
                std::swap(crossings[j - 1], crossings[j]);
        }
        for (int i = 0; i < count; ++i) {
            const QPointF at = from + crossings[i] * d;
            cut.append(QPointF(clamp(at.x()), clamp(at.y())));
        }
        cut.append(QPointF(clamp(to.x()), clamp(to.y())));
        from = to;
    }
    return cut;
}

// A cubic curve as lines: a curve whose control points bend by d strays at
// most 3/4 d / n² from n equal steps.
void addCubic(QPolygonF &polygon, QPointF p0, QPointF p1, QPointF p2, QPointF p3)
{
    const QPointF d1 = p0 - 2 * p1 + p2;
    const QPointF d2 = p1 - 2 * p2 + p3;
    const double bendSquared = std::max(QPointF::dotProduct(d1, d1), QPointF::dotProduct(d2, d2));
    constexpr double straightEnough = (flatness / 0.75) * (flatness / 0.75);
    if (bendSquared <= straightEnough) {
        polygon.append(p3);
        return;
    }
    const int steps = std::clamp(int(std::ceil(std::sqrt(0.75 * std::sqrt(bendSquared) / flatness))), 1, 1000);
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps, s = 1 - t;
        polygon.append(s * s * s * p0 + 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t * p3);
    }
}

// The clip in device pixels the painter draws within, or nothing when the
// painter's own clip is not one rectangle on whole device pixels.
std::optional<QRegion> deviceClip(QPainter &painter, const QImage &image)
{
    QRegion clip(image.rect());
    const QRegion system = painter.paintEngine()->systemClip();
    if (!system.isEmpty())
        clip &= system;
    if (!painter.hasClipping())
        return clip;
    if (painter.clipRegion().rectCount() != 1)
        return std::nullopt;
    const QRectF bounds = painter.deviceTransform().mapRect(painter.clipBoundingRect());
    const QRect whole = bounds.toRect();
    constexpr double tolerance = 1e-6;
    if (std::abs(bounds.left() - whole.left()) > tolerance || std::abs(bounds.top() - whole.top()) > tolerance ||
        std::abs(bounds.width() - whole.width()) > tolerance || std::abs(bounds.height() - whole.height()) > tolerance)
        return std::nullopt;
    return clip & whole;
}

} // namespace

namespace PathFill {

QList<QPolygonF> devicePolygons(const QPainterPath &path, const QTransform &device)
{
    const bool scaleOnly = device.type() <= QTransform::TxScale;
    const auto map = [&](const QPainterPath::Element &e) {
        return scaleOnly ? QPointF(device.m11() * e.x + device.dx(), device.m22() * e.y + device.dy())
                         : device.map(QPointF(e.x, e.y));
    };
    QList<QPolygonF> polygons;
    QPolygonF current;
    const auto finish = [&] {
        if (current.size() > 2)
            polygons.append(std::move(current));
        current = QPolygonF();
        current.reserve(path.elementCount());
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            finish();
            current.append(map(element));
            break;
        case QPainterPath::LineToElement:
            current.append(map(element));
            break;
        case QPainterPath::CurveToElement:
            addCubic(current, current.last(), map(element), map(path.elementAt(i + 1)), map(path.elementAt(i + 2)));
            i += 2;
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    finish();
    return polygons;
}

void fill(QImage &image, const QRegion &clip, const QList<QPolygonF> &polygons, const QColor &color)
{
    QList<QPolygonF> outline;  // shares the polygons, but those cut back
    QRectF reach;
    for (const QPolygonF &polygon : polygons) {
        if (!std::all_of(polygon.begin(), polygon.end(), isNumber))
            return;
        const bool near = std::all_of(polygon.begin(), polygon.end(), withinReach);
        outline.append(near ? polygon : cutBack(polygon));
        reach |= outline.last().boundingRect();
    }
    const QRect bounds = clip.boundingRect() & image.rect() & reach.toAlignedRect().adjusted(-1, -1, 1, 1);
    if (bounds.isEmpty() || color.alpha() == 0)
        return;
    thread_local std::vector<std::vector<Cell>> rows;
    Cells cells(bounds, rows);
    for (const QPolygonF &polygon : outline) {
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF &a = polygon[i];
            const QPointF &b = polygon[(i + 1) % polygon.size()];
            cells.addLine(fixedPoint(a.x()), fixedPoint(a.y()), fixedPoint(b.x()), fixedPoint(b.y()));
        }
    }
    const QRgb premultiplied = qPremultiply(color.rgba());
    for (const QRect &rect : clip) {
        const QRect part = rect & bounds;
        for (int y = part.top(); y <= part.bottom(); ++y) {
            if (y + prefetchRows <= part.bottom())
                prefetchCells(cells.row(y + prefetchRows), image.constScanLine(y + prefetchRows));
            sweepRow(cells.row(y), reinterpret_cast<QRgb *>(image.scanLine(y)), part.left(), part.right() + 1,
                     premultiplied);
        }
    }
}

void fill(QPainter &painter, const QPainterPath &path, const QColor &color)
{
    QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    const QTransform transform = painter.deviceTransform();
    const bool direct = device && device->devType() == QInternal::Image && transform.type() <= QTransform::TxScale &&
                        painter.testRenderHint(QPainter::Antialiasing) && painter.opacity() == 1 &&
                        painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    QImage *image = direct ? static_cast<QImage *>(device) : nullptr;
    const bool format = image && (image->format() == QImage::Format_RGB32 ||
                                  image->format() == QImage::Format_ARGB32_Premultiplied);
    const std::optional<QRegion> clip = format ? deviceClip(painter, *image) : std::nullopt;
    if (!clip) {
        painter.fillPath(path, color);
        return;
    }
    fill(*image, *clip, devicePolygons(path, transform), color);
}

} // namespace PathFill
