#pragma once

#include "platform/GlobalShortcut.h"
#include "platform/portal/PortalRequest.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QVariantMap>

#include <chrono>

// One shortcut as the GlobalShortcuts portal lists it: a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(PortalShortcut)

// The hot key through org.freedesktop.portal.GlobalShortcuts: one session,
// one shortcut "capture" with the stored combination as the preferred
// trigger. The desktop decides the key in the end (it may show its own dialog,
// or the user may change it in the desktop's settings), so the trigger it
// reports is what Pelkan shows. bind() answers at once: bound means the
// request is under way; the desktop's answer comes as triggerChanged() or
// bindFailed().
class PortalGlobalShortcut : public GlobalShortcut
{
    Q_OBJECT

public:
    static constexpr auto shortcutId = "capture";
    static constexpr std::chrono::milliseconds defaultSessionTimeout{30000};
    // The desktop may ask the user to confirm or choose the key.
    static constexpr std::chrono::milliseconds defaultBindTimeout{300000};

    explicit PortalGlobalShortcut(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                  QObject *parent = nullptr);
    ~PortalGlobalShortcut() override;

    Binding bind(const HotKeyCombo &combo) override;
    void release() override;
    QString displayText() const override { return m_trigger; }
    // The desktop's own dialog chooses the key; no program sees it before.
    bool canRecordKeys() const override { return false; }
    QString manualBindingHint() const override;

    void setTimeouts(std::chrono::milliseconds session, std::chrono::milliseconds bind);

    // The key the desktop reports for the shortcut, as Pelkan shows keys
    // ("Strg+Umschalt+E") where it can read it, else in the desktop's words;
    // empty until the desktop has answered.
    QString trigger() const { return m_trigger; }
    // The display form of a trigger description from the desktop.
    static QString displayTrigger(const QString &description);
    // The German description the desktop shows next to the key.
    static QString description();

signals:
    void triggerChanged(const QString &trigger);
    void bindFailed(const QString &reason);

private slots:
    void onActivated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp,
                     const QVariantMap &options);
    void onShortcutsChanged(const QDBusObjectPath &session, const QList<PortalShortcut> &shortcuts);

private:
    void closeSession();
    void createSession(const HotKeyCombo &combo);
    void bindShortcut(const HotKeyCombo &combo);
    void takeTrigger(const QList<PortalShortcut> &shortcuts);
    void subscribe(bool on);

    QDBusConnection m_bus;
    PortalRequest m_request;
    QString m_session;
    QString m_trigger;
    bool m_offered = true;
    std::chrono::milliseconds m_sessionTimeout = defaultSessionTimeout;
    std::chrono::milliseconds m_bindTimeout = defaultBindTimeout;
};
