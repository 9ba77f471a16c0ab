/*
 * Builds the tray menu and turns clicks on its items into signals; the actions themselves happen
 * in whoever connects to those. build() makes a fresh menu and moves the folder and login items
 * over from the old one, so their state survives. aboutToShow is passed on from the menu, which
 * gives the owner the moment to call refresh().
 */
#include "app/StatusMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

StatusMenu::StatusMenu(QObject *parent)
    : QObject(parent)
    , m_folderItem(new QAction(tr("Speicherordner wählen …"), this))
    , m_loginItem(new QAction(tr("Beim Anmelden starten"), this))
{
    m_loginItem->setCheckable(true);
    connect(m_folderItem, &QAction::triggered, this, &StatusMenu::chooseFolderChosen);
    connect(m_loginItem, &QAction::triggered, this, &StatusMenu::loginChosen);
}

StatusMenu::~StatusMenu()
{
    // The menu has no parent, so nothing else in this class would delete it. If it is already
    // gone, the QPointer is null and the delete does nothing.
    delete m_menu;
}

QString StatusMenu::captureTitle(const QString &hotKeyText)
{
    return tr("Screenshot markieren (%1)").arg(hotKeyText);
}

QString StatusMenu::folderTitle(const QString &folderName)
{
    return tr("Speicherordner wählen … (%1)").arg(folderName);
}

QMenu *StatusMenu::build(const QString &hotKeyText)
{
    if (m_menu) {
        m_menu->removeAction(m_folderItem);
        m_menu->removeAction(m_loginItem);
        // Later, not now: the tray may still hold the old menu until it is
        // handed the new one.
        m_menu->deleteLater();
    }
    auto *menu = new QMenu;
    connect(menu, &QMenu::aboutToShow, this, &StatusMenu::aboutToShow);
    connect(menu->addAction(captureTitle(hotKeyText)), &QAction::triggered, this, &StatusMenu::captureChosen);
    connect(menu->addAction(tr("Speicherordner öffnen")), &QAction::triggered, this, &StatusMenu::openFolderChosen);
    menu->addAction(m_folderItem);
    menu->addSeparator();
    QAction *settings = menu->addAction(tr("Einstellungen …"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, &StatusMenu::settingsChosen);
    menu->addAction(m_loginItem);
    connect(menu->addAction(tr("Neu starten")), &QAction::triggered, this, &StatusMenu::relaunchChosen);
    QAction *quit = menu->addAction(tr("Pelkan beenden"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &StatusMenu::quitChosen);
    m_menu = menu;
    return menu;
}

void StatusMenu::refresh(const QString &folderName, bool loginEnabled)
{
    m_folderItem->setText(folderTitle(folderName));
    // setChecked() emits toggled but not triggered, so bringing the tick up to date here does not
    // send loginChosen as a click would.
    m_loginItem->setChecked(loginEnabled);
}
