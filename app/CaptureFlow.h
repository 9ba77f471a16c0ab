#pragma once

#include "core/Outcome.h"
#include "editor/EditorController.h"
#include "platform/ScreenCapture.h"
#include "platform/WindowSystem.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Delivery;
class EditorController;
struct LoadedImage;

// The road of one capture: from the request to the editor, and from the
// editor's end to the delivery. At most one capture runs and at most one
// editor is open; a request meanwhile brings the editor forward or is ignored.
//
// A picture that exists already (a file, a pipe, the clipboard) joins the
// road at the editor. It has no window it belongs to: the window in front
// when it was asked for is a terminal or a file manager, where a paste would
// do harm, so it is delivered as if no window had been in front. Its source
// is never kept as the capture file, so nothing of the user's is removed.
class CaptureFlow : public QObject
{
    Q_OBJECT

public:
    CaptureFlow(ScreenCapture &capture, WindowSystem &windows, Delivery &delivery, QObject *parent = nullptr);
    // Quitting with an editor open: the capture file does not outlive Pelkan.
    ~CaptureFlow() override;

    void startCapture();
    // Opens the picture load() gives in the editor. Failed, without calling
    // load(), while an editor is open (it comes forward instead) or a capture
    // runs; failed with load()'s reason when there is no picture.
    Status openPicture(const std::function<Outcome<LoadedImage>()> &load);

    bool isCapturing() const { return m_capturing; }
    EditorController *editor() const { return m_editor.get(); }
    // The temporary file of the capture under way or being edited.
    QString captureFile() const { return m_file; }

    // Shows an alert; the real one unless replaced.
    std::function<void(const QString &message, const QString &reason)> onAlert;
    // Asks the user for the access this desktop needs to capture.
    std::function<void()> onAccessMissing;
    // Handed to every editor this flow opens, for its settings button.
    std::function<void()> onOpenSettings;

signals:
    // The editor is on screen with the capture and its canvas has the focus.
    void editorShown();

private:
    void captured();
    void cancelled();
    void failed(const QString &reason);
    void finished(Outcome<QByteArray> picture);
    void bringEditorForward();
    void showEditor(std::unique_ptr<EditorController> editor);
    EditorController::FinishCallback finishCallback();
    void dropFile();

    ScreenCapture &m_capture;
    WindowSystem &m_windows;
    Delivery &m_delivery;
    bool m_capturing = false;
    std::optional<WindowSystem::WindowId> m_previous;
    QString m_file;
    std::unique_ptr<EditorController> m_editor;
};
