#pragma once

#include "core/Outcome.h"
#include "editor/EditorGeometry.h"

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CanvasView;
class EditorToolbar;
class QMessageBox;
class QScrollArea;
class QWidget;
struct LoadedImage;

// One screenshot in an editor window of its own: the canvas in a zoomable
// scroll area above the toolbar. When the user is done the finished picture
// is handed to the owner exactly once, as PNG bytes, or as cancelled when the
// user cancels; either closes the editor. A finish whose export fails closes
// nothing: the owner is told it failed, the user sees why in an alert, and
// the picture stays open with every mark, to be finished again or cancelled.
//
// The window is not shown here: the owner shows it and gives the canvas the
// focus. Closing the window with its close button finishes, like the finish
// button, so that a picture the user marked up is never thrown away.
class EditorController : public QObject
{
    Q_OBJECT

public:
    // Called exactly once with done or cancelled, which closes the editor,
    // and before that with failed for every finish whose export failed.
    using FinishCallback = std::function<void(Outcome<QByteArray>)>;

    // None for a file that cannot be read as an image; onFinish is then never called.
    static std::unique_ptr<EditorController> open(const QString &imagePath, FinishCallback onFinish);
    // The same for a picture already in memory; none for an empty one.
    static std::unique_ptr<EditorController> open(LoadedImage loaded, FinishCallback onFinish);
    ~EditorController() override;

    QWidget *window() const { return m_window; }
    CanvasView *canvas() const { return m_canvas; }
    EditorToolbar *toolbar() const { return m_toolbar; }
    // Pixels per point of the picture, at least 1; scales the exported legend.
    double legendUnit() const { return m_legendUnit; }
    const EditorGeometry &geometry() const { return m_geometry; }

    // Closes an open label, exports, closes the window and hands the bytes on.
    // When the export fails the window stays open, the alert "Export
    // fehlgeschlagen" tells the user why, and the owner gets the failure.
    // Does nothing once the editor is closed.
    void finish();
    // The export of the picture with its marks as finish() makes it, an open
    // label closed first; the window stays as it is.
    Outcome<QByteArray> exportPicture();
    // Closes the window and hands on that the user cancelled. Does nothing
    // once the editor is closed.
    void cancel();
    bool isOpen() const { return m_open; }

    double zoom() const { return m_zoom; }
    void zoomIn();
    void zoomOut();
    void resetZoom();

    // Called by the settings button when set.
    std::function<void()> onOpenSettings;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EditorController(LoadedImage loaded, FinishCallback onFinish);
    void buildWindow(const QImage &image);
    void connectToolbar();
    void connectCanvas();
    void closeWith(Outcome<QByteArray> outcome);
    void reportFailedExport(const QString &reason);
    void showAlert(const QString &text, const QString &reason);
    void giveCanvasFocus();
    void centreWithFrame();

    void chooseInk(int raw);
    void changeLineWidth(double (*step)(double));
    void zoomKey(const QString &key);
    // Sets the zoom, keeping the canvas point under anchor (viewport
    // coordinates; the viewport's centre when none) where it is.
    void setZoom(double zoom, std::optional<QPointF> anchor = std::nullopt);
    std::optional<QPointF> anchorAt(QPointF globalPosition) const;
    bool pinch(QEvent *event);
    bool wheel(QEvent *event);

    // Deleted later rather than at once: the owner may drop the editor from
    // inside a key press or click that is still being delivered to its widgets.
    QPointer<QWidget> m_window;
    CanvasView *m_canvas = nullptr;
    QScrollArea *m_scroll = nullptr;
    EditorToolbar *m_toolbar = nullptr;
    double m_legendUnit = 1;
    QRect m_available;  // the free area of the screen that held the pointer
    EditorGeometry m_geometry;
    bool m_centredWithFrame = false;
    double m_zoom = 1;
    int m_wheelRemainder = 0;  // eighths of a degree towards the next wheel step
    bool m_open = true;
    FinishCallback m_onFinish;
    QPointer<QMessageBox> m_alert;
};
