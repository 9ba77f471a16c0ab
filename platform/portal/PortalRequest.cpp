/*
 * Carries out one portal request at a time: the method call only opens a request object, and the
 * result follows as a Response signal on that object's path. send() subscribes to the path, makes
 * the call and starts the timer; a response, a call error or a timeout then leads to finish(),
 * which hands over the outcome once. A non-empty m_finished marks a request as pending, and
 * m_generation tells late answers to older calls from the current one. abandon() ends a request
 * without calling back.
 */
#include "platform/portal/PortalRequest.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLocale>
#include <QUuid>

namespace {

constexpr auto requestInterface = "org.freedesktop.portal.Request";

QString freshToken()
{
    // Unique for the connection's lifetime: an answer to an abandoned request
    // can never be taken for the answer to a later one.
    return QStringLiteral("pelkan_") + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

PortalRequest::PortalRequest(const QDBusConnection &bus, const QString &what, QObject *parent)
    : QObject(parent), m_bus(bus), m_what(what)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PortalRequest::onTimeout);
}

PortalRequest::~PortalRequest()
{
    unsubscribe();
}

// Builds the path the portal derives from the caller's bus name and token. For ":1.42" and
// "pelkan_ab" the colon goes, the dot becomes an underscore, and the path ends in
// "/1_42/pelkan_ab".
QString PortalRequest::predictedPath(const QString &uniqueName, const QString &token)
{
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// Reads the interface's version property and takes any regular reply as a yes, whatever the
// number. The call blocks the calling thread for up to 5000 ms; an error or no reply means not
// offered.
bool PortalRequest::isOffered(const QDBusConnection &bus, const QString &interface)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(objectPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({interface, QStringLiteral("version")});
    QDBusConnection connection = bus;
    const QDBusMessage reply = connection.call(get, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void PortalRequest::send(const QString &interface, const QString &method, const QVariantList &arguments,
                         QVariantMap options, std::chrono::milliseconds timeout, Finished finished)
{
    // A request still pending is replaced: its subscription ends and its callback is overwritten
    // without being called.
    unsubscribe();
    m_finished = std::move(finished);
    m_refused = false;
    m_timeout = timeout;
    // Each send() and abandon() raises the number. If a call went out as 1 and was abandoned, the
    // next one is 3, and the late reply to 1 no longer matches.
    const quint64 generation = ++m_generation;
    if (!m_bus.isConnected()) {
        // Reported from the event loop, so that the callback does not run before send() has
        // returned. An abandon() or a new send() in between cancels the report.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation)
                finish(Outcome<QVariantMap>::failed(
                    tr("%1: Pelkan erreicht den D-Bus der Sitzung nicht, über den das Desktop-Portal antwortet")
                        .arg(m_what)));
        });
        return;
    }
    const QString token = freshToken();
    // The portal builds the request path from this token, so it must be the same one that goes
    // into the predicted path.
    options.insert(QStringLiteral("handle_token"), token);
    // Subscribed first: a fast portal may answer before the call returns.
    subscribe(predictedPath(m_bus.baseService(), token));

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(objectPath),
                                                       interface, method);
    // Options go last, after the method's own arguments, as the portal methods expect.
    call.setArguments(arguments + QVariantList{options});
    // The timer covers the whole wait up to the Response signal, while the timeout given to the
    // call covers just its immediate reply.
    m_timer.start(timeout);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(timeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (!m_finished || generation != m_generation)
            return; // answered or timed out already
        // A successful reply carries the request's path and not the result, so the request stays
        // pending until Response arrives.
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            finish(Outcome<QVariantMap>::failed(errorReason(reply.error().name(), reply.error().message())));
            return;
        }
        // Portals before version 0.9 chose the path themselves.
        if (reply.value().path() != m_path)
            subscribe(reply.value().path());
    });
}

void PortalRequest::abandon()
{
    // Raising the generation silences the watcher of a call still under way, which cannot be taken
    // back. Nothing is sent to the portal here.
    ++m_generation;
    m_timer.stop();
    unsubscribe();
    m_finished = nullptr;
}

// Holds one path at a time: the previous subscription goes before the new one is made, and m_path
// remembers what to disconnect.
void PortalRequest::subscribe(const QString &path)
{
    unsubscribe();
    m_path = path;
    m_bus.connect(QString::fromLatin1(service), m_path, QString::fromLatin1(requestInterface),
                  QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::unsubscribe()
{
    // An empty path means there is no subscription, so repeated calls do no harm.
    if (m_path.isEmpty())
        return;
    m_bus.disconnect(QString::fromLatin1(service), m_path, QString::fromLatin1(requestInterface),
                     QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    m_path.clear();
}

void PortalRequest::onResponse(uint response, const QVariantMap &results)
{
    if (!m_finished)
        return;
    // The portal answers 0 for success and 1 when the user cancelled. Other codes set m_refused,
    // which distinguishes a refusal from a timeout or a call error; send() resets it.
    switch (response) {
    case 0:
        finish(Outcome<QVariantMap>::done(results));
        break;
    case 1:
        finish(Outcome<QVariantMap>::cancelled());
        break;
    default:
        m_refused = true;
        finish(Outcome<QVariantMap>::failed(
            tr("%1: Das Desktop-Portal hat die Anfrage abgelehnt oder konnte sie nicht ausführen").arg(m_what)));
        break;
    }
}

void PortalRequest::onTimeout()
{
    if (!m_finished)
        return;
    // Withdrawn, so that the desktop does not leave a dialog open for nothing.
    if (!m_path.isEmpty()) {
        // Must come before finish(), which unsubscribes and so clears the path needed here.
        m_bus.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(service), m_path,
                                                       QString::fromLatin1(requestInterface), QStringLiteral("Close")));
    }
    // Fractions survive for short timeouts: 2500 ms gives 2.5 and reads "2,5" in German, while
    // 30000 ms reads "30".
    const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(m_timeout).count();
    finish(Outcome<QVariantMap>::failed(tr("%1: Das Desktop-Portal hat nach %2 Sekunden nicht geantwortet")
                                            .arg(m_what, QLocale(QLocale::German).toString(seconds, 'g', 3))));
}

// The callback is moved out and the member emptied before the call, so the callback may start the
// next request with send() without having it wiped afterwards. A second finish() finds nothing to
// call.
void PortalRequest::finish(const Outcome<QVariantMap> &outcome)
{
    m_timer.stop();
    unsubscribe();
    Finished finished = std::move(m_finished);
    m_finished = nullptr;
    if (finished)
        finished(outcome);
}

// Errors that show the portal, its object or its method to be absent get one common text, and
// missing answers another. The rest quote the error's message, or its name when the message is
// empty.
QString PortalRequest::errorReason(const QString &errorName, const QString &message) const
{
    static const QStringList missing{
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
    };
    if (missing.contains(errorName))
        return tr("%1: Dieser Desktop bietet kein passendes Desktop-Portal an").arg(m_what);
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return tr("%1: Das Desktop-Portal antwortet nicht").arg(m_what);
    return tr("%1: Das Desktop-Portal meldet einen Fehler (%2)").arg(m_what, message.isEmpty() ? errorName : message);
}
