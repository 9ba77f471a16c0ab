/*
 * Each edit alters the marks first and then passes through changed(), which numbers and reports
 * it, so onChange already sees the new list and version.
 */
#include "editor/MarkList.h"

std::optional<MarkChange> MarkList::append(const Mark &mark)
{
    m_marks.append(mark);
    return changed({MarkChange::Kind::appended, int(m_marks.size() - 1), std::nullopt, mark});
}

std::optional<MarkChange> MarkList::removeLast()
{
    if (m_marks.isEmpty())
        return std::nullopt;
    const Mark removed = m_marks.takeLast();
    // The list is already shorter, so its size is the index the mark had: 2 when the last of three
    // goes.
    return changed({MarkChange::Kind::removed, int(m_marks.size()), removed, std::nullopt});
}

std::optional<MarkChange> MarkList::setText(int index, const QString &text)
{
    // The range test comes first, as it guards the m_marks[index] read after it.
    if (index < 0 || index >= m_marks.size() || m_marks[index].text == text)
        return std::nullopt;
    const Mark before = m_marks[index];
    m_marks[index].text = text;
    return changed({MarkChange::Kind::text, index, before, m_marks[index]});
}

std::optional<MarkChange> MarkList::setInk(int index, Ink ink)
{
    if (index < 0 || index >= m_marks.size() || m_marks[index].ink == ink)
        return std::nullopt;
    // A copy, not a reference, since the next line overwrites the ink in place.
    const Mark before = m_marks[index];
    m_marks[index].ink = ink;
    return changed({MarkChange::Kind::ink, index, before, m_marks[index]});
}

MarkChange MarkList::changed(MarkChange change)
{
    change.version = ++m_version;
    if (onChange)
        onChange(change);
    return change;
}
