#include "app/AppDelegate.h"

#include "app/Alert.h"
#include "app/AppIcon.h"
#include "app/Autostart.h"
#include "app/HUD.h"
#include "app/PictureSource.h"
#include "core/Prefs.h"
#include "core/SettingsStore.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

QPointer<AppDelegate> &sharedDelegate()
{
    static QPointer<AppDelegate> delegate;
    return delegate;
}

// The nearest folder of path that exists, so a dialog can start there.
QString existingFolderAt(QString path)
{
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

} // namespace

AppDelegate::AppDelegate(std::unique_ptr<Platform> platform, QObject *parent)
    : QObject(parent)
    , m_platform(std::move(platform))
    , m_delivery(std::make_unique<Delivery>(m_platform->windows()))
    , m_captureFlow(std::make_unique<CaptureFlow>(m_platform->capture(), m_platform->windows(), *m_delivery))
{
    m_captureFlow->onAccessMissing = [this] { askForPermission(); };
    m_captureFlow->onOpenSettings = [this] { openSettings(); };
    connect(&m_menu, &StatusMenu::aboutToShow, this, &AppDelegate::menuNeedsUpdate);
    connect(&m_menu, &StatusMenu::captureChosen, this, &AppDelegate::startCapture);
    connect(&m_menu, &StatusMenu::openFolderChosen, this, &AppDelegate::openFolder);
    connect(&m_menu, &StatusMenu::chooseFolderChosen, this, &AppDelegate::chooseFolder);
    connect(&m_menu, &StatusMenu::settingsChosen, this, &AppDelegate::openSettings);
    connect(&m_menu, &StatusMenu::loginChosen, this, &AppDelegate::toggleLogin);
    connect(&m_menu, &StatusMenu::relaunchChosen, this, &AppDelegate::relaunch);
    connect(&m_menu, &StatusMenu::quitChosen, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    connect(&m_platform->shortcut(), &GlobalShortcut::activated, this, &AppDelegate::startCapture);
    connect(&m_platform->shortcut(), &GlobalShortcut::displayTextChanged, this, &AppDelegate::hotKeyTextChanged);
    HUD::useDesktop(&m_platform->notifications());
    wireSettings();
}

// The settings window reaches the hot key, the autostart entry and the folder
// only through these; it holds no reference to the delegate that owns it.
void AppDelegate::wireSettings()
{
    m_settings.onRecordingStart = [this] { hotKeyRecordingStarted(); };
    m_settings.onHotKeyChange = [this] { hotKeyChanged(); };
    // Where the desktop chooses the key in its own dialog, the button asks it to.
    m_settings.recordsHotKey = [this] { return m_platform->shortcut().canRecordKeys(); };
    m_settings.onRebindHotKey = [this] { registerHotKey(); };
    m_settings.hotKeyText = [this] { return hotKeyText(); };
    m_settings.hotKeyHint = [this] { return m_platform->shortcut().manualBindingHint(); };
    m_settings.folder = &AppDelegate::folder;
    m_settings.loginItemEnabled = &Autostart::isEnabled;
    m_settings.setLoginItemEnabled = [](bool on) { return !(on ? Autostart::enable() : Autostart::disable()).isFailed(); };
}

AppDelegate::~AppDelegate()
{
    HUD::useDesktop(nullptr);
    m_platform->shortcut().release();
    delete m_statusItem;
}

AppDelegate *AppDelegate::shared()
{
    return sharedDelegate();
}

QString AppDelegate::folder()
{
    const QJsonValue stored = SettingsStore::shared().value(QLatin1String(Prefs::folderKey));
    if (stored.isString() && !stored.toString().isEmpty())
        return QDir::cleanPath(stored.toString());
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Pelkan");
}

QString AppDelegate::hotKeyText() const
{
    const QString reported = m_platform->shortcut().displayText();
    if (!reported.isEmpty())
        return reported;
    if (!m_hotKeyBound && !m_platform->shortcut().manualBindingHint().isEmpty())
        return QStringLiteral("pelkan --capture");
    return Prefs::hotKeyText();
}

QString AppDelegate::toolTip(const QString &hotKeyText)
{
    return tr("Pelkan – %1").arg(hotKeyText);
}

void AppDelegate::start()
{
    // Linux text widgets bring their own editing keys (Strg+Z, X, C, V, A),
    // so unlike a menu-bar application no hidden edit menu is needed.
    createStatusItem();
    buildMenu();
    sharedDelegate() = this;
    // The settings window calls hotKeyRecordingStarted() and hotKeyChanged().
    const GlobalShortcut::Binding binding = registerHotKey();
    if (binding == GlobalShortcut::Binding::taken) {
        Alert::show(tr("%1 ist schon belegt").arg(Prefs::hotKeyText()),
                    tr("Ein anderes Programm benutzt dieses Tastenkürzel. Unter Stift-Menü → Einstellungen "
                       "kannst du ein anderes wählen."));
    }
    // The menu was built before the desktop said whether it has global keys.
    hotKeyTextChanged();
    registerLoginItemOnce();
    checkPermissions();
    m_statusItem->show();
    explainWhenNoTray();
    explainManualBinding();
}

void AppDelegate::explainManualBinding()
{
    const QString hint = m_platform->shortcut().manualBindingHint();
    if (m_hotKeyBound || hint.isEmpty())
        return;
    std::fputs(qPrintable(QStringLiteral("pelkan: %1\n").arg(hint)), stderr);
    std::fflush(stderr);
    // Said once at start; the settings window keeps saying it.
    if (!m_noTrayExplained)
        HUD::show(hint);
}

void AppDelegate::hotKeyTextChanged()
{
    buildMenu();
    if (m_statusItem)
        m_statusItem->setToolTip(toolTip(hotKeyText()));
    m_settings.hotKeyTextChanged();
}

void AppDelegate::createStatusItem()
{
    m_statusItem = new QSystemTrayIcon(AppIcon::icon());
    m_statusItem->setToolTip(toolTip(hotKeyText()));
    // A left click opens the menu too: it is Pelkan's only control surface.
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_menu.menu())
            m_menu.menu()->popup(QCursor::pos());
    });
}

void AppDelegate::registerLoginItemOnce()
{
    SettingsStore &store = SettingsStore::shared();
    const QJsonValue done = store.value(QLatin1String(Prefs::loginItemSetKey));
    if (done.isBool() && done.toBool())
        return;
    // The flag first: a failed registration is not tried again at the next start.
    store.setValue(QLatin1String(Prefs::loginItemSetKey), true);
    Autostart::enable();
}

void AppDelegate::checkPermissions()
{
    // On X11 capturing and synthetic input need no permission, and a desktop
    // Pelkan cannot capture on has nothing to grant; where a part the desktop
    // needs for it is missing, the user learns here what to install.
    if (m_platform->capture().access() == ScreenCapture::Access::missing)
        askForPermission();
}

void AppDelegate::explainWhenNoTray()
{
    if (QSystemTrayIcon::isSystemTrayAvailable() || m_noTrayExplained)
        return;
    m_noTrayExplained = true;
    const QString text = noTrayText();
    std::fputs(qPrintable(QStringLiteral("pelkan: %1\n").arg(text)), stderr);
    std::fflush(stderr);
    HUD::show(text);
}

QString AppDelegate::noTrayText() const
{
    const QString capture = m_hotKeyBound
        ? tr("Bildschirmfoto mit %1 oder »pelkan --capture«").arg(hotKeyText())
        : tr("Bildschirmfoto mit »pelkan --capture«");
    // Qt looks for a tray only once, when the program starts.
    return tr("Kein Infobereich für das Pelkan-Symbol. %1, beenden mit »pelkan --quit«. Pelkan sucht später nicht "
              "erneut danach: Startet die Leiste nachher, Pelkan neu starten.")
        .arg(capture);
}

void AppDelegate::reopen()
{
    openSettings();
}

Status AppDelegate::handle(const InstanceRequest &request)
{
    using Kind = InstanceRequest::Kind;
    switch (request.kind) {
    case Kind::show:
        QTimer::singleShot(0, this, &AppDelegate::reopen);
        return Status::done();
    case Kind::capture:
        QTimer::singleShot(0, this, &AppDelegate::startCapture);
        return Status::done();
    case Kind::quit:
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return Status::done();
    case Kind::open:
        return m_captureFlow->openPicture([&request] { return PictureSource::file(request.path); });
    case Kind::stream:
        return m_captureFlow->openPicture([&request] { return PictureSource::stream(request.path); });
    case Kind::clipboard: {
        // Often asked for from a key binding, with no terminal to read.
        const Status opened =
            m_captureFlow->openPicture([this] { return PictureSource::clipboard(m_platform->clipboard()); });
        if (opened.isFailed())
            HUD::show(opened.reason());
        return opened;
    }
    }
    return Status::failed(tr("Unbekannter Auftrag"));
}

void AppDelegate::startCapture()
{
    m_captureFlow->startCapture();
}

GlobalShortcut::Binding AppDelegate::registerHotKey()
{
    const GlobalShortcut::Binding binding = m_platform->shortcut().bind(HotKeyCombo::fromPrefs());
    m_hotKeyBound = binding == GlobalShortcut::Binding::bound;
    return binding;
}

void AppDelegate::hotKeyRecordingStarted()
{
    m_platform->shortcut().release();
    m_hotKeyBound = false;
}

void AppDelegate::hotKeyChanged()
{
    if (registerHotKey() != GlobalShortcut::Binding::bound)
        QApplication::beep();
    hotKeyTextChanged();
}

void AppDelegate::buildMenu()
{
    QMenu *menu = m_menu.build(hotKeyText());
    if (m_statusItem)
        m_statusItem->setContextMenu(menu);
}

void AppDelegate::menuNeedsUpdate()
{
    m_menu.refresh(QFileInfo(folder()).fileName(), Autostart::isEnabled());
}

void AppDelegate::openFolder()
{
    const QString path = folder();
    QDir().mkpath(path);
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void AppDelegate::chooseFolder()
{
    QFileDialog dialog(nullptr, tr("Speicherordner wählen"), existingFolderAt(folder()));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, tr("Wählen"));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SettingsStore::shared().setValue(QLatin1String(Prefs::folderKey), dialog.selectedFiles().first());
}

void AppDelegate::openSettings()
{
    m_settings.show();
}

void AppDelegate::toggleLogin()
{
    const Status result = Autostart::isEnabled() ? Autostart::disable() : Autostart::enable();
    if (result.isFailed())
        Alert::show(tr("Anmeldeobjekt"), result.reason());
}

void AppDelegate::relaunch()
{
    if (onRelaunch)
        onRelaunch();
    // The shell gets the path as $0, so spaces, quotes and dollar signs in it
    // stay part of the path; the second lets this process end first.
    QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\""),
                                                        QCoreApplication::applicationFilePath()});
    QCoreApplication::quit();
}

void AppDelegate::askForPermission()
{
    m_platform->capture().requestAccess();
    Alert::show(m_platform->capture().accessTitle(), m_platform->capture().accessHint());
}
