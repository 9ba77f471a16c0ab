#include "app/Alert.h"

#include <QMessageBox>

namespace Alert {

void show(const QString &message, const QString &informativeText)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pelkan"), message, QMessageBox::Ok);
    box.setInformativeText(informativeText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.raise();
    box.activateWindow();
    box.exec();
}

} // namespace Alert
