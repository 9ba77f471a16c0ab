#pragma once

#include "core/Mark.h"
#include "core/RenderStyle.h"
#include "core/Renderer.h"

#include <QList>

// The fills of each finished mark's shape, kept from frame to frame. They
// depend on the mark, the unit and the style alone, not on the zoom, so a
// zoom step or a scroll fills kept outlines instead of outlining every stroke
// again. A kept entry is used only for the very mark it was made from.
class OutlineCache
{
public:
    // Makes the fills of the mark at index unless they are kept; afterwards
    // fills(index) may be read and drawn from any thread, also from two at
    // once, until the next call of this.
    void prepare(qsizetype index, const Mark &mark, double unit, const RenderStyle &style);
    const QList<ShapeFill> &fills(qsizetype index) const { return m_entries[index].fills; }
    // Forgets the entries of marks beyond the first count.
    void keepFirst(qsizetype count);

private:
    struct Entry {
        Mark mark;
        QList<ShapeFill> fills;
        bool made = false;
    };
    double m_unit = 0;
    RenderStyle m_style;
    QList<Entry> m_entries;
};
