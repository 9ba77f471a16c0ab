#pragma once

#include "app/CaptureFlow.h"
#include "app/Delivery.h"
#include "app/InstanceRequest.h"
#include "app/StatusMenu.h"
#include "platform/Platform.h"
#include "settings/SettingsController.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QSystemTrayIcon;

// The application between captures: the tray icon and its menu, the global
// hot key, and the answers to the commands and to a second start.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(std::unique_ptr<Platform> platform, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The delegate once start() has run, for parts that hold no reference.
    static AppDelegate *shared();
    // The storage folder: the `folder` setting when set, else Pelkan in the
    // user's pictures folder. Read anew each time; not created here.
    static QString folder();

    // The start-up sequence; returns when the application waits for input.
    void start();

    // A second start of Pelkan was made while this one runs.
    void reopen();
    // What a later start asks for; the answer it gets. Commands run after
    // the answer is on its way, pictures are read before it, so that a
    // picture that cannot be opened is reported to whoever asked.
    Status handle(const InstanceRequest &request);

    void startCapture();
    GlobalShortcut::Binding registerHotKey();
    // The hot key recorder of the settings: while it listens the old
    // combination must not start a capture; when it ends the stored one is
    // bound again and everything that shows it follows.
    void hotKeyRecordingStarted();
    void hotKeyChanged();

    // The status menu and its commands.
    void buildMenu();
    void menuNeedsUpdate();
    void openFolder();
    void chooseFolder();
    void openSettings();
    void toggleLogin();
    void relaunch();
    void askForPermission();

    QSystemTrayIcon *statusItem() const { return m_statusItem; }
    StatusMenu &statusMenu() { return m_menu; }
    SettingsController &settings() { return m_settings; }
    Platform &platform() { return *m_platform; }
    CaptureFlow &captureFlow() { return *m_captureFlow; }
    bool hotKeyBound() const { return m_hotKeyBound; }

    // The hot key as the menu, the tool tip and the settings show it: the
    // key the desktop reports where the desktop chooses it, else the stored
    // combination; the command to bind where the desktop has no global keys.
    QString hotKeyText() const;

    // "Pelkan – Strg+Umschalt+E"
    static QString toolTip(const QString &hotKeyText);
    // What to say when no tray shows the icon.
    QString noTrayText() const;

    // Called before the successor of relaunch() starts, so that it finds no
    // running Pelkan.
    std::function<void()> onRelaunch;

private:
    void createStatusItem();
    void registerLoginItemOnce();
    void checkPermissions();
    void explainWhenNoTray();
    void wireSettings();
    void hotKeyTextChanged();
    void explainManualBinding();

    std::unique_ptr<Platform> m_platform;
    std::unique_ptr<Delivery> m_delivery;
    std::unique_ptr<CaptureFlow> m_captureFlow;
    StatusMenu m_menu;
    SettingsController m_settings;
    QSystemTrayIcon *m_statusItem = nullptr;
    bool m_hotKeyBound = false;
    bool m_noTrayExplained = false;
};
