#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QPushButton;
class QWidget;

// Records a new global hot key on the settings window's hot key button: the
// next key press with Ctrl, Alt or Super becomes the stored combination.
//
// It listens only while the settings window has the keyboard focus and ends
// when the window loses it. Seeing presses that go to other programs would
// take a grab of the whole keyboard on X11, which would leave the user's
// desktop without a keyboard while the window is merely in the background;
// a recording that ends with the focus keeps every other program usable.
class HotKeyRecorder : public QObject
{
    Q_OBJECT

public:
    // The button shows the stored combination and starts a recording when clicked.
    HotKeyRecorder(QPushButton *button, QWidget *window);
    ~HotKeyRecorder() override;

    bool isRecording() const { return m_recording; }

    // Called when a recording starts, before the first key is read (the owner
    // lets go of the current hot key so that its press reaches the recorder).
    std::function<void()> onRecordingStart;
    // Called when a recording ends, accepted or not, after the button shows
    // the stored combination again (the owner registers it again).
    std::function<void()> onHotKeyChange;

    // The name a key is stored and shown with, given its position code and Qt's key.
    static QString keyName(int position, int qtKey);

    // The button's text while waiting, and after a press without Ctrl, Alt or Super.
    static QString waitingText();
    static QString hintText();

    // Starts a recording; does nothing while one runs.
    void start();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void capture(const QKeyEvent *event);
    void finish();
    void stop();

    QPointer<QPushButton> m_button;
    QPointer<QWidget> m_window;
    bool m_recording = false;
};
