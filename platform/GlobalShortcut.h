#pragma once

#include "core/HotKeyCombo.h"

#include <QObject>

// One system-wide key combination that reaches Pelkan whichever window has the
// focus. At most one binding at a time; it goes with release() or the object.
class GlobalShortcut : public QObject
{
    Q_OBJECT

public:
    enum class Binding {
        bound,       // presses of the combination now emit activated()
        taken,       // another program holds it; nothing is bound
        unsupported, // this desktop or this key cannot be bound; nothing is bound
    };

    using QObject::QObject;

    // Releases an earlier binding first, so binding the same combination again works.
    virtual Binding bind(const HotKeyCombo &combo) = 0;
    virtual void release() = 0;

signals:
    // Once per press of the bound combination; holding it down is one press.
    void activated();
};
