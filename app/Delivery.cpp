/*
 * Takes a finished picture through saving, the clipboard and the paste into a window. deliver()
 * saves, puts the picture on the clipboard unless offer() has just done so with the same bytes,
 * then picks and activates the target. From there pasteWhenFront() and check() take turns on
 * single-shot timers until the target is in front or the checks run out. A failed save does not
 * stop the rest.
 */
#include "app/Delivery.h"

#include "app/Alert.h"
#include "app/AppDelegate.h"
#include "app/ClipboardPicture.h"
#include "app/HUD.h"
#include "app/PictureFolder.h"
#include "core/Prefs.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <utility>

Delivery::Delivery(WindowSystem &windows, QObject *parent) : QObject(parent), m_windows(windows)
{
    onAlert = [](const QString &message, const QString &reason) { Alert::show(message, reason); };
    onNotice = [](const QString &text) { HUD::show(text); };
}

// The first text of each pair is the one for a picture that was also saved;
// a notice never says "Gespeichert" when nothing was saved.
QString Delivery::pressToPasteText(bool saved)
{
    return saved ? tr("✓ Gespeichert & kopiert – Strg+V drücken") : tr("✓ Kopiert – Strg+V drücken");
}

QString Delivery::pasteInChatText(bool saved)
{
    return saved ? tr("✓ Gespeichert & kopiert – im Chat Strg+V drücken") : tr("✓ Kopiert – im Chat Strg+V drücken");
}

QString Delivery::copiedText()
{
    return tr("✓ Kopiert – Strg+V drücken");
}

QString Delivery::pastedText()
{
    return tr("✓ Eingefügt");
}

QStringList Delivery::classNames(int pasteTarget)
{
    switch (pasteTarget) {
    case 1:  // the Claude desktop client (Electron: its class and its instance name)
        return {QStringLiteral("Claude"), QStringLiteral("claude"), QStringLiteral("claude-desktop")};
    case 2:  // the ChatGPT desktop clients for Linux
        return {QStringLiteral("ChatGPT"), QStringLiteral("chatgpt"), QStringLiteral("chatgpt-desktop")};
    default:
        return {};
    }
}

void Delivery::notice(const QString &text)
{
    if (onNotice)
        onNotice(text);
}

void Delivery::cancelled(std::optional<WindowId> previous)
{
    if (previous)
        m_windows.activate(*previous);
}

bool Delivery::save(const QByteArray &png)
{
    // False stands for saving turned off as well as for a failed attempt, so the notices speak of
    // saving only when a file was written. Only the failure raises an alert.
    if (!Prefs::saveFile())
        return false;
    const auto saved = PictureFolder::save(AppDelegate::folder(), png, QDateTime::currentDateTime());
    if (saved.isFailed() && onAlert)
        onAlert(tr("Speichern fehlgeschlagen"), saved.reason());
    return saved.isDone();
}

std::optional<Delivery::WindowId> Delivery::target(std::optional<WindowId> previous) const
{
    const QStringList names = classNames(Prefs::pasteTarget());
    if (names.isEmpty())
        return previous;
    // When the chosen client has no window, previous is not used in its place: the picture must
    // not land in a program the settings did not name.
    return m_windows.findWindow(names);
}

void Delivery::offer(const QByteArray &png)
{
    ClipboardPicture::put(png);
    // Counts for one delivery: deliver() empties it whether or not the bytes match.
    m_offered = png;
}

void Delivery::deliver(const QByteArray &png, std::optional<WindowId> previous)
{
    const bool saved = save(png);
    // A second offer would replace the first with one the compositor may refuse.
    if (std::exchange(m_offered, QByteArray()) != png)
        ClipboardPicture::put(png);
    const std::optional<WindowId> chosen = target(previous);
    // The picture is on the clipboard by now, so without a window to activate the user can still
    // paste by hand.
    if (!chosen || m_windows.activate(*chosen).isFailed()) {
        notice(pasteInChatText(saved));
        return;
    }
    if (Prefs::autoPaste() && m_windows.canPostInput())
        pasteWhenFront(*chosen, attempts);
    else
        notice(pressToPasteText(saved));
}

void Delivery::pasteWhenFront(WindowId target, int attemptsLeft)
{
    // With this as the context object, a check still pending when the Delivery is destroyed does
    // not run.
    QTimer::singleShot(checkInterval, this, [this, target, attemptsLeft] { check(target, attemptsLeft); });
}

void Delivery::check(WindowId target, int attemptsLeft)
{
    // Starting from attempts = 10 there are at most 11 checks, 150 ms apart, so a target that
    // stays behind is given up after about 1.65 s.
    if (m_windows.frontWindow() != std::optional<WindowId>(target)) {
        if (attemptsLeft < 1)
            notice(copiedText());
        else
            pasteWhenFront(target, attemptsLeft - 1);
        return;
    }
    QTimer::singleShot(pasteDelay, this, [this] {
        if (m_windows.postPaste().isDone())
            notice(pastedText());
        else
            notice(copiedText());
    });
}
