#pragma once

#include "platform/GlobalShortcut.h"

// A desktop that gives Pelkan no global keys.
class NoGlobalShortcut : public GlobalShortcut
{
    Q_OBJECT

public:
    using GlobalShortcut::GlobalShortcut;

    Binding bind(const HotKeyCombo &) override { return Binding::unsupported; }
    void release() override {}
};
