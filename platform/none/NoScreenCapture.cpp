#include "platform/none/NoScreenCapture.h"

#include <QCoreApplication>
#include <QTimer>

QString NoScreenCapture::reason()
{
    return QCoreApplication::translate("NoScreenCapture",
                                       "Bildschirmfotos sind auf diesem Desktop mit Pelkan nicht möglich");
}

QString NoScreenCapture::accessHint() const
{
    return reason();
}

void NoScreenCapture::start(const QString &)
{
    // Reported from the event loop, as a real capture would, so that callers
    // see the same order of events on every desktop.
    QTimer::singleShot(0, this, [this] { emit failed(reason()); });
}
