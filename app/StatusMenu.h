#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;

// The tray icon's menu, Pelkan's only control surface between captures. A
// new menu is built whenever the hot key changes; the folder and login items
// live across builds and are brought up to date each time the menu opens.
// Shortcuts show as "Strg+," with KeyNames installed.
class StatusMenu : public QObject
{
    Q_OBJECT

public:
    explicit StatusMenu(QObject *parent = nullptr);
    ~StatusMenu() override;

    // A new menu with the eight items, the first naming hotKeyText; the
    // previous menu gives up the long-lived items and goes.
    QMenu *build(const QString &hotKeyText);
    QMenu *menu() const { return m_menu.data(); }

    QAction *folderItem() const { return m_folderItem; }
    QAction *loginItem() const { return m_loginItem; }
    void refresh(const QString &folderName, bool loginEnabled);

    static QString captureTitle(const QString &hotKeyText);
    static QString folderTitle(const QString &folderName);

signals:
    void aboutToShow();
    void captureChosen();
    void openFolderChosen();
    void chooseFolderChosen();
    void settingsChosen();
    void loginChosen();
    void relaunchChosen();
    void quitChosen();

private:
    QPointer<QMenu> m_menu;
    QAction *m_folderItem;
    QAction *m_loginItem;
};
