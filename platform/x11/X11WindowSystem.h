#pragma once

#include "platform/WindowSystem.h"

// The other programs' windows on X11, through the window manager's EWMH
// properties and messages, and synthetic keys through XTEST.
class X11WindowSystem : public WindowSystem
{
    Q_OBJECT

public:
    using WindowSystem::WindowSystem;

    bool canPostInput() const override;
    std::optional<WindowId> frontWindow() const override;
    std::optional<WindowId> findWindow(const QStringList &classNames) const override;
    Status activate(WindowId window) override;
    Status postPaste() override;
};
