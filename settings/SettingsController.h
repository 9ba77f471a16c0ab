#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class HotKeyRecorder;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// The settings window: one row per setting, each control writing its setting
// the moment it changes. Built on the first show() and kept, so a later show()
// brings it back as it was. What lies outside the settings file (the hot key
// registration, the autostart entry, the folder in use) is reached through the
// function objects below, which the application sets.
class SettingsController : public QObject
{
    Q_OBJECT

public:
    explicit SettingsController(QObject *parent = nullptr);
    ~SettingsController() override;

    void show();
    // The window, or null before the first show().
    QWidget *window() const { return m_window.get(); }

    // The hot key recorder's calls: its start (let go of the hot key) and its end
    // (register the stored one again).
    std::function<void()> onRecordingStart;
    std::function<void()> onHotKeyChange;
    // The storage folder in use now (the stored one or its default).
    std::function<QString()> folder;
    // Whether the autostart entry is on, and turning it on or off; false when
    // that failed.
    std::function<bool()> loginItemEnabled;
    std::function<bool(bool on)> setLoginItemEnabled;

    // The window title and the accept button of the folder dialog.
    static QString title();
    static QString chooseButtonText();

private:
    void build();
    void buildControls(QGridLayout *grid);
    void addRow(QGridLayout *grid, const QString &label, QWidget *control);
    QPushButton *hotKeyButton();
    QPushButton *folderButton();
    QComboBox *colorMenu(int selected, void (*write)(int));
    QComboBox *eraseMenu();
    QLineEdit *deleteTextField();
    QWidget *widthChoice();
    QComboBox *pasteTargetMenu();
    QCheckBox *checkBox(const QString &title, bool on, void (*write)(bool));
    QCheckBox *loginBox();

    void chooseFolder();
    void loginChanged(bool on);

    std::unique_ptr<QWidget> m_window;
    QPushButton *m_folderButton = nullptr;
    QCheckBox *m_loginBox = nullptr;
    HotKeyRecorder *m_recorder = nullptr;
};
