#pragma once

#include "core/HotKeyCombo.h"

#include <QObject>

// One system-wide key combination that reaches Pelkan whichever window has
// the focus.
class GlobalShortcut : public QObject
{
    Q_OBJECT

public:
    // bound: it fires from now on; taken: another program holds it;
    // unsupported: this desktop gives Pelkan no global keys.
    enum class Binding { bound, taken, unsupported };

    using QObject::QObject;

    // Releases an earlier binding first.
    virtual Binding bind(const HotKeyCombo &combo) = 0;
    virtual void release() = 0;

signals:
    void activated();
};
