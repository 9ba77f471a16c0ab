#pragma once

#include "core/Mark.h"
#include "core/RenderStyle.h"
#include "core/Renderer.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The fills of each finished mark's shape and the image rectangles its shape
// and label cover, kept from frame to frame. They depend on the mark, the
// unit, the style and the image's size alone, not on the zoom, so a zoom step
// or a scroll fills kept outlines instead of outlining every stroke again, and
// places kept boxes instead of laying out every label again. A kept entry is
// used only for the very mark it was made from.
class OutlineCache
{
public:
    struct Bounds {
        QRectF shape;
        QRectF label;  // empty when the mark has no label
    };

    // Makes the fills of the mark at index unless they are kept; afterwards
    // fills(index) may be read and drawn from any thread, also from two at
    // once, until the next call of this.
    void prepare(qsizetype index, const Mark &mark, double unit, const RenderStyle &style);
    const QList<ShapeFill> &fills(qsizetype index) const { return m_entries[index].fills; }
    const Bounds &bounds(qsizetype index, const Mark &mark, double unit, const RenderStyle &style,
                         QSizeF imageSize);
    // Forgets the entries of marks beyond the first count.
    void keepFirst(qsizetype count);

private:
    struct Entry {
        Mark mark;
        QList<ShapeFill> fills;
        bool made = false;
        std::optional<Bounds> bounds;
    };
    // The entry for the mark at index, emptied unless it was made from this
    // very mark with these values.
    Entry &entryFor(qsizetype index, const Mark &mark, double unit, const RenderStyle &style, QSizeF imageSize);

    double m_unit = 0;
    RenderStyle m_style;
    QSizeF m_imageSize;
    QList<Entry> m_entries;
};
