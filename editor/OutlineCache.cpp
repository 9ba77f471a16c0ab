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

void OutlineCache::prepare(qsizetype index, const Mark &mark, double unit, const RenderStyle &style)
{
    if (unit != m_unit || !(style == m_style)) {
        m_entries.clear();
        m_unit = unit;
        m_style = style;
    }
    if (index >= m_entries.size())
        m_entries.resize(index + 1);
    Entry &entry = m_entries[index];
    if (entry.made && entry.mark == mark)
        return;
    entry = {mark, Renderer::shapeFills(mark, unit, style), true};
    makeReadyForAnyThread(entry.fills);
}

void OutlineCache::keepFirst(qsizetype count)
{
    if (count < m_entries.size())
        m_entries.resize(count);
}
