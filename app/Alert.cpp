#include "app/Alert.h"

#include <QMessageBox>

#include <cstdio>

namespace Alert {

void show(const QString &message, const QString &informativeText)
{
    // Also where a terminal or a log sees it: an alert may open where the
    // user does not look, or on no screen at all.
    std::fputs(qPrintable(QStringLiteral("pelkan: %1: %2\n").arg(message, informativeText)), stderr);
    std::fflush(stderr);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pelkan"), message, QMessageBox::Ok);
    box.setInformativeText(informativeText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.raise();
    box.activateWindow();
    box.exec();
}

} // namespace Alert
