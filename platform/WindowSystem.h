#pragma once

#include "core/Outcome.h"

#include <QObject>
#include <QStringList>

#include <optional>

// The other programs' windows: which one is in front, finding one by its
// class, bringing it to the front and pasting into it.
class WindowSystem : public QObject
{
    Q_OBJECT

public:
    using WindowId = quint64;

    using QObject::QObject;

    // Whether Pelkan may post synthetic keys (the paste) on this desktop.
    virtual bool canPostInput() const = 0;
    virtual std::optional<WindowId> frontWindow() const = 0;
    // The first window whose class is one of classNames.
    virtual std::optional<WindowId> findWindow(const QStringList &classNames) const = 0;
    virtual Status activate(WindowId window) = 0;
    // Ctrl+V to the window in front.
    virtual Status postPaste() = 0;
};
