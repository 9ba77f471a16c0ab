#pragma once

#include "core/Outcome.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>

// One call to an xdg-desktop-portal method that answers later through a
// Request object's Response signal. Done the way that cannot lose the answer:
// the Request's path is predicted from the handle token and its Response
// subscribed before the call goes out, and a portal that never answers ends
// the request as failed after a time limit. Ends exactly once: done with the
// results (response 0), cancelled (1, the user said no: nothing to report),
// or failed with a German reason (any other response, a D-Bus error, no answer).
class PortalRequest : public QObject
{
    Q_OBJECT

public:
    using Finished = std::function<void(const Outcome<QVariantMap> &)>;

    static constexpr auto service = "org.freedesktop.portal.Desktop";
    static constexpr auto objectPath = "/org/freedesktop/portal/desktop";

    // what: the portal's purpose for the failure texts, e.g. "Bildschirmfotos".
    PortalRequest(const QDBusConnection &bus, const QString &what, QObject *parent = nullptr);
    ~PortalRequest() override;

    // Calls interface.method(arguments..., options), adding a fresh
    // handle_token to options; finished runs once, from the event loop.
    void send(const QString &interface, const QString &method, const QVariantList &arguments, QVariantMap options,
              std::chrono::milliseconds timeout, Finished finished);

    // Forgets the request under way: its answer, if any, is ignored and the
    // callback never runs.
    void abandon();

    // Whether the portal itself answered with a refusal (response 2), as
    // opposed to an error or no answer; some portals refuse a request one
    // option could change.
    bool wasRefused() const { return m_refused; }

    // Whether the portal frontend runs and offers the interface (read from
    // its version property; the bus may start the frontend for that).
    static bool isOffered(const QDBusConnection &bus, const QString &interface);

    // The Request object path for a token, as the portal derives it from the
    // caller's unique bus name (":1.42" -> "1_42").
    static QString predictedPath(const QString &uniqueName, const QString &token);

private slots:
    void onResponse(uint response, const QVariantMap &results);

private:
    void subscribe(const QString &path);
    void unsubscribe();
    void finish(const Outcome<QVariantMap> &outcome);
    void onTimeout();
    QString errorReason(const QString &errorName, const QString &message) const;

    QDBusConnection m_bus;
    QString m_what;
    QString m_path;
    QTimer m_timer;
    Finished m_finished;
    std::chrono::milliseconds m_timeout{};
    bool m_refused = false;
    // Tells the reply to a call apart from the replies to earlier ones.
    quint64 m_generation = 0;
};
