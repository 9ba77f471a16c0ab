#pragma once

#include <QObject>
#include <QString>

// Takes one interactive screenshot of a region into a PNG file. One capture
// runs at a time; each start ends in exactly one of the three signals.
class ScreenCapture : public QObject
{
    Q_OBJECT

public:
    // Whether this desktop lets Pelkan capture: granted, missing until the
    // user allows it, or not possible here at all (nothing to ask for).
    enum class Access { granted, missing, unsupported };

    using QObject::QObject;

    virtual Access access() const = 0;
    // The headline of the permission alert.
    virtual QString accessTitle() const;
    // Asks the desktop for access where it has a way to ask; German text that
    // tells the user what to allow where, for the permission alert.
    virtual void requestAccess() {}
    virtual QString accessHint() const = 0;

    // Writes the picture to targetFile, or nothing when the user cancels.
    virtual void start(const QString &targetFile) = 0;

signals:
    void captured();
    void cancelled();
    void failed(const QString &reason);
};
