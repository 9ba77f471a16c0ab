#pragma once

#include "platform/WindowSystem.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Hands a finished picture on: saved into the storage folder when the
// settings ask for it, put on the clipboard, and pasted into the chosen
// target once that is in front; a notice says what happened. The waits run
// on the event loop, so a new capture can start while one is pending.
class Delivery : public QObject
{
    Q_OBJECT

public:
    using WindowId = WindowSystem::WindowId;

    static constexpr int checkInterval = 150;  // ms between checks for the target in front
    static constexpr int pasteDelay = 200;     // ms from the target in front to the paste
    static constexpr int attempts = 10;        // further checks after the first

    explicit Delivery(WindowSystem &windows, QObject *parent = nullptr);

    // The user cancelled the editor: the window that was in front gets the focus back.
    void cancelled(std::optional<WindowId> previous);
    // Puts the picture on the clipboard now, while the editor still has the
    // focus: Wayland compositors take a clipboard offer only from a program
    // the user has just given input to. deliver() then keeps this offer.
    void offer(const QByteArray &png);
    void deliver(const QByteArray &png, std::optional<WindowId> previous);
    void pasteWhenFront(WindowId target, int attemptsLeft);

    // WM_CLASS names of the desktop chat clients, by the pasteTarget setting;
    // empty for the previous window.
    static QStringList classNames(int pasteTarget);

    // Where alerts and notices go; the real alert and notice unless replaced.
    std::function<void(const QString &message, const QString &reason)> onAlert;
    std::function<void(const QString &text)> onNotice;

    static QString pressToPasteText(bool saved);
    static QString pasteInChatText(bool saved);
    static QString copiedText();
    static QString pastedText();

private:
    bool save(const QByteArray &png);
    std::optional<WindowId> target(std::optional<WindowId> previous) const;
    void check(WindowId target, int attemptsLeft);
    void notice(const QString &text);

    WindowSystem &m_windows;
    QByteArray m_offered;
};
