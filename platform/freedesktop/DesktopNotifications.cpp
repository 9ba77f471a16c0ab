/*
 * Posts a notice as an asynchronous Notify call on the given bus and learns the outcome later
 * through a call watcher. The id in the answer is kept in m_lastId and sent with the next notice,
 * which is how one notice replaces another.
 */
#include "platform/freedesktop/DesktopNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

DesktopNotifications::DesktopNotifications(const QDBusConnection &bus, QObject *parent)
    : Notifications(parent), m_bus(bus)
{
}

bool DesktopNotifications::post(const QString &text)
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    // Asks the bus whether the name has an owner, which does not start the service. A failed query
    // counts as no service.
    const QDBusReply<bool> running = m_bus.interface()->isServiceRegistered(QString::fromLatin1(service));
    if (!running.isValid() || !running.value())
        return false;

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QString::fromLatin1(service), QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("transient"), true},
        {QStringLiteral("desktop-entry"), QStringLiteral("pelkan")},
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(0))},
    };
    // The second argument is the id to replace: 0 at first, so a new notice appears. If the answer
    // is 7, the next call carries 7.
    call << QStringLiteral("Pelkan") << m_lastId << QStringLiteral("pelkan") << text << QString() << QStringList()
         << hints << int(timeout.count());
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, text] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            emit notShown(text);
            return;
        }
        m_lastId = reply.value();
    });
    // True means the call is on its way; an error in the answer is reported later through
    // notShown().
    return true;
}
