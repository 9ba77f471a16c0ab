#pragma once

#include "app/InstanceRequest.h"
#include "core/Outcome.h"

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QSocketNotifier;

// One Pelkan per user: the running one listens on a local socket in the
// user's private runtime folder ($XDG_RUNTIME_DIR); a later start hands its
// request to it and ends.
//
// A plain Unix socket with a socket notifier rather than QLocalServer: the
// exchange is one short line each way, and QtNetwork with the libraries it pulls in
// (Kerberos, proxy lookup) would be the largest part of an idle Pelkan.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The folder must be private to the user (the runtime folder is).
    explicit SingleInstance(const QString &folder = runtimeFolder(), QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString runtimeFolder();
    QString socketPath() const { return m_socketPath; }

    // Serialises starts that race each other, from before forward() until
    // after listen(); false when another start holds it for seconds.
    bool lock();
    void unlock();

    // Hands the request to the running Pelkan: done(true) when it took it,
    // done(false) when none runs (a socket left by a dead one counts as none),
    // failed with its reason when it refused, or when one is there but does
    // not answer in time.
    Outcome<bool> forward(const InstanceRequest &request);

    // Becomes the running Pelkan; a socket left behind by a dead one is
    // replaced (only call after forward() found none, under the lock).
    Status listen();
    // Stops listening and removes the socket, so that a successor started
    // right after finds none.
    void close();

    // How long a later start waits for the answer to a request: opening a
    // picture answers only once the picture is read.
    static int answerTimeoutMs(InstanceRequest::Kind kind);

    // Called for each well-formed request while the asking process waits;
    // what it returns is the answer. Work that must not delay or cut off the
    // answer (quitting) is for the handler to schedule. Without a handler
    // every request is taken.
    std::function<Status(const InstanceRequest &request)> onRequest;

private:
    void acceptClients();
    void serve(int client);

    QString m_socketPath;
    QLockFile m_lock;
    int m_listener = -1;
    quint64 m_socketInode = 0;
    QSocketNotifier *m_notifier = nullptr;
};
