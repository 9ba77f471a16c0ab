#pragma once

#include <QString>

// A modal alert in front of everything: the message names what failed, the
// informative text says why (usually the system's own words).
namespace Alert {

void show(const QString &message, const QString &informativeText);

}
