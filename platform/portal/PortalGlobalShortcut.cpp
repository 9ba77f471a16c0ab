/*
 * Binds the hot key in a chain of asynchronous portal calls. bind() drops the previous session,
 * checks that the portal exists and asks for a new session; the answer's handle goes into
 * m_session, after which the signals are subscribed and the shortcut is bound. The binding's
 * answer and later ShortcutsChanged signals both end in takeTrigger(), which keeps the shown key
 * current. One m_request serves both calls in turn, and a non-empty m_session is what lets
 * incoming signals through.
 */
#include "platform/portal/PortalGlobalShortcut.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QUuid>

namespace {

constexpr auto shortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr auto sessionInterface = "org.freedesktop.portal.Session";

// A nested D-Bus value arrives still packed as a QDBusArgument and is unpacked here with the
// operator below; a variant that already holds the list is read directly. A missing or unrelated
// value gives an empty list.
QList<PortalShortcut> shortcutsOf(const QVariant &value)
{
    QList<PortalShortcut> shortcuts;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> shortcuts;
    else
        shortcuts = value.value<QList<PortalShortcut>>();
    return shortcuts;
}

} // namespace

// Writes the id and then the properties as one D-Bus structure. The reading operator must keep the
// same order, because D-Bus identifies structure members by position.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

PortalGlobalShortcut::PortalGlobalShortcut(const QDBusConnection &bus, QObject *parent)
    : GlobalShortcut(parent), m_bus(bus), m_request(bus, tr("Tastenkürzel"))
{
    // Both types must be known to Qt D-Bus before bindShortcut() sends a list of them and before a
    // slot taking such a list is connected.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalGlobalShortcut::~PortalGlobalShortcut()
{
    closeSession();
}

QString PortalGlobalShortcut::description()
{
    return tr("Screenshot markieren");
}

QString PortalGlobalShortcut::displayTrigger(const QString &description)
{
    // A description that cannot be read as a key combination is shown as the desktop wrote it,
    // without surrounding spaces.
    const std::optional<HotKeyCombo> combo = HotKeyCombo::fromPortalTrigger(description.trimmed());
    return combo ? combo->text() : description.trimmed();
}

void PortalGlobalShortcut::setTimeouts(std::chrono::milliseconds session, std::chrono::milliseconds bind)
{
    m_sessionTimeout = session;
    m_bindTimeout = bind;
}

QString PortalGlobalShortcut::manualBindingHint() const
{
    // m_offered starts as true, so no hint appears until a bind() has found the portal missing.
    if (m_offered)
        return {};
    return tr("Dieser Desktop bietet Programmen keine globalen Tastenkürzel. Lege in den Tastatur-Einstellungen "
              "des Desktops ein eigenes Tastenkürzel für den Befehl »pelkan --capture« an.");
}

GlobalShortcut::Binding PortalGlobalShortcut::bind(const HotKeyCombo &combo)
{
    // Ends the earlier session first, so that two sessions never hold the shortcut at once. This
    // also clears the shown trigger, even if the portal then turns out to be missing.
    release();
    m_offered = PortalRequest::isOffered(m_bus, QString::fromLatin1(shortcutsInterface));
    if (!m_offered)
        return Binding::unsupported;
    createSession(combo);
    return Binding::bound;
}

// The trigger is emptied before the signals go out, so a receiver that calls displayText() already
// sees the new state. With no trigger set, nothing is emitted.
void PortalGlobalShortcut::release()
{
    closeSession();
    if (!m_trigger.isEmpty()) {
        m_trigger.clear();
        emit triggerChanged(m_trigger);
        emit displayTextChanged();
    }
}

void PortalGlobalShortcut::closeSession()
{
    // A request under way is abandoned; its answer can no longer reach us.
    m_request.abandon();
    subscribe(false);
    // Close is sent without waiting for an answer. Clearing m_session makes both signal slots
    // ignore whatever still arrives for the old session.
    if (!m_session.isEmpty()) {
        m_bus.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(PortalRequest::service), m_session,
                                                       QString::fromLatin1(sessionInterface), QStringLiteral("Close")));
        m_session.clear();
    }
}

void PortalGlobalShortcut::createSession(const HotKeyCombo &combo)
{
    const QVariantMap options{
        {QStringLiteral("session_handle_token"),
         QStringLiteral("pelkan_") + QUuid::createUuid().toString(QUuid::Id128)},
    };
    // The combination is captured by value, since the answer comes long after bind() has returned
    // and its argument may be gone.
    m_request.send(QString::fromLatin1(shortcutsInterface), QStringLiteral("CreateSession"), {}, options,
                   m_sessionTimeout, [this, combo](const Outcome<QVariantMap> &outcome) {
                       if (!outcome.isDone()) {
                           emit bindFailed(outcome.isFailed() ? outcome.reason()
                                                              : tr("Das Tastenkürzel wurde nicht eingerichtet"));
                           return;
                       }
                       const QVariant handle = outcome.value().value(QStringLiteral("session_handle"));
                       // The handle may come as a string or as an object path. A plain string is
                       // taken as it is, and the metatype check keeps it from going through a
                       // conversion to an object path.
                       m_session = handle.canConvert<QDBusObjectPath>() && handle.metaType() != QMetaType::fromType<QString>()
                                       ? handle.value<QDBusObjectPath>().path()
                                       : handle.toString();
                       if (m_session.isEmpty()) {
                           emit bindFailed(tr("Tastenkürzel: Das Desktop-Portal hat keine Sitzung geöffnet"));
                           return;
                       }
                       // Subscribed before binding, so that a change the desktop reports meanwhile
                       // is not missed; m_session is already set, so the slots can recognise it.
                       // Sending again from inside the request's callback works because
                       // PortalRequest lets go of the finished callback before calling it.
                       subscribe(true);
                       bindShortcut(combo);
                   });
}

void PortalGlobalShortcut::bindShortcut(const HotKeyCombo &combo)
{
    QVariantMap properties{{QStringLiteral("description"), description()}};
    // A combination without a portal form is still bound, just without a preferred key, which
    // leaves the choice to the desktop.
    if (const std::optional<QString> trigger = combo.portalTrigger())
        properties.insert(QStringLiteral("preferred_trigger"), *trigger);
    const QList<PortalShortcut> shortcuts{{QString::fromLatin1(shortcutId), properties}};
    m_request.send(QString::fromLatin1(shortcutsInterface), QStringLiteral("BindShortcuts"),
                   {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString()}, {},
                   m_bindTimeout, [this](const Outcome<QVariantMap> &outcome) {
                       // The key is taken from the answer, not from the combination asked for, as
                       // the desktop may have assigned another. A cancelled request has no reason
                       // of its own and gets the general text.
                       if (outcome.isDone())
                           takeTrigger(shortcutsOf(outcome.value().value(QStringLiteral("shortcuts"))));
                       else
                           emit bindFailed(outcome.isFailed() ? outcome.reason()
                                                              : tr("Das Tastenkürzel wurde nicht eingerichtet"));
                   });
}

// Entries with other ids are skipped, and a list without this shortcut leaves the trigger as it
// was. Signals go out only when the displayed text differs, so a repeated answer causes no
// updates.
void PortalGlobalShortcut::takeTrigger(const QList<PortalShortcut> &shortcuts)
{
    for (const PortalShortcut &shortcut : shortcuts) {
        if (shortcut.id != QLatin1String(shortcutId))
            continue;
        const QString shown =
            displayTrigger(shortcut.properties.value(QStringLiteral("trigger_description")).toString());
        if (shown != m_trigger) {
            m_trigger = shown;
            emit triggerChanged(m_trigger);
            emit displayTextChanged();
        }
    }
}

// Connecting and disconnecting must name the same service, path, interface, signal and slot, or
// the old subscription stays in place. The slot signatures are matched as text and must follow the
// declarations in the header.
void PortalGlobalShortcut::subscribe(bool on)
{
    const QString service = QString::fromLatin1(PortalRequest::service);
    const QString path = QString::fromLatin1(PortalRequest::objectPath);
    const QString interface = QString::fromLatin1(shortcutsInterface);
    if (on) {
        m_bus.connect(service, path, interface, QStringLiteral("Activated"), this,
                      SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        m_bus.connect(service, path, interface, QStringLiteral("ShortcutsChanged"), this,
                      SLOT(onShortcutsChanged(QDBusObjectPath, QList<PortalShortcut>)));
    } else {
        m_bus.disconnect(service, path, interface, QStringLiteral("Activated"), this,
                         SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        m_bus.disconnect(service, path, interface, QStringLiteral("ShortcutsChanged"), this,
                         SLOT(onShortcutsChanged(QDBusObjectPath, QList<PortalShortcut>)));
    }
}

void PortalGlobalShortcut::onActivated(const QDBusObjectPath &session, const QString &id, qulonglong,
                                       const QVariantMap &)
{
    // The portal sends Activated to every client; only Pelkan's session counts.
    if (!m_session.isEmpty() && session.path() == m_session && id == QLatin1String(shortcutId))
        emit activated();
}

void PortalGlobalShortcut::onShortcutsChanged(const QDBusObjectPath &session, const QList<PortalShortcut> &shortcuts)
{
    // Other sessions' changes are dropped here, as are those arriving before a session is open or
    // after it has closed.
    if (!m_session.isEmpty() && session.path() == m_session)
        takeTrigger(shortcuts);
}
