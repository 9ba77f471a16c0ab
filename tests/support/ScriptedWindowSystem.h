#pragma once

// A window system whose front window follows a script, for testing the
// waits of the delivery without a desktop: which window is in front at each
// check, what was activated, and when the paste was posted.

#include "platform/WindowSystem.h"

#include <QElapsedTimer>
#include <QList>

class ScriptedWindowSystem : public WindowSystem
{
public:
    // The window that is in front from the given check on (0 = the first).
    std::optional<WindowId> target;
    int frontFromCheck = 0;  // -1: never
    bool input = true;
    QStringList windowClasses;  // the classes of `target`; found by findWindow

    QList<WindowId> activated;
    int checks = 0;
    qint64 pastedAfterMs = -1;  // since the last activation
    QElapsedTimer clock;

    bool canPostInput() const override { return input; }
    std::optional<WindowId> frontWindow() const override
    {
        auto *self = const_cast<ScriptedWindowSystem *>(this);
        const int check = self->checks++;
        if (frontFromCheck >= 0 && check >= frontFromCheck)
            return target;
        return WindowId(1);  // some other window
    }
    std::optional<WindowId> findWindow(const QStringList &classNames) const override
    {
        for (const QString &name : windowClasses)
            if (classNames.contains(name))
                return target;
        return std::nullopt;
    }
    Status activate(WindowId window) override
    {
        activated << window;
        clock.start();
        return Status::done();
    }
    Status postPaste() override
    {
        pastedAfterMs = clock.elapsed();
        return Status::done();
    }
};
