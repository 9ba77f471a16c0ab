/*
 * Turns down activation and pasting with a translated reason the caller can show, whatever window
 * is asked for and without any side effect.
 */
#include "platform/none/NoWindowSystem.h"

#include <QCoreApplication>

Status NoWindowSystem::activate(WindowId)
{
    return Status::failed(QCoreApplication::translate(
        "NoWindowSystem", "Andere Fenster nach vorne holen ist auf diesem Desktop nicht möglich"));
}

Status NoWindowSystem::postPaste()
{
    return Status::failed(
        QCoreApplication::translate("NoWindowSystem", "Einfügen ist auf diesem Desktop nicht möglich"));
}
