/*
 * Takes one picture at a time from its source to the editor and on to the delivery. startCapture()
 * only starts a capture, whose result arrives through the signals connected in the constructor;
 * openPicture() loads its picture at once and joins at showEditor(). The editor reports its end
 * through finishCallback() to finished(), which closes it, removes the file and hands the result
 * on. m_capturing and m_editor together tell whether the flow is busy, and both entrances check
 * them first.
 */
#include "app/CaptureFlow.h"

#include "app/Alert.h"
#include "app/CaptureFile.h"
#include "app/Delivery.h"
#include "app/PictureSource.h"
#include "core/ImageLoader.h"
#include "editor/CanvasView.h"

#include <QPointer>
#include <QWidget>

CaptureFlow::CaptureFlow(ScreenCapture &capture, WindowSystem &windows, Delivery &delivery, QObject *parent)
    : QObject(parent), m_capture(capture), m_windows(windows), m_delivery(delivery)
{
    onAlert = [](const QString &message, const QString &reason) { Alert::show(message, reason); };
    connect(&m_capture, &ScreenCapture::captured, this, &CaptureFlow::captured);
    connect(&m_capture, &ScreenCapture::cancelled, this, &CaptureFlow::cancelled);
    connect(&m_capture, &ScreenCapture::failed, this, &CaptureFlow::failed);
}

CaptureFlow::~CaptureFlow()
{
    m_editor.reset();
    dropFile();
}

void CaptureFlow::startCapture()
{
    if (m_editor) {
        bringEditorForward();
        return;
    }
    if (m_capturing)
        return;
    if (m_capture.access() == ScreenCapture::Access::missing) {
        if (onAccessMissing)
            onAccessMissing();
        return;
    }
    // Asked before the capture starts, because later Pelkan's own editor would be the window in
    // front.
    m_previous = m_windows.frontWindow();
    const auto file = CaptureFile::create();
    if (!file.isDone()) {
        if (onAlert)
            onAlert(tr("Screenshot fehlgeschlagen"), file.reason());
        return;
    }
    // The file name and the flag are set before start(), so that a signal sent from within start()
    // finds the capture under way.
    m_file = file.value();
    m_capturing = true;
    m_capture.start(m_file);
}

Status CaptureFlow::openPicture(const std::function<Outcome<LoadedImage>()> &load)
{
    if (m_editor) {
        bringEditorForward();
        return Status::failed(tr("In Pelkan ist schon ein Bild offen: erst fertig markieren oder abbrechen"));
    }
    if (m_capturing)
        return Status::failed(tr("Pelkan nimmt gerade ein Bildschirmfoto auf"));
    Outcome<LoadedImage> picture = load();
    if (!picture.isDone())
        return Status::failed(picture.isFailed() ? picture.reason() : PictureSource::unreadableText());
    // A cancelled or failed capture leaves its window in m_previous; without this reset the opened
    // picture would be delivered to it.
    m_previous.reset();
    std::unique_ptr<EditorController> editor = EditorController::open(std::move(picture.value()), finishCallback());
    if (!editor)
        return Status::failed(PictureSource::unreadableText());
    showEditor(std::move(editor));
    return Status::done();
}

EditorController::FinishCallback CaptureFlow::finishCallback()
{
    // Should the callback outlive the flow, the QPointer is null and the call does nothing.
    QPointer<CaptureFlow> self(this);
    return [self](Outcome<QByteArray> picture) {
        if (self)
            self->finished(std::move(picture));
    };
}

void CaptureFlow::showEditor(std::unique_ptr<EditorController> editor)
{
    m_editor = std::move(editor);
    m_editor->onOpenSettings = onOpenSettings;
    bringEditorForward();
    emit editorShown();
}

void CaptureFlow::bringEditorForward()
{
    QWidget *window = m_editor->window();
    window->show();
    window->raise();
    window->activateWindow();
    m_editor->canvas()->setFocus(Qt::OtherFocusReason);
}

void CaptureFlow::captured()
{
    // A signal with no capture under way is dropped, so a repeated one cannot open a second
    // editor.
    if (!m_capturing)
        return;
    m_capturing = false;
    std::unique_ptr<EditorController> editor = EditorController::open(m_file, finishCallback());
    if (!editor) {
        // Not a picture after all: nothing to show, nothing to keep.
        dropFile();
        return;
    }
    showEditor(std::move(editor));
}

void CaptureFlow::cancelled()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    dropFile();
}

void CaptureFlow::failed(const QString &reason)
{
    if (!m_capturing)
        return;
    m_capturing = false;
    dropFile();
    if (onAlert)
        onAlert(tr("Screenshot fehlgeschlagen"), reason);
}

void CaptureFlow::finished(Outcome<QByteArray> picture)
{
    // A failed export leaves the editor open with the marks; it has told the
    // user why, and the user can try again.
    if (picture.isFailed())
        return;
    if (picture.isDone())
        m_delivery.offer(picture.value());
    // The picture was passed by value, so it outlives the editor that made it.
    m_editor.reset();
    dropFile();
    // The window serves one delivery: m_previous is already empty when the delivery runs.
    const std::optional<WindowSystem::WindowId> previous = std::exchange(m_previous, std::nullopt);
    if (picture.isDone())
        m_delivery.deliver(picture.value(), previous);
    else
        m_delivery.cancelled(previous);
}

void CaptureFlow::dropFile()
{
    // For an opened picture m_file is empty and nothing is removed. Clearing the name makes a
    // second call harmless.
    CaptureFile::remove(m_file);
    m_file.clear();
}
