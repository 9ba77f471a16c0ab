#include "editor/OutlineCache.h"

#include <QImage>
#include <QPainter>

namespace {

// Qt turns a path into the form its rasteriser reads on the path's first fill
// and keeps that form in the path's shared data, unguarded: two threads
// filling a new path at once may both make it, and one may free what the
// other still reads. The fills are drawn by the canvas's two threads, so each
// path is filled once here, on the thread that made it, into a single pixel.
void makeReadyForAnyThread(const QList<ShapeFill> &fills)
{
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&pixel);
    for (const ShapeFill &fill : fills) {
        if (!fill.path.isEmpty())
            painter.fillPath(fill.path, fill.color);
    }
}

} // namespace

OutlineCache::Entry &OutlineCache::entryFor(qsizetype index, const Mark &mark, double unit, const RenderStyle &style,
                                            QSizeF imageSize)
{
    if (unit != m_unit || !(style == m_style) || imageSize != m_imageSize) {
        m_entries.clear();
        m_unit = unit;
        m_style = style;
        m_imageSize = imageSize;
    }
    if (index >= m_entries.size())
        m_entries.resize(index + 1);
    Entry &entry = m_entries[index];
    if (!(entry.mark == mark))
        entry = {mark, {}, false, std::nullopt};
    return entry;
}

void OutlineCache::prepare(qsizetype index, const Mark &mark, double unit, const RenderStyle &style)
{
    Entry &entry = entryFor(index, mark, unit, style, m_imageSize);
    if (entry.made)
        return;
    entry.fills = Renderer::shapeFills(mark, unit, style);
    entry.made = true;
    makeReadyForAnyThread(entry.fills);
}

const OutlineCache::Bounds &OutlineCache::bounds(qsizetype index, const Mark &mark, double unit,
                                                 const RenderStyle &style, QSizeF imageSize)
{
    Entry &entry = entryFor(index, mark, unit, style, imageSize);
    if (!entry.bounds) {
        const QRectF label = mark.text.isEmpty() ? QRectF() : Renderer::labelBox(mark, unit, imageSize);
        entry.bounds = Bounds{Renderer::shapeBounds(mark, unit, style), label};
    }
    return *entry.bounds;
}

void OutlineCache::keepFirst(qsizetype count)
{
    if (count < m_entries.size())
        m_entries.resize(count);
}
