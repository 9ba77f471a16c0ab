#pragma once

// A com.canonical.dbusmenu menu read and used as a panel does: the layout
// with GetLayout, AboutToShow before showing it, Event to choose an item.

#include <QDBusArgument>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QTest>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QVariantMap>

struct DBusMenuItem {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuItem> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    bool isSeparator() const { return properties.value(QStringLiteral("type")).toString() == QLatin1String("separator"); }
    int toggleState() const { return properties.value(QStringLiteral("toggle-state"), -1).toInt(); }
};

class DBusMenu
{
public:
    DBusMenu(QDBusConnection bus, QString service, QString path)
        : m_bus(bus), m_service(std::move(service)), m_path(std::move(path))
    {
    }

    // The whole tree; an item with id -1 when the call failed.
    DBusMenuItem layout()
    {
        QDBusMessage call = method("GetLayout");
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = callServing(call);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return {-1, {{QStringLiteral("error"), reply.errorMessage()}}, {}};
        return read(reply.arguments().at(1).value<QDBusArgument>());
    }

    bool aboutToShow(int id = 0)
    {
        QDBusMessage call = method("AboutToShow");
        call << id;
        return callServing(call).type() == QDBusMessage::ReplyMessage;
    }

    // Sent without waiting: the item may open a modal dialog before it answers.
    void click(int id)
    {
        QDBusMessage call = method("Event");
        call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
             << uint(QDateTime::currentSecsSinceEpoch());
        m_bus.send(call);
    }

    // Waits for the reply with the event loop running: the item may call the
    // watcher in this process meanwhile, which must not wait for us.
    static QDBusMessage callServing(QDBusConnection bus, const QDBusMessage &call)
    {
        QDBusPendingCall pending = bus.asyncCall(call, 10000);
        QElapsedTimer waited;
        waited.start();
        while (!pending.isFinished() && waited.elapsed() < 11000)
            QTest::qWait(10);
        return pending.isFinished() ? pending.reply() : QDBusMessage();
    }

private:
    QDBusMessage callServing(const QDBusMessage &call) { return callServing(m_bus, call); }

    QDBusMessage method(const char *name)
    {
        return QDBusMessage::createMethodCall(m_service, m_path, QStringLiteral("com.canonical.dbusmenu"),
                                              QString::fromLatin1(name));
    }

    // (ia{sv}av), the children being variants holding the same structure.
    static DBusMenuItem read(const QDBusArgument &argument)
    {
        DBusMenuItem item;
        argument.beginStructure();
        argument >> item.id;
        argument >> item.properties;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant child;
            argument >> child;
            item.children << read(child.variant().value<QDBusArgument>());
        }
        argument.endArray();
        argument.endStructure();
        return item;
    }

    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
};
