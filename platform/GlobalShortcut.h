#pragma once

#include "core/HotKeyCombo.h"

#include <QObject>
#include <QString>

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

    // The key as the desktop reports it, where the desktop decides which key
    // it is; empty where the bound combination is the one asked for.
    virtual QString displayText() const { return {}; }
    // Whether Pelkan can read a new combination from the keyboard itself.
    // Where it cannot, binding again lets the desktop ask in its own dialog.
    virtual bool canRecordKeys() const { return true; }
    // Where the desktop lends no global keys to programs at all: how the user
    // binds `pelkan --capture` in the desktop's keyboard settings instead.
    // Empty elsewhere, and once a binding worked.
    virtual QString manualBindingHint() const { return {}; }

signals:
    // Once per press of the bound combination; holding it down is one press.
    void activated();
    // displayText() has changed.
    void displayTextChanged();
};
