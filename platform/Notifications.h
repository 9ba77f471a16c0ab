#pragma once

#include <QObject>
#include <QString>

// Short notices through the desktop, where the desktop shows them better than
// a window of Pelkan's could (a Wayland window cannot place itself). Where
// this says no, Pelkan shows its own notice window.
class Notifications : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // True when the desktop took the notice; false when the caller must show
    // it itself. A notice the desktop turns down later comes back as notShown().
    virtual bool post(const QString &text) = 0;

signals:
    void notShown(const QString &text);
};
