#include "platform/SelectionOverlay.h"

#include <QBackingStore>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace {

const QColor dimColor(0, 0, 0, 110);
const QColor edgeColor(255, 255, 255, 220);
const QColor guideColor(255, 255, 255, 150);
constexpr int labelGap = 6;
// A compositor answers a frame within a refresh or two.
constexpr std::chrono::milliseconds lastFrameWait{250};

} // namespace

SelectionOverlay::SelectionOverlay(FrozenScreen frozen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
    , m_frozen(std::move(frozen))
    , m_selection(newSelection(m_frozen))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Pelkan"));
    setScreen(m_frozen.screen);
    setGeometry(m_frozen.screen->geometry());
}

std::unique_ptr<SelectionOverlay> SelectionOverlay::prepared(QScreen *screen)
{
    const double ratio = screen->devicePixelRatio();
    const QRect pixels(QPoint(), (QSizeF(screen->size()) * ratio).toSize());
    auto overlay = std::make_unique<SelectionOverlay>(FrozenScreen{screen, {}, pixels, ratio});
    overlay->releasePicture();
    // Set before the window is made: changing it later makes the window anew.
    overlay->setWindowFlag(Qt::BypassWindowManagerHint, false);
    overlay->winId();
    overlay->touchWindowBuffer();
    return overlay;
}

// A Wayland client's window buffer is shared memory whose pages the system
// hands out only when first written, some 30 ms for a 1080p screen on a slow
// machine: written now, while nothing waits for it, the buffer is ready when
// the window is first shown at that size.
void SelectionOverlay::touchWindowBuffer()
{
    QBackingStore *store = backingStore();
    if (!store)
        return;
    const QRect all(QPoint(), size());
    store->resize(all.size());
    store->beginPaint(all);
    QPainter painter(store->paintDevice());
    painter.fillRect(all, Qt::black);
    painter.end();
    store->endPaint();
}

void SelectionOverlay::showFullScreenOnItsScreen()
{
    // A window that bypasses the window manager has no one to make it full screen.
    setWindowFlag(Qt::BypassWindowManagerHint, false);
    setScreen(m_frozen.screen);
    showFullScreen();
}

void SelectionOverlay::freeze(FrozenScreen frozen)
{
    Q_ASSERT(frozen.screen == m_frozen.screen);
    m_frozen = std::move(frozen);
    m_selection = newSelection(m_frozen);
    m_picture = QImage();
    m_pictureTaken = false;
    m_finished = false;
    m_hidingAfterFrame = false;
    update();
}

void SelectionOverlay::hideAfterLastFrame()
{
    if (!isVisible() || !windowHandle()) {
        hide();
        return;
    }
    if (m_hidingAfterFrame)
        return;
    m_hidingAfterFrame = true;
    // Qt delivers the next update request only after the compositor's frame
    // callback has been handled; where none comes, it gives up after a while.
    windowHandle()->installEventFilter(this);
    windowHandle()->requestUpdate();
    QTimer::singleShot(lastFrameWait, this, [this] {
        if (m_hidingAfterFrame)
            finishHiding();
    });
}

void SelectionOverlay::finishHiding()
{
    m_hidingAfterFrame = false;
    hide();
}

bool SelectionOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (m_hidingAfterFrame && watched == windowHandle() && event->type() == QEvent::UpdateRequest) {
        finishHiding();
        return true; // nothing more to paint
    }
    return QWidget::eventFilter(watched, event);
}

void SelectionOverlay::releasePicture()
{
    m_frozen.picture = {};
    m_picture = QImage();
    m_pictureTaken = true;
}

RegionSelection SelectionOverlay::newSelection(const FrozenScreen &frozen)
{
    // A hand that trembles by a point still clicks.
    return RegionSelection(frozen.part.size(), int(std::ceil(2 * frozen.ratio)));
}

const QImage &SelectionOverlay::picture() const
{
    if (!m_pictureTaken) {
        const QImage whole = m_frozen.picture.result();
        m_picture = m_frozen.part == whole.rect() ? whole : whole.copy(m_frozen.part);
        m_picture.setDevicePixelRatio(m_frozen.ratio);
        m_frozen.picture = {};
        m_pictureTaken = true;
    }
    return m_picture;
}

QString SelectionOverlay::sizeText(QSize pixels)
{
    return QStringLiteral("%1 × %2").arg(pixels.width()).arg(pixels.height());
}

QPoint SelectionOverlay::pixelAt(QPointF position) const
{
    return QPoint(int(std::floor(position.x() * m_frozen.ratio)), int(std::floor(position.y() * m_frozen.ratio)));
}

QRectF SelectionOverlay::logical(const QRect &pixels) const
{
    return QRectF(pixels.x() / m_frozen.ratio, pixels.y() / m_frozen.ratio, pixels.width() / m_frozen.ratio, pixels.height() / m_frozen.ratio);
}

QRectF SelectionOverlay::labelBox() const
{
    const QRect region = m_selection.region();
    if (region.isEmpty())
        return QRectF();
    const QFontMetricsF metrics(font());
    const QSizeF size = metrics.size(0, sizeText(region.size())) + QSizeF(12, 6);
    const QRectF bright = logical(region);
    QPointF at = bright.bottomRight() + QPointF(labelGap, labelGap);
    // Kept on the screen: inside the region's corner when there is no room beside it.
    if (at.x() + size.width() > width())
        at.setX(std::max(0.0, bright.right() - labelGap - size.width()));
    if (at.y() + size.height() > height())
        at.setY(std::max(0.0, bright.bottom() - labelGap - size.height()));
    return QRectF(at, size);
}

QRegion SelectionOverlay::markedArea() const
{
    QRegion area;
    const QRect region = m_selection.region();
    if (!region.isEmpty())
        area += logical(region).toAlignedRect().adjusted(-2, -2, 2, 2);
    area += labelBox().toAlignedRect().adjusted(-1, -1, 1, 1);
    const QRectF cross = logical(QRect(m_selection.crosshair(), QSize(1, 1)));
    area += QRectF(0, cross.y(), width(), cross.height()).toAlignedRect().adjusted(0, -1, 0, 1);
    area += QRectF(cross.x(), 0, cross.width(), height()).toAlignedRect().adjusted(-1, 0, 1, 0);
    return area;
}

void SelectionOverlay::apply(const SelectionStep &step)
{
    if (m_finished)
        return;
    switch (step.kind) {
    case SelectionStep::ignored:
        return;
    case SelectionStep::changed:
        return;
    case SelectionStep::taken:
        m_finished = true;
        emit taken(step.region);
        return;
    case SelectionStep::clicked:
        m_finished = true;
        emit clicked(step.at);
        return;
    case SelectionStep::cancelled:
        m_finished = true;
        emit cancelled();
        return;
    }
}

void SelectionOverlay::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The picture is at the screen's device resolution, as is the window's
    // buffer: drawn at the origin it is copied, never scaled.
    const QRect exposed = event->rect();
    const QRectF source(exposed.x() * m_frozen.ratio, exposed.y() * m_frozen.ratio, exposed.width() * m_frozen.ratio,
                        exposed.height() * m_frozen.ratio);
    // A picture smaller than the window (the desktop gave less than the
    // screen) leaves the rest black, never the buffer's old contents.
    if (!QRectF(picture().rect()).contains(source))
        painter.fillRect(exposed, Qt::black);
    painter.drawImage(QRectF(exposed), picture(), source);
    const QRect region = m_selection.region();
    if (!region.isEmpty()) {
        const QRectF bright = logical(region);
        paintDim(painter, bright);
        painter.setPen(QPen(edgeColor, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bright);
        paintLabel(painter);
    }
    paintCrosshair(painter);
    painter.end();
    emit painted();
}

void SelectionOverlay::paintDim(QPainter &painter, const QRectF &bright) const
{
    QRegion dim(rect());
    dim -= bright.toAlignedRect();
    for (const QRect &part : dim)
        painter.fillRect(part, dimColor);
    // The partly covered edge points of the region at a fractional ratio.
    const QRectF aligned = bright.toAlignedRect();
    if (aligned != bright) {
        QPainterPath edge;
        edge.addRect(aligned);
        QPainterPath inner;
        inner.addRect(bright);
        painter.fillPath(edge.subtracted(inner), dimColor);
    }
}

void SelectionOverlay::paintCrosshair(QPainter &painter) const
{
    const QRectF cross = logical(QRect(m_selection.crosshair(), QSize(1, 1)));
    painter.fillRect(QRectF(0, cross.y(), width(), cross.height()), guideColor);
    painter.fillRect(QRectF(cross.x(), 0, cross.width(), height()), guideColor);
}

void SelectionOverlay::paintLabel(QPainter &painter) const
{
    const QRectF box = labelBox();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 200));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, sizeText(m_selection.region().size()));
}

void SelectionOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        apply({SelectionStep::cancelled, QRect(), QPoint()});
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    apply(m_selection.pointerPressed(pixelAt(event->position())));
    // From now on everything outside the region is dimmed.
    update();
}

void SelectionOverlay::mouseMoveEvent(QMouseEvent *event)
{
    const QRegion before = markedArea();
    const SelectionStep step = m_selection.pointerMoved(pixelAt(event->position()));
    if (step.kind == SelectionStep::changed)
        update(before + markedArea());
}

void SelectionOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const SelectionStep step = m_selection.pointerReleased(pixelAt(event->position()));
    update();
    apply(step);
}

void SelectionOverlay::keyPressEvent(QKeyEvent *event)
{
    const bool hadRegion = !m_selection.region().isEmpty();
    const QRegion before = markedArea();
    const SelectionStep step = m_selection.keyPressed(event->key(), event->modifiers());
    if (step.kind == SelectionStep::ignored) {
        event->ignore();
        return;
    }
    if (step.kind == SelectionStep::changed)
        update(hadRegion == !m_selection.region().isEmpty() ? before + markedArea() : QRegion(rect()));
    apply(step);
}

// The crosshair starts where the pointer is, so that keys move it from there
// even before the pointer moves.
void SelectionOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_selection.pointerMoved(pixelAt(mapFromGlobal(QCursor::pos(m_frozen.screen)).toPointF()));
}

void SelectionOverlay::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    emit pointerEntered();
}
