/*
 * Supplies the default headline, which names two permissions; backends can override it.
 */
#include "platform/ScreenCapture.h"

QString ScreenCapture::accessTitle() const
{
    return tr("Pelkan braucht zwei Erlaubnisse");
}
