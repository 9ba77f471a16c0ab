// The floor the tray benchmark compares Pelkan with: a Qt tray application
// with an icon and a one-item menu, nothing else.

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(Qt::darkGray);
    painter.drawEllipse(4, 4, 24, 24);
    painter.end();
    QMenu menu;
    menu.addAction(QStringLiteral("Beenden"), &app, &QCoreApplication::quit);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.setContextMenu(&menu);
    icon.show();
    return app.exec();
}
