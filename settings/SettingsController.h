#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class HotKeyRecorder;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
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
    // The hot key shown elsewhere has changed: the button and the hint follow.
    void hotKeyTextChanged();
    // The window, or null before the first show().
    QWidget *window() const { return m_window.get(); }

    // The hot key recorder's calls: its start (let go of the hot key) and its end
    // (register the stored one again).
    std::function<void()> onRecordingStart;
    std::function<void()> onHotKeyChange;
    // Where the keys cannot be recorded here (recordsHotKey false), the
    // button asks the desktop to bind again, which lets the user choose the
    // key in the desktop's own dialog; it shows hotKeyText. A hotKeyHint
    // (how to bind Pelkan in the desktop's settings) gets a line of its own.
    std::function<bool()> recordsHotKey;
    std::function<void()> onRebindHotKey;
    std::function<QString()> hotKeyText;
    std::function<QString()> hotKeyHint;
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
    QPushButton *rebindButton();
    QLabel *hintLine();
    void updateHotKeyRow();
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
    QPushButton *m_rebindButton = nullptr;
    QLabel *m_hintLine = nullptr;
};
