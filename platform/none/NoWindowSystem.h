/*
 * Answers each window query with "no" or an empty optional at once, so callers need no special
 * case for such a desktop; the two actions fail with a reason.
 */
#pragma once

#include "platform/WindowSystem.h"

// A desktop whose windows Pelkan cannot see or drive.
class NoWindowSystem : public WindowSystem
{
    Q_OBJECT

public:
    using WindowSystem::WindowSystem;

    bool canPostInput() const override { return false; }
    std::optional<WindowId> frontWindow() const override { return std::nullopt; }
    std::optional<WindowId> findWindow(const QStringList &) const override { return std::nullopt; }
    Status activate(WindowId) override;
    Status postPaste() override;
};
