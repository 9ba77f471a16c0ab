#include "editor/OutlineCache.h"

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
}

void OutlineCache::keepFirst(qsizetype count)
{
    if (count < m_entries.size())
        m_entries.resize(count);
}
