/*
 * Turns pointer and key input over an image into a list of marks, and paints the image with those
 * marks. A press starts a mark in m_current, moves extend it, and the release hands it to m_marks;
 * every change of that list comes back through marksChanged, which refreshes the kept layers, the
 * undo action and the touched area. A finished mark that is not an eraser gets a label field,
 * which holds the mark's text until endText stores it back, so code that needs the texts calls
 * endText first. Painting uses the kept layers when they can be prepared and draws everything anew
 * otherwise.
 */
#include "editor/CanvasView.h"

#include "editor/CanvasLayers.h"
#include "editor/LabelField.h"
#include "core/Palette.h"
#include "core/Prefs.h"
#include "core/Renderer.h"

#include <QAction>
#include <QApplication>
#include <QColorSpace>
#include <QColorTransform>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

namespace {

// Scaled by m_unit before use, so the distance is measured in the picture and does not shrink when
// the view is zoomed in.
constexpr double pointSpacingPoints = 1;   // least distance between stroke points
constexpr double rectMinimumPoints = 4;    // a rect mark with a shorter diagonal is a slip
constexpr double eraserWidthFactor = 4;

const QString changePlaceholder = QStringLiteral("WAS SOLL ICH ÄNDERN?");

// "Ä" can arrive as one code point or as "A" with a combining mark. Both forms must compare equal,
// or a label that looks unchanged would count as edited.
bool sameText(const QString &a, const QString &b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace

// Members are initialised in the order the header declares them: m_image has to come before
// m_levels and m_unit, which read it, because the parameter has been moved from by then. An image
// 2880 pixels wide shown at 1440 points gives a unit of 2.
CanvasView::CanvasView(QImage image, QSizeF sizeInPoints, QWidget *parent)
    : QWidget(parent),
      m_image(std::move(image)),
      m_levels(m_image),
      m_sizeInPoints(sizeInPoints),
      m_unit(m_image.width() / sizeInPoints.width()),
      m_layers(std::make_unique<CanvasLayers>())
{
    // Finished marks are repainted only through this callback, so the methods that change m_marks
    // do not call update() for them.
    m_marks.onChange = [this](const MarkChange &change) { marksChanged(change); };
    // Qt no longer clears the background before a paint, so paintEvent has to cover every dirty
    // pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    resize(sizeHint());

    m_undoAction = new QAction(QStringLiteral("Rückgängig"), this);
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_undoAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_undoAction->setEnabled(false);
    connect(m_undoAction, &QAction::triggered, this, [this] { undo(); });
    addAction(m_undoAction);
}

CanvasView::~CanvasView() = default;

QSize CanvasView::sizeHint() const
{
    return m_sizeInPoints.toSize();
}

ViewMapping CanvasView::mapping() const
{
    // Built anew from the current widget size on each call, so a resize leaves no stale zoom
    // behind.
    return {QSizeF(size()), m_sizeInPoints, imageSize(), m_unit};
}

double CanvasView::zoomFactor() const
{
    return mapping().zoom();
}

QPointF CanvasView::imagePoint(QPointF widgetPosition) const
{
    return mapping().imagePoint(widgetPosition);
}

void CanvasView::appendMark(const Mark &mark)
{
    m_marks.append(mark);
}

// Every change of the marks passes here: the kept layers take it in and the
// part of the widget it touched is painted again.
void CanvasView::marksChanged(const MarkChange &change)
{
    const CanvasLayers::Scene scene = CanvasLayers::sceneNow(mapping(), devicePixelRatioF());
    if (m_layersEnabled)
        m_layers->follow(change, scene, pictureFor(scene.mapping, scene.devicePixelRatio, visibleArea()), m_marks);
    m_undoAction->setEnabled(!m_marks.isEmpty());
    update(CanvasLayers::touchedArea(change, scene));
}

void CanvasView::setLayersEnabled(bool enabled)
{
    m_layersEnabled = enabled;
    update();
}

void CanvasView::releaseMemory()
{
    m_layers->drop();
    m_levels.release();
}

// ---------------------------------------------------------------- gestures

void CanvasView::mousePressEvent(QMouseEvent *event)
{
    // Comes before the hit test: while a field is open its mark has an empty text, which labelAt
    // skips. Storing the text first lets a click on that same label find it again.
    endText();
    const QPointF point = imagePoint(event->position());
    switch (event->button()) {
    case Qt::LeftButton:
        pressLeft(point, event->modifiers());
        break;
    case Qt::RightButton:
        begin(Tool::rect, point);
        break;
    default:
        if (m_ink != Ink::erase)
            placeArrow(point);
        break;
    }
}

// The order of the checks decides: a label under the pointer wins over every tool, even with the
// eraser, and Alt wins over Ctrl. With the eraser Alt is ignored, so Alt+Ctrl then starts a rect.
void CanvasView::pressLeft(QPointF point, Qt::KeyboardModifiers modifiers)
{
    if (const std::optional<int> label = labelAt(point)) {
        beginText(*label);
        return;
    }
    if (modifiers.testFlag(Qt::AltModifier) && m_ink != Ink::erase) {
        placeArrow(point);
        return;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        begin(Tool::rect, point);
        return;
    }
    switch (m_leftTool) {
    case Tool::pen:
        begin(Tool::pen, point);
        break;
    case Tool::rect:
        begin(Tool::rect, point);
        break;
    case Tool::arrow:
        // The eraser has no arrow form, so it makes a freehand stroke here.
        if (m_ink == Ink::erase)
            begin(Tool::pen, point);
        else
            placeArrow(point);
        break;
    }
}

std::optional<int> CanvasView::labelAt(QPointF point) const
{
    // Runs from the newest mark to the oldest, so that where labels overlap the one drawn on top
    // is found.
    for (qsizetype i = m_marks.size() - 1; i >= 0; --i) {
        const Mark &mark = m_marks[i];
        if (!mark.text.isEmpty() && Renderer::labelBox(mark, m_unit, imageSize()).contains(point))
            return int(i);
    }
    return std::nullopt;
}

void CanvasView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & (Qt::LeftButton | Qt::RightButton))
        drag(imagePoint(event->position()));
}

void CanvasView::mouseReleaseEvent(QMouseEvent *event)
{
    // Either button commits. If both were held, the second release finds m_current empty and does
    // nothing.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        commitCurrent();
}

void CanvasView::begin(Tool tool, QPointF point)
{
    // A mark still in progress is replaced, so its area must be marked for repainting while its
    // bounds can still be computed.
    if (m_current)
        update(currentBounds(false));
    // Dividing by the zoom keeps the line equally wide on screen at any zoom. With a width of 4
    // and a unit of 2 it is 8 image pixels at zoom 1 and 4 at zoom 2, both 4 widget pixels.
    const double lineWidth = Prefs::lineWidth() * m_unit / zoomFactor();
    Mark mark{tool, m_ink, {point}, QString(), lineWidth, std::nullopt};
    if (m_ink == Ink::erase) {
        mark.width = lineWidth * eraserWidthFactor;
        mark.fill = erasePaint(point);
        if (mark.fill && onEraseColor)
            onEraseColor(*mark.fill);
    }
    m_current = mark;
    update(currentBounds(false));
}

void CanvasView::drag(QPointF point)
{
    if (!m_current)
        return;
    if (m_current->tool != Tool::pen) {
        const QRect before = currentBounds(false);
        // Keeps the starting corner and replaces the other one. The old and new bounds are both
        // repainted, since the shape may have shrunk.
        m_current->points = {m_current->points.first(), point};
        update(before | currentBounds(false));
        return;
    }
    // Measured from the last kept point, not the last event, so slow movement adds up. With a unit
    // of 2, a move of 1 image pixel is dropped, and the next one that ends 2 pixels from the kept
    // point is added.
    const QPointF step = point - m_current->points.last();
    if (std::hypot(step.x(), step.y()) < pointSpacingPoints * m_unit)
        return;
    m_current->points.append(point);
    update(currentBounds(true));
}

void CanvasView::commitCurrent()
{
    if (!m_current)
        return;
    const Mark mark = *m_current;
    // Must precede the reset, after which currentBounds is empty and the preview would stay on
    // screen.
    update(currentBounds(false));
    m_current.reset();
    if (mark.tool != Tool::pen) {
        const QPointF diagonal = mark.points.last() - mark.points.first();
        // A plain click leaves one point and so a diagonal of 0, which is dropped; with a unit of
        // 2 it must exceed 8 image pixels. The negated comparison also rejects NaN. Pen marks skip
        // this test, so a click with the pen is kept as a single point.
        if (!(std::hypot(diagonal.x(), diagonal.y()) > rectMinimumPoints * m_unit))
            return;
    }
    appendMark(mark);
    if (mark.ink != Ink::erase)
        beginText(int(m_marks.size() - 1));
}

void CanvasView::placeArrow(QPointF imagePoint)
{
    const double zoom = zoomFactor();
    // The pressed point becomes the head; only the tail is computed.
    const QPointF tail = placedArrowTail(imagePoint, m_unit, zoom, m_image.width());
    appendMark({Tool::arrow, m_ink, {tail, imagePoint}, QString(), Prefs::lineWidth() * m_unit / zoom,
                std::nullopt});
    beginText(int(m_marks.size() - 1));
}

std::optional<QColor> CanvasView::erasePaint(QPointF point) const
{
    // A negative index means the colour under the press, which is none for a null image. Other
    // indices are capped at the last paint: with 5 paints, 9 selects number 4.
    const int index = Prefs::eraseColor();
    if (index < 0)
        return colorAt(point);
    const auto &paints = Palette::eraserColors();
    return paints.at(std::min<qsizetype>(index, paints.size() - 1)).color;
}

std::optional<QColor> CanvasView::colorAt(QPointF imagePoint) const
{
    // Also guards the clamps below, whose upper limit would be -1 for a null image.
    if (m_image.isNull())
        return std::nullopt;
    // The press point may lie on the image's right or top edge, one past the last
    // pixel: that edge belongs to the last pixel, not to a black outside.
    const int x = std::clamp(int(std::floor(imagePoint.x())), 0, m_image.width() - 1);
    const int y = std::clamp(int(std::floor(imagePoint.y())), 0, m_image.height() - 1);
    // Image points count y upwards while rows count downwards: in a height of 100, y = 0 reads row
    // 99. Premultiplying gives the colour as seen over black, so white at alpha 128 becomes a grey
    // of 128.
    const QRgb pixel = qPremultiply(m_image.pixel(x, m_image.height() - 1 - y));
    QColor color = QColor::fromRgb(qRed(pixel), qGreen(pixel), qBlue(pixel));
    const QColorSpace space = m_image.colorSpace();
    // An image without a valid colour space is taken to be sRGB already.
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        color = space.transformationToColorSpace(QColorSpace::SRgb).map(color);
    return QColor::fromRgb(color.red(), color.green(), color.blue());
}

// ------------------------------------------------------------- label field

void CanvasView::beginText(int index)
{
    // A mark can be finished while another label is open: a button pressed
    // during a drag (an arrow, a label click) opened a field that the drag's
    // release must not leave behind, unstored and still on the canvas.
    endText();
    // A copy, taken after endText has stored any open text and before setText below empties this
    // one.
    const Mark mark = m_marks[index];
    const QString previousText = mark.text;
    // Computed once and kept while the field is open, so each new layout works from the same
    // placement as the text grows.
    const TextPlacement placement = Renderer::textPlacement(mark, m_unit);

    auto *field = new LabelField(this);
    field->setPlaceholderText(mark.ink == Ink::red ? Prefs::deleteText().toUpper() : changePlaceholder);
    field->setBackground(inkColor(mark.ink));
    // Only a red mark without text gets the offer; a reopened label keeps its own text.
    const bool offerDeleteText = mark.ink == Ink::red && previousText.isEmpty();
    field->setPlainText(offerDeleteText ? Prefs::deleteText() : previousText);

    m_marks.setText(index, QString());  // the field shows the text while it is open

    // layoutField returns early unless the field and its placement are set, so these assignments
    // come first.
    m_field = field;
    m_fieldIndex = index;
    m_fieldPlacement = placement;
    layoutField();
    field->show();
    // Connected after the initial text is in place, so filling the field does not count as an
    // edit. A reopened red mark whose text differs from the current Prefs::deleteText() thus stays
    // red until the user types.
    connect(field, &QPlainTextEdit::textChanged, this, &CanvasView::fieldTextChanged);
    connect(field, &LabelField::closeRequested, this, &CanvasView::endText);

    field->setFocus(Qt::OtherFocusReason);
    if (offerDeleteText) {
        field->selectAll();  // typing replaces the offered text
    } else {
        QTextCursor cursor = field->textCursor();
        cursor.movePosition(QTextCursor::End);
        field->setTextCursor(cursor);
    }
}

// Red stands for the delete text alone, so any other text, even one with an added space, turns the
// mark blue. This goes one way: typing the delete text again does not bring red back.
void CanvasView::fieldTextChanged()
{
    if (!m_field || !m_fieldIndex)
        return;
    const int index = *m_fieldIndex;
    if (m_marks[index].ink == Ink::red && !sameText(m_field->text(), Prefs::deleteText())) {
        m_marks.setInk(index, Ink::blue);
        m_field->setBackground(inkColor(Ink::blue));
    }
    layoutField();
}

void CanvasView::layoutField()
{
    if (!m_field || !m_fieldPlacement)
        return;
    const double height = LabelField::heightFor(m_field->text());
    // The box is worked out in image pixels, hence the unit, and only then mapped to the widget.
    // The field's own zoom is set separately so that its contents scale with the box.
    const QRectF box = Renderer::textBox(QSizeF(LabelField::widthInPoints, height) * m_unit, *m_fieldPlacement,
                                         imageSize());
    m_field->setZoom(zoomFactor());
    m_field->setGeometry(mapping().widgetRect(box).toRect());
}

void CanvasView::endText()
{
    if (!m_field || !m_fieldIndex)
        return;
    LabelField *field = m_field;
    const int index = *m_fieldIndex;
    // Cleared before the calls below: should one of them lead back here through closeRequested,
    // the check at the top returns, and the text is not stored or the field deleted a second time.
    m_field = nullptr;
    m_fieldIndex.reset();
    m_fieldPlacement.reset();

    // Text of nothing but spaces becomes empty, which leaves the mark without a label to click.
    m_marks.setText(index, field->text().trimmed());
    setFocus(Qt::OtherFocusReason);
    field->hide();
    // The field may be the sender of the event that closes it.
    field->deleteLater();
}

// -------------------------------------------------------------------- keys

void CanvasView::keyPressEvent(QKeyEvent *event)
{
    // Shift is left out, so Shift+Tab and capital letters still count as plain keys.
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool handled = held ? handleModifiedKey(event, held) : handlePlainKey(event);
    if (!handled)
        QWidget::keyPressEvent(event);
}

bool CanvasView::handleModifiedKey(QKeyEvent *event, Qt::KeyboardModifiers held)
{
    // Exactly Ctrl: combinations such as Ctrl+Alt go on to the base class.
    if (held != Qt::ControlModifier)
        return false;
    static const QList<std::pair<int, QString>> zoomKeys{
        {Qt::Key_Plus, QStringLiteral("+")},
        {Qt::Key_Equal, QStringLiteral("=")},
        {Qt::Key_Minus, QStringLiteral("-")},
        {Qt::Key_0, QStringLiteral("0")},
    };
    // Compared by key code, because with Ctrl held the event's text may be empty or a control
    // character.
    for (const auto &[key, character] : zoomKeys) {
        if (event->key() == key) {
            if (onZoomKey)
                onZoomKey(character);
            return true;
        }
    }
    return false;
}

bool CanvasView::handlePlainKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (onFinish)
            onFinish();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Both Tab directions step forward, and the last ink wraps round to the first. This relies
        // on the ink's numeric value being its position in allInks.
        chooseInk(allInks[(int(m_ink) + 1) % allInks.size()]);
        return true;
    case Qt::Key_Escape:
        // Escape cancels only an unmarked picture; once there are marks it just beeps, so one key
        // press cannot discard them.
        if (!m_marks.isEmpty())
            QApplication::beep();
        else if (onCancel)
            onCancel();
        return true;
    default:
        break;
    }
    const QString character = event->text().toLower();
    if (character == QLatin1String("r") || character == QLatin1String("1")) {
        chooseInk(Ink::red);
        return true;
    }
    if (character == QLatin1String("b") || character == QLatin1String("2")) {
        chooseInk(Ink::blue);
        return true;
    }
    return false;
}

void CanvasView::chooseInk(Ink ink)
{
    // Affects marks begun from now on; one being dragged keeps the ink it was started with.
    m_ink = ink;
    if (onInkChange)
        onInkChange();
}

bool CanvasView::focusNextPrevChild(bool)
{
    // Tab and Shift+Tab cycle the ink instead of moving the focus.
    return false;
}

void CanvasView::undo()
{
    // An open field refers to its mark by index, so it is closed before the list gets shorter. The
    // newest mark goes, even if the field belonged to an older one.
    endText();
    if (m_marks.isEmpty()) {
        QApplication::beep();
        return;
    }
    m_marks.removeLast();
}

// ---------------------------------------------------------------- painting

void CanvasView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // paintFromLayers returns false before it has drawn anything, so the full paint starts on an
    // untouched surface.
    if (!m_layersEnabled || !paintFromLayers(painter, event->rect()))
        paintFromScratch(painter, event->rect());
}

void CanvasView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A zoom arrives as a resize, so an open field is fitted to the new scale here.
    layoutField();
}

void CanvasView::paintFromScratch(QPainter &painter, const QRect &dirty)
{
    const CanvasLayers::Scene scene = CanvasLayers::sceneNow(mapping(), devicePixelRatioF());
    const PictureLevel picture = pictureFor(scene.mapping, scene.devicePixelRatio, visibleArea());
    CanvasLayers::paintImage(painter, picture, scene.mapping, scene.devicePixelRatio, dirty);
    // The order matters: finished shapes, then the mark in progress, then all labels, so a stroke
    // being dragged passes under the labels just as it does when painted from layers.
    CanvasLayers::drawShapes(painter, marks(), scene);
    if (m_current)
        CanvasLayers::drawShapes(painter, {*m_current}, scene);
    CanvasLayers::drawLabels(painter, marks(), scene);
}

PictureLevel CanvasView::pictureFor(const ViewMapping &view, qreal devicePixelRatio, const QRect &visible)
{
    // All of a view in sight, as the editor opens at 100 %, shows all of the
    // picture at one size in every frame: it is scaled to that size once.
    const QSizeF pixels = view.widgetSize * devicePixelRatio;
    // With a fractional screen scale the widget may not fill whole pixels: 801 points at 1.25 make
    // 1001.25, and no copy of the picture has exactly that size.
    const bool wholePixels = pixels.toSize() == pixels;
    // Only a picture that is being shrunk qualifies. One 2880 pixels wide in a 1440-point widget
    // gives 0.5 at a screen scale of 1 and is fitted; at a scale of 2 it gives 1 and takes the
    // path below.
    if (wholePixels && visible == rect() && view.devicePixelsPerImagePixel(devicePixelRatio) < 1)
        return m_levels.fitted(pixels.toSize());
    return m_levels.level(view.devicePixelsPerImagePixel(devicePixelRatio));
}

QRect CanvasView::visibleArea() const
{
    // A widget not on screen (drawn into an image) has no visible region.
    const QRect visible = visibleRegion().boundingRect();
    return visible.isEmpty() ? rect() : visible;
}

bool CanvasView::paintFromLayers(QPainter &painter, const QRect &dirty)
{
    const CanvasLayers::Scene scene = CanvasLayers::sceneNow(mapping(), devicePixelRatioF());
    const QRect visible = visibleArea();
    const PictureLevel picture = pictureFor(scene.mapping, scene.devicePixelRatio, visible);
    if (!m_layers->prepare(scene, visible, dirty, picture, m_marks))
        return false;
    m_layers->drawFinished(painter, dirty);
    // The mark in progress is not part of the layers, so a drag redraws only this one shape. The
    // labels are then drawn over it again, because it has just covered them.
    if (m_current) {
        CanvasLayers::drawShapes(painter, {*m_current}, scene);
        m_layers->drawLabelsAgain(painter, dirty);
    }
    return true;
}

QRect CanvasView::currentBounds(bool tailOnly) const
{
    if (!m_current)
        return QRect();
    const QList<QPointF> &points = m_current->points;
    // Adding a point reshapes the stroke only between its last three points.
    const qsizetype first = tailOnly ? std::max<qsizetype>(0, points.size() - 3) : 0;
    double left = points[first].x(), right = left, bottom = points[first].y(), top = bottom;
    for (qsizetype i = first + 1; i < points.size(); ++i) {
        left = std::min(left, points[i].x());
        right = std::max(right, points[i].x());
        bottom = std::min(bottom, points[i].y());
        top = std::max(top, points[i].y());
    }
    // With y counting upwards, the smaller y goes in as the rectangle's first corner, which keeps
    // its height from being negative.
    const QRectF hull(QPointF(left, bottom), QPointF(right, top));
    // Square caps and mitred corners reach past the points: at most half the
    // width times the miter limit of 10.
    const double reach = 5 * m_current->width;
    const QRectF widget = mapping().widgetRect(hull.adjusted(-reach, -reach, reach, reach));
    // Rounded outwards, with two more widget pixels on each side to leave room for antialiased
    // edges. Bounds that are too small would leave traces of the stroke behind.
    return widget.toAlignedRect().adjusted(-2, -2, 2, 2);
}
