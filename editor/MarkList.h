#pragma once

#include "core/Mark.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One change of a MarkList: which mark, how, and the mark before and after,
// so that whoever keeps drawn marks knows what to redraw.
struct MarkChange {
    enum class Kind { appended, removed, text, ink };

    Kind kind = Kind::appended;
    int index = 0;              // the mark's place in the list (for removed: where it was)
    std::optional<Mark> before;  // none when appended
    std::optional<Mark> after;   // none when removed
    quint64 version = 0;        // the list's version after the change
};

// The finished marks of a canvas in drawing order. The four changes below are
// the only ways to alter them; each one that alters something raises the
// version by one, tells onChange and returns what it changed. A change that
// alters nothing (an index outside the list, the same text again) reports
// nothing.
class MarkList
{
public:
    const QList<Mark> &all() const { return m_marks; }
    qsizetype size() const { return m_marks.size(); }
    bool isEmpty() const { return m_marks.isEmpty(); }
    const Mark &operator[](qsizetype index) const { return m_marks[index]; }
    quint64 version() const { return m_version; }

    std::optional<MarkChange> append(const Mark &mark);
    std::optional<MarkChange> removeLast();
    std::optional<MarkChange> setText(int index, const QString &text);
    std::optional<MarkChange> setInk(int index, Ink ink);

    // Called after every change, when set.
    std::function<void(const MarkChange &)> onChange;

private:
    MarkChange changed(MarkChange change);

    QList<Mark> m_marks;
    quint64 m_version = 0;
};
