#include "editor/EditorController.h"

#include "editor/CanvasView.h"
#include "editor/EditorToolbar.h"
#include "core/Export.h"
#include "core/ImageLoader.h"
#include "editor/LineWidthSteps.h"
#include "core/Palette.h"
#include "core/Prefs.h"
#include "core/Renderer.h"
#include "editor/ZoomSteps.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QNativeGestureEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <utility>

namespace {

constexpr Qt::WindowFlags windowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                        | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;

// Without any screen there is nothing to measure; a common laptop's free area
// gives a window that a screen added later can still hold.
const QRect fallbackAvailableArea(0, 0, 1440, 875);

constexpr int wheelNotch = 120;  // angle delta of one wheel notch, in eighths of a degree

QPalette darkPalette()
{
    const QColor text = EditorToolbar::lightText();
    QPalette palette;
    palette.setColor(QPalette::Window, Palette::night2());
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, Palette::night2());
    palette.setColor(QPalette::AlternateBase, Palette::night());
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, EditorToolbar::buttonGrey());
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Light, EditorToolbar::selectedGrey());
    palette.setColor(QPalette::Midlight, EditorToolbar::selectedGrey());
    palette.setColor(QPalette::Mid, EditorToolbar::buttonGrey());
    palette.setColor(QPalette::Dark, EditorToolbar::displayGrey());
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::ToolTipBase, Palette::night());
    palette.setColor(QPalette::ToolTipText, text);
    return palette;
}

// Flat scroll bars in the editor's dark colours. A zoom step changes both
// bars' handles, and the desktop style's shaded bars cost some 2 ms a frame
// to draw anew at a screen's length.
QString flatScrollBars()
{
    return QStringLiteral("QScrollBar { background: %1; border: none; margin: 0; width: 12px; height: 12px; }"
                          "QScrollBar::handle { background: %2; border-radius: 4px; margin: 2px;"
                          " min-width: 24px; min-height: 24px; }"
                          "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %3; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { border: none; background: none;"
                          " width: 0; height: 0; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(Palette::night2().name(), EditorToolbar::buttonGrey().name(), EditorToolbar::selectedGrey().name());
}

QRect availableAreaUnderPointer(QScreen **screenOut)
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    *screenOut = screen;
    return screen ? screen->availableGeometry() : fallbackAvailableArea;
}

} // namespace

std::unique_ptr<EditorController> EditorController::open(const QString &imagePath, FinishCallback onFinish)
{
    std::optional<LoadedImage> loaded = ImageLoader::load(imagePath);
    if (!loaded)
        return nullptr;
    return open(std::move(*loaded), std::move(onFinish));
}

std::unique_ptr<EditorController> EditorController::open(LoadedImage loaded, FinishCallback onFinish)
{
    if (loaded.image.width() <= 0 || loaded.image.height() <= 0)
        return nullptr;
    return std::unique_ptr<EditorController>(new EditorController(std::move(loaded), std::move(onFinish)));
}

EditorController::EditorController(LoadedImage loaded, FinishCallback onFinish)
    : m_legendUnit(std::max(loaded.legendUnit, 1.0)), m_onFinish(std::move(onFinish))
{
    buildWindow(loaded.image);
    connectToolbar();
    connectCanvas();
    m_canvas->setFocus(Qt::OtherFocusReason);
}

EditorController::~EditorController()
{
    if (m_window) {
        m_window->hide();
        m_window->deleteLater();
    }
}

void EditorController::buildWindow(const QImage &image)
{
    QScreen *screen = nullptr;
    m_available = availableAreaUnderPointer(&screen);
    m_geometry = EditorGeometry::forImage(QSizeF(image.size()) / m_legendUnit, m_available);

    m_window = new QWidget(nullptr, windowFlags);
    m_window->setObjectName(QStringLiteral("editorWindow"));
    m_window->setWindowTitle(QStringLiteral("Pelkan"));
    m_window->setPalette(darkPalette());
    m_window->setAutoFillBackground(true);
    m_window->setFixedSize(m_geometry.content);
    if (screen)
        m_window->setScreen(screen);
    m_window->move(m_geometry.windowOrigin);
    m_window->installEventFilter(this);

    m_canvas = new CanvasView(image, QSizeF(m_geometry.canvas));
    m_canvas->setObjectName(QStringLiteral("canvas"));

    m_scroll = new QScrollArea(m_window);
    m_scroll->setObjectName(QStringLiteral("canvasScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);  // the window's background shows around the canvas
    m_scroll->setWidget(m_canvas);
    m_scroll->setGeometry(m_geometry.scrollArea);
    for (QScrollBar *bar : {m_scroll->horizontalScrollBar(), m_scroll->verticalScrollBar()})
        bar->setStyleSheet(flatScrollBars());
    // Pinch and wheel reach the canvas first and the viewport only where the
    // zoomed-out canvas leaves room around it.
    m_scroll->viewport()->installEventFilter(this);
    m_canvas->installEventFilter(this);

    m_toolbar = new EditorToolbar(m_window);
    m_toolbar->setGeometry(m_geometry.toolbar);
}

void EditorController::connectToolbar()
{
    connect(m_toolbar, &EditorToolbar::inkClicked, this, [this](Ink ink) {
        m_canvas->setInk(ink);
        if (m_canvas->onInkChange)
            m_canvas->onInkChange();
        giveCanvasFocus();
    });
    connect(m_toolbar, &EditorToolbar::toolClicked, this, [this](Tool tool) {
        m_canvas->setLeftTool(tool);
        if (m_canvas->onToolChange)
            m_canvas->onToolChange();
        giveCanvasFocus();
    });
    connect(m_toolbar, &EditorToolbar::thinnerClicked, this, [this] { changeLineWidth(LineWidthSteps::thinner); });
    connect(m_toolbar, &EditorToolbar::thickerClicked, this, [this] { changeLineWidth(LineWidthSteps::thicker); });
    connect(m_toolbar, &EditorToolbar::zoomOutClicked, this, &EditorController::zoomOut);
    connect(m_toolbar, &EditorToolbar::zoomResetClicked, this, &EditorController::resetZoom);
    connect(m_toolbar, &EditorToolbar::zoomInClicked, this, &EditorController::zoomIn);
    connect(m_toolbar, &EditorToolbar::settingsClicked, this, [this] {
        giveCanvasFocus();
        if (onOpenSettings)
            onOpenSettings();
    });
    connect(m_toolbar, &EditorToolbar::finishClicked, this, &EditorController::finish);

    m_toolbar->showInk(m_canvas->ink());
    m_toolbar->showTool(m_canvas->leftTool());
    m_toolbar->showLineWidth(Prefs::lineWidth());
    m_toolbar->showZoom(m_zoom);
}

// The canvas keeps its callbacks as long as it lives, which may be longer
// than the editor; each callback checks that the editor is still there.
void EditorController::connectCanvas()
{
    const QPointer<EditorController> self(this);
    m_canvas->onInkChange = [self] {
        if (self)
            self->m_toolbar->showInk(self->m_canvas->ink());
    };
    m_canvas->onEraseColor = [self](QColor color) {
        if (self)
            self->m_toolbar->showEraseColor(color);
    };
    m_canvas->onZoomKey = [self](QString key) {
        if (self)
            self->zoomKey(key);
    };
    m_canvas->onFinish = [self] {
        if (self)
            self->finish();
    };
    m_canvas->onCancel = [self] {
        if (self)
            self->cancel();
    };
    m_canvas->onToolChange = [self] {
        if (self)
            self->m_toolbar->showTool(self->m_canvas->leftTool());
    };
}

void EditorController::finish()
{
    if (!m_open)
        return;
    Outcome<QByteArray> png = exportPicture();
    if (png.isFailed())
        reportFailedExport(png.reason());
    else
        closeWith(std::move(png));
}

Outcome<QByteArray> EditorController::exportPicture()
{
    m_canvas->endText();  // text still being typed belongs to its mark
    // The export at full size needs memory several times the picture's: the
    // canvas's caches for painting go first.
    m_canvas->releaseMemory();
    return Renderer::exportPng(m_canvas->image(), m_canvas->marks(), m_canvas->unit(), m_legendUnit);
}

void EditorController::cancel()
{
    if (!m_open)
        return;
    closeWith(Outcome<QByteArray>::cancelled());
}

// The owner's callback comes last: it may delete the editor, so nothing of
// the editor is touched after it.
void EditorController::closeWith(Outcome<QByteArray> outcome)
{
    m_open = false;
    FinishCallback callback = std::exchange(m_onFinish, nullptr);
    if (m_alert)
        m_alert->close();
    m_window->removeEventFilter(this);
    m_window->hide();
    m_window->close();
    if (callback)
        callback(std::move(outcome));
}

// The marks are the user's work: a failed export keeps them on screen rather
// than closing as if the user had cancelled.
void EditorController::reportFailedExport(const QString &reason)
{
    showAlert(QStringLiteral("Export fehlgeschlagen"), reason);
    // A copy: the owner may delete the editor, and with it m_onFinish, in the call.
    if (FinishCallback callback = m_onFinish)
        callback(Outcome<QByteArray>::failed(reason));
}

// Window-modal and without a nested event loop: the finish that fails may come
// from a key press or the close button still being delivered to the window.
void EditorController::showAlert(const QString &text, const QString &reason)
{
    if (m_alert && m_alert->isVisible()) {
        m_alert->setText(text);
        m_alert->setInformativeText(reason);
        m_alert->raise();
        return;
    }
    m_alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Pelkan"), text, QMessageBox::Ok, m_window);
    m_alert->setObjectName(QStringLiteral("alert"));
    m_alert->setInformativeText(reason);
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    m_window->raise();
    m_window->activateWindow();
    m_alert->open();
}

void EditorController::giveCanvasFocus()
{
    m_canvas->setFocus(Qt::OtherFocusReason);
}

void EditorController::changeLineWidth(double (*step)(double))
{
    Prefs::setLineWidth(step(Prefs::lineWidth()));
    m_toolbar->showLineWidth(Prefs::lineWidth());
    giveCanvasFocus();
}

void EditorController::zoomIn()
{
    setZoom(m_zoom * ZoomSteps::factor);
}

void EditorController::zoomOut()
{
    setZoom(m_zoom / ZoomSteps::factor);
}

void EditorController::resetZoom()
{
    setZoom(1);
}

void EditorController::zoomKey(const QString &key)
{
    if (key == QLatin1String("-"))
        zoomOut();
    else if (key == QLatin1String("0"))
        resetZoom();
    else
        zoomIn();
}

void EditorController::setZoom(double requested, std::optional<QPointF> anchor)
{
    const double zoom = ZoomSteps::clamp(requested);
    QWidget *viewport = m_scroll->viewport();
    const QPointF before = anchor.value_or(QRectF(viewport->rect()).center());
    const QPointF pinned = m_canvas->mapFrom(viewport, before) / m_canvas->zoomFactor();

    // The scroll area is exactly the canvas at 100 %, so scroll bars are
    // needed exactly when zoomed in. Setting them here rather than "as needed"
    // lays the viewport out at once, before the scroll position is computed.
    const Qt::ScrollBarPolicy bars = zoom > ZoomSteps::minimum ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    m_scroll->setHorizontalScrollBarPolicy(bars);
    m_scroll->setVerticalScrollBarPolicy(bars);

    m_zoom = zoom;
    const QSizeF points = m_canvas->sizeInPoints();
    m_canvas->resize(qRound(points.width() * zoom), qRound(points.height() * zoom));

    const QPointF after = anchor.value_or(QRectF(viewport->rect()).center());
    const QPointF scaled = pinned * m_canvas->zoomFactor();
    m_scroll->horizontalScrollBar()->setValue(qRound(scaled.x() - after.x()));
    m_scroll->verticalScrollBar()->setValue(qRound(scaled.y() - after.y()));

    m_toolbar->showZoom(m_zoom);
    giveCanvasFocus();
}

bool EditorController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // The close button hands the picture on like the finish button; the
        // close itself goes ahead unless the export failed and the picture
        // stays. finish() may delete the editor.
        if (!m_open)
            return false;
        const QPointer<EditorController> self(this);
        finish();
        if (self && self->m_open) {
            event->ignore();
            return true;
        }
        return false;
    }
    if (watched == m_window && event->type() == QEvent::Move)
        centreWithFrame();
    if (event->type() == QEvent::NativeGesture)
        return pinch(event);
    if (event->type() == QEvent::Wheel)
        return wheel(event);
    return QObject::eventFilter(watched, event);
}

// The window manager's title bar and border are known only once the window is
// mapped; until then the window was centred by its content alone. It is placed
// again once, by its whole frame, unless something else has moved it meanwhile.
void EditorController::centreWithFrame()
{
    if (m_centredWithFrame)
        return;
    const QRect frame = m_window->frameGeometry();
    if (frame.size() == m_window->size())
        return;
    m_centredWithFrame = true;
    if (frame.topLeft() == m_geometry.windowOrigin)
        m_window->move(EditorGeometry::centredOrigin(frame.size(), m_available));
}

// Pinch and wheel reach the editor from anywhere in its window, the toolbar
// included; a point outside the picture's view cannot be kept in place, so
// the zoom then keeps the view's centre like the zoom buttons.
std::optional<QPointF> EditorController::anchorAt(QPointF globalPosition) const
{
    const QPointF inViewport = m_scroll->viewport()->mapFromGlobal(globalPosition);
    if (QRectF(m_scroll->viewport()->rect()).contains(inViewport))
        return inViewport;
    return std::nullopt;
}

bool EditorController::pinch(QEvent *event)
{
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    if (gesture->gestureType() != Qt::ZoomNativeGesture)
        return false;
    const double factor = 1 + gesture->value();
    if (std::isfinite(factor)) {
        setZoom(m_zoom * factor, anchorAt(gesture->globalPosition()));
    }
    event->accept();
    return true;
}

// Ctrl+wheel zooms one step per notch around the pointer; a touchpad's small
// deltas add up to a notch first. Without Ctrl the wheel scrolls as usual.
bool EditorController::wheel(QEvent *event)
{
    auto *wheelEvent = static_cast<QWheelEvent *>(event);
    if (!(wheelEvent->modifiers() & Qt::ControlModifier))
        return false;
    const QPoint angle = wheelEvent->angleDelta();
    m_wheelRemainder += angle.y() != 0 ? angle.y() : angle.x();
    const int steps = m_wheelRemainder / wheelNotch;
    m_wheelRemainder -= steps * wheelNotch;
    if (steps != 0)
        setZoom(m_zoom * std::pow(ZoomSteps::factor, steps), anchorAt(wheelEvent->globalPosition()));
    event->accept();
    return true;
}
