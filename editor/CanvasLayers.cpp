#include "editor/CanvasLayers.h"

#include "core/LabelFont.h"
#include "core/Renderer.h"

#include <QPaintEngine>
#include <QPainter>
#include <QSemaphore>

#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

QRect widgetBounds(const ViewMapping &mapping)
{
    return QRect(QPoint(0, 0), mapping.widgetSize.toSize());
}

// Marks are clipped to the view and drawn in image pixels.
void enterImageCoordinates(QPainter &painter, const ViewMapping &mapping)
{
    painter.setClipRect(widgetBounds(mapping), Qt::IntersectClip);
    painter.setTransform(mapping.imageToWidget(), true);
}

// Part of the layers can be copied and redrawn on its own only when every
// widget pixel's edge falls on a device pixel's edge.
bool wholeRatio(qreal devicePixelRatio)
{
    return devicePixelRatio >= 1 && std::floor(devicePixelRatio) == devicePixelRatio;
}

qint64 devicePixels(const QRect &area, qreal devicePixelRatio)
{
    return qint64(std::ceil(area.width() * devicePixelRatio)) * qint64(std::ceil(area.height() * devicePixelRatio));
}

QSize layerSize(const QRect &area, qreal devicePixelRatio)
{
    return (QSizeF(area.size()) * devicePixelRatio).toSize();
}

// A layer for area whose pixels are all drawn anew, in its buffer's memory.
void renewLayer(QImage &layer, LayerBuffer &memory, const QRect &area, qreal devicePixelRatio,
                QImage::Format format)
{
    const QSize size = layerSize(area, devicePixelRatio);
    if (layer.size() == size && layer.devicePixelRatio() == devicePixelRatio && layer.format() == format &&
        !layer.isNull())
        return;
    layer = QImage();
    layer = memory.layer(size, devicePixelRatio, format);
}

// Copies the pixels within rect of from into to, rect's top-left corner to
// corner, as far as both images hold them. The two may be one image whose
// content moves, so rows are taken in the order that reads each row before
// it is overwritten.
void copyPixels(QImage &to, const QPoint &corner, const QImage &from, const QRect &rect)
{
    const QPoint shift = corner - rect.topLeft();
    const QRect source = rect & from.rect() & to.rect().translated(-shift);
    if (source.isEmpty())
        return;
    const QPoint target = source.topLeft() + shift;
    const std::size_t bytes = std::size_t(source.width()) * sizeof(QRgb);
    const int rows = source.height();
    const bool upwards = &to == &from && target.y() > source.y();
    for (int i = 0; i < rows; ++i) {
        const int row = upwards ? rows - 1 - i : i;
        std::memmove(to.scanLine(target.y() + row) + target.x() * sizeof(QRgb),
                     from.constScanLine(source.y() + row) + source.x() * sizeof(QRgb), bytes);
    }
}

// Copies a widget rectangle between two layers, pixel for pixel.
void copyPart(QImage &to, const QRect &toArea, const QImage &from, const QRect &fromArea, const QRect &part)
{
    const int ratio = int(from.devicePixelRatio());
    copyPixels(to, (part.topLeft() - toArea.topLeft()) * ratio, from,
               QRect((part.topLeft() - fromArea.topLeft()) * ratio, part.size() * ratio));
}

// The device pixels a widget rectangle covers.
QRect deviceRect(const QRect &rect, qreal devicePixelRatio)
{
    return QRectF(QPointF(rect.topLeft()) * devicePixelRatio, QSizeF(rect.size()) * devicePixelRatio).toAlignedRect();
}

// The parts of area outside keep, as at most four rectangles.
QList<QRect> outside(const QRect &area, const QRect &keep)
{
    QList<QRect> parts;
    const QRect above(area.left(), area.top(), area.width(), keep.top() - area.top());
    const QRect below(area.left(), keep.bottom() + 1, area.width(), area.bottom() - keep.bottom());
    const QRect left(area.left(), keep.top(), keep.left() - area.left(), keep.height());
    const QRect right(keep.right() + 1, keep.top(), area.right() - keep.right(), keep.height());
    for (const QRect &part : {above, below, left, right}) {
        if (part.isValid() && !part.isEmpty())
            parts.append(part);
    }
    return parts;
}

int alignedLeft(int x)
{
    return x - x % CanvasLayers::imageColumn;
}

// The rectangle widened to whole picture columns, so that the picture is
// drawn the same in every part.
QRect wholeColumns(QRect rect, const QRect &widget)
{
    if (rect.isEmpty())
        return rect;
    rect.setLeft(alignedLeft(rect.left()));
    rect.setRight(std::min(widget.right(), alignedLeft(rect.right()) + CanvasLayers::imageColumn - 1));
    return rect;
}

// Calls draw with each cell of the picture's grid that wanted reaches into,
// and the part of it within wanted.
template <typename Draw>
void forEachCell(const QRect &wanted, int rows, const Draw &draw)
{
    const int column = CanvasLayers::imageColumn;
    for (int top = wanted.top() - wanted.top() % rows; top <= wanted.bottom(); top += rows) {
        for (int left = alignedLeft(wanted.left()); left <= wanted.right(); left += column) {
            const QRect cell(left, top, column, rows);
            draw(cell, cell & wanted);
        }
    }
}

// The picture scaled over one cell, drawn into a buffer of a whole cell's
// size: the same device wherever the cell lies. Of the cell, the rows of
// shown are drawn, from the cell's left edge to shown's right edge: each row
// starts where it always starts. The buffer is kept per thread, with the
// paint engine Qt makes for it, and holds the cell until the thread's next call.
const QImage &scaledCell(const PictureLevel &picture, const ViewMapping &mapping, const QRect &cell,
                         const QRect &shown, qreal devicePixelRatio)
{
    thread_local QImage buffer;
    const QSize pixels = layerSize(cell, devicePixelRatio);
    if (buffer.size() != pixels || buffer.devicePixelRatio() != devicePixelRatio) {
        buffer = QImage(pixels, QImage::Format_RGB32);
        buffer.setDevicePixelRatio(devicePixelRatio);
    }
    QPainter painter(&buffer);
    painter.translate(-cell.topLeft());
    // Where widget pixels are not whole device pixels, the clip would cut
    // device pixels: the whole cell is drawn.
    if (wholeRatio(devicePixelRatio))
        painter.setClipRect(QRect(QPoint(cell.left(), shown.top()), shown.bottomRight()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Clear parts of the picture show white, as they do in its export.
    if (picture.image.hasAlphaChannel())
        painter.fillRect(cell, Qt::white);
    painter.drawImage(QRectF(QPointF(0, 0), mapping.widgetSize), picture.image, picture.source);
    return buffer;
}

QSize viewPixels(const ViewMapping &mapping, qreal devicePixelRatio)
{
    return (mapping.widgetSize * devicePixelRatio).toSize();
}

} // namespace

CanvasLayers::CanvasLayers()
{
    m_helper.setMaxThreadCount(1);
    m_helper.setExpiryTimeout(-1);
}

CanvasLayers::Scene CanvasLayers::sceneNow(const ViewMapping &mapping, qreal devicePixelRatio)
{
    return {mapping, devicePixelRatio, RenderStyle::fromSettings()};
}

QRect CanvasLayers::touchedArea(const MarkChange &change, const Scene &scene)
{
    const ViewMapping &view = scene.mapping;
    QRectF touched;
    for (const std::optional<Mark> &mark : {change.before, change.after}) {
        if (!mark)
            continue;
        if (change.kind != MarkChange::Kind::text)
            touched |= Renderer::shapeBounds(*mark, view.unit, scene.style);
        if (!mark->text.isEmpty())
            touched |= Renderer::labelBox(*mark, view.unit, view.imageSize);
    }
    if (touched.isNull())
        return QRect();
    return view.widgetRect(touched).toAlignedRect().adjusted(-2, -2, 2, 2) & widgetBounds(view);
}

void CanvasLayers::place(qsizetype index, const Mark &mark)
{
    const ViewMapping &view = m_scene.mapping;
    const OutlineCache::Bounds &bounds = m_outlines.bounds(index, mark, view.unit, m_scene.style, view.imageSize);
    const QRect shape = view.widgetRect(bounds.shape).toAlignedRect().adjusted(-2, -2, 2, 2);
    const QRect label =
        mark.text.isEmpty() ? QRect() : view.widgetRect(bounds.label).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (index == m_shapeRects.size()) {
        m_shapeRects.append(shape);
        m_labelRects.append(label);
    } else {
        m_shapeRects[index] = shape;
        m_labelRects[index] = label;
    }
}

void CanvasLayers::drop()
{
    m_valid = false;
    m_area = m_drawn = QRect();
    m_finished = m_labels = QImage();
    for (LayerBuffer *memory : {&m_finishedMemory, &m_labelsMemory, &m_spareMemory})
        memory->release();
    m_labelRects.clear();
    m_shapeRects.clear();
}

bool CanvasLayers::keepsSceneOf(const Scene &scene, const MarkList &marks) const
{
    return m_valid && m_scene == scene && m_version == marks.version();
}

void CanvasLayers::follow(const MarkChange &change, const Scene &scene, const PictureLevel &picture,
                          const MarkList &marks)
{
    if (!m_valid)
        return;
    // A change that finds the layers of another scene, or that comes after
    // one they missed, leaves them to be redrawn whole at the next frame.
    if (!(m_scene == scene) || m_version + 1 != change.version || !wholeRatio(scene.devicePixelRatio)) {
        m_valid = false;
        return;
    }
    m_version = change.version;
    switch (change.kind) {
    case MarkChange::Kind::appended:
        place(change.index, *change.after);
        drawNewest(marks);
        return;
    case MarkChange::Kind::removed:
        m_shapeRects.removeLast();
        m_labelRects.removeLast();
        break;
    case MarkChange::Kind::text:
    case MarkChange::Kind::ink:
        place(change.index, *change.after);
        break;
    }
    redraw(touchedArea(change, scene), picture, marks);
}

bool CanvasLayers::prepare(const Scene &scene, const QRect &visible, const QRect &dirty, const PictureLevel &picture,
                           const MarkList &marks)
{
    const QRect widget = widgetBounds(scene.mapping);
    const QRect needed = redrawnArea(visible | dirty, widget, scene.devicePixelRatio);
    if (needed.isEmpty() || devicePixels(needed, scene.devicePixelRatio) > maxPixels) {
        drop();
        return false;
    }
    if (!keepsSceneOf(scene, marks)) {
        m_scene = scene;
        rebuild(roomAround(needed, widget), needed, picture, marks);
    } else if (!m_drawn.contains(dirty & widget)) {
        if (m_area.contains(needed))
            drawAlso(needed, picture, marks);
        else
            moveTo(roomAround(needed, widget), needed, picture, marks);
    }
    return true;
}

// The area the layers hold for what is needed now: a margin on every side,
// into which the view can scroll a few steps before the layers move. The
// margin is drawn only as it comes into view, so that a zoom step costs one
// picture and a scroll step the strip that it shows.
QRect CanvasLayers::roomAround(const QRect &needed, const QRect &widget) const
{
    const qreal ratio = m_scene.devicePixelRatio;
    const QRect area = redrawnArea(needed.adjusted(-margin, -margin, margin, margin), widget, ratio);
    return devicePixels(area, ratio) > maxPixels ? needed : area;
}

void CanvasLayers::rebuild(const QRect &area, const QRect &needed, const PictureLevel &picture, const MarkList &marks)
{
    m_area = area;
    m_drawn = QRect();
    const qreal ratio = m_scene.devicePixelRatio;
    // The finished frame is opaque: copied to the screen, it needs no blending.
    renewLayer(m_finished, m_finishedMemory, area, ratio, QImage::Format_RGB32);
    renewLayer(m_labels, m_labelsMemory, area, ratio, QImage::Format_ARGB32_Premultiplied);
    m_shapeRects.clear();
    m_labelRects.clear();
    for (qsizetype i = 0; i < marks.size(); ++i)
        place(i, marks[i]);
    m_version = marks.version();
    m_valid = true;
    drawAlso(needed, picture, marks);
}

// Draws what is needed where the layers hold nothing yet; what is drawn stays
// one rectangle, the smallest that holds both.
void CanvasLayers::drawAlso(const QRect &needed, const PictureLevel &picture, const MarkList &marks)
{
    const QRect before = m_drawn;
    m_drawn |= needed;
    if (before.isEmpty()) {
        redraw(m_drawn, picture, marks);
        return;
    }
    for (const QRect &part : outside(m_drawn, before))
        redraw(part, picture, marks);
}

void CanvasLayers::moveTo(const QRect &area, const QRect &needed, const PictureLevel &picture, const MarkList &marks)
{
    const QRect keep = area & m_drawn;
    if (keep.isEmpty() || !wholeRatio(m_scene.devicePixelRatio)) {
        rebuild(area, needed, picture, marks);
        return;
    }
    if (area.size() == m_area.size()) {
        // A step within the same size moves the pixels in place: no fresh
        // memory to fault in, which costs more than the copy.
        for (QImage *layer : {&m_finished, &m_labels})
            copyPart(*layer, area, *layer, m_area, keep);
    } else {
        // Each layer moves into the spare memory, whose place its own takes.
        const QSize size = layerSize(area, m_scene.devicePixelRatio);
        const std::pair<QImage *, LayerBuffer *> layers[] = {{&m_finished, &m_finishedMemory},
                                                              {&m_labels, &m_labelsMemory}};
        for (const auto &[layer, memory] : layers) {
            QImage moved = m_spareMemory.layer(size, m_scene.devicePixelRatio, layer->format());
            copyPart(moved, area, *layer, m_area, keep);
            *layer = std::move(moved);
            std::swap(*memory, m_spareMemory);
        }
    }
    m_area = area;
    m_drawn = keep;
    drawAlso(needed, picture, marks);
}

void CanvasLayers::beginOn(QPainter &painter, QImage &view, const QRect &part) const
{
    // The view's device is limited to the part: Qt's rasteriser then works
    // out the cells of a shape within the part alone, rather than within the
    // whole layer (which it would do for every part a redraw is split into).
    view.paintEngine()->setSystemClip(QRegion(layerPixels(part).toAlignedRect()));
    painter.begin(&view);
    painter.translate(-m_area.topLeft());
    painter.setClipRect(part);
}

// Pieces of rows of a part large enough to be worth a second thread. Marks
// crowd where they will, so the two threads take more pieces than two, one
// after another, and neither waits long for the other.
QList<QRect> CanvasLayers::pieces(const QRect &part) const
{
    const int count = std::min(piecesPerRedraw, part.height() / minRowsPerPiece);
    if (!wholeRatio(m_scene.devicePixelRatio) || count < 2)
        return {part};
    // Pieces meet at borders of the picture's bands, so that no cell is
    // scaled for two pieces.
    const int band = imageBandRows(m_scene.devicePixelRatio);
    QList<QRect> pieces;
    int top = part.top();
    for (int i = 1; i <= count; ++i) {
        int bottom = part.bottom();
        if (i < count) {
            const double nextTop = part.top() + double(part.height()) * i / count;
            bottom = std::min(part.bottom(), int(std::lround(nextTop / band)) * band - 1);
        }
        if (bottom >= top)
            pieces.append(QRect(part.left(), top, part.width(), bottom + 1 - top));
        top = std::max(top, bottom + 1);
    }
    return pieces;
}

CanvasLayers::LayerViews CanvasLayers::viewsFor(const QRect &part)
{
    // Each view holds the whole layer, so that it is drawn in the layer's own
    // coordinates: a view starting at the part's top would shift every
    // shape by whole pixels, and the rasteriser's rounding with it.
    const auto view = [&](QImage &layer) {
        QImage whole(layer.bits(), layer.width(), layer.height(), layer.bytesPerLine(), layer.format());
        whole.setDevicePixelRatio(layer.devicePixelRatio());
        return whole;
    };
    return {part, view(m_finished), view(m_labels)};
}

void CanvasLayers::redraw(const QRect &wanted, const PictureLevel &picture, const MarkList &marks)
{
    const QRect part = wanted & m_drawn;
    if (part.isEmpty())
        return;
    // The outlines and the views are made here, on one thread: the cache is
    // not safe to fill from two, and taking a layer's bits is not either.
    m_outlines.keepFirst(marks.size());
    for (qsizetype i = 0; i < marks.size(); ++i) {
        if (m_shapeRects[i].intersects(part))
            m_outlines.prepare(i, marks[i], m_scene.mapping.unit, m_scene.style);
    }
    QList<LayerViews> parts;
    for (const QRect &piece : pieces(part))
        parts.append(viewsFor(piece));
    if (parts.size() == 1) {
        redraw(parts[0], picture, marks);
        return;
    }
    LabelFont::family();  // registered once, before a second thread may need it
    std::atomic<qsizetype> next = 0;
    const auto drawPieces = [&] {
        for (qsizetype i = next++; i < parts.size(); i = next++)
            redraw(parts[i], picture, marks);
    };
    QSemaphore secondDone;
    m_helper.start([&] {
        drawPieces();
        secondDone.release();
    });
    drawPieces();
    secondDone.acquire();
}

void CanvasLayers::redraw(LayerViews &views, const PictureLevel &picture, const MarkList &marks) const
{
    const QRect &part = views.part;
    {
        // Only the marks that reach into the part can change its pixels; they
        // are drawn in their order, as a redraw of all would draw them.
        drawImage(views.finished, m_area.topLeft(), picture, m_scene.mapping, part);
        QPainter painter;
        beginOn(painter, views.finished, part);
        enterImageCoordinates(painter, m_scene.mapping);
        for (qsizetype i = 0; i < marks.size(); ++i) {
            if (m_shapeRects[i].intersects(part))
                Renderer::drawFills(painter, m_outlines.fills(i));
        }
    }
    {
        QPainter painter;
        beginOn(painter, views.labels, part);
        redrawLabels(painter, part, marks);
    }
    composeLabels(views);
}

// Only the label rectangles of the label layer are ever shown, so only they
// are cleared and drawn: the rest of the layer may hold anything, such as
// the label of a mark since undone. Every label reaching into the part is
// drawn, in order, over the cleared rectangles.
void CanvasLayers::redrawLabels(QPainter &painter, const QRect &part, const MarkList &marks) const
{
    QList<Mark> labels;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (qsizetype i = 0; i < marks.size(); ++i) {
        if (!m_labelRects[i].intersects(part))
            continue;
        painter.fillRect(m_labelRects[i] & part, Qt::transparent);
        labels.append(marks[i]);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    drawLabels(painter, labels, m_scene);
}

void CanvasLayers::drawNewest(const MarkList &marks)
{
    const qsizetype index = marks.size() - 1;
    const Mark &newest = marks[index];
    // Outlined once, here, and kept: the next zoom step fills the outline
    // rather than outlining every stroke drawn since the last one.
    m_outlines.keepFirst(index + 1);
    m_outlines.prepare(index, newest, m_scene.mapping.unit, m_scene.style);
    const QRect shapePart = m_shapeRects.last() & m_drawn;
    if (!shapePart.isEmpty()) {
        LayerViews views = viewsFor(shapePart);
        QPainter painter;
        beginOn(painter, views.finished, shapePart);
        enterImageCoordinates(painter, m_scene.mapping);
        Renderer::drawFills(painter, m_outlines.fills(index));
    }
    const QRect labelPart = m_labelRects.last() & m_drawn;
    if (!labelPart.isEmpty()) {
        LayerViews views = viewsFor(labelPart);
        QPainter painter;
        beginOn(painter, views.labels, labelPart);
        redrawLabels(painter, labelPart, marks);
    }
    // The new shape went over the labels it crosses, and a new label is so
    // far in the label layer alone.
    for (const QRect &part : {shapePart, labelPart}) {
        if (part.isEmpty())
            continue;
        LayerViews views = viewsFor(part);
        composeLabels(views);
    }
}

QRegion CanvasLayers::labelBoxes(const QRect &part) const
{
    QRegion boxes;
    for (const QRect &rect : m_labelRects)
        boxes += rect & part;
    return boxes;
}

// The label layer is opaque inside each box and clear around it, so blending
// its boxes over the frame shows each label as it is, and a second blend over
// the same pixels changes nothing.
void CanvasLayers::composeLabels(LayerViews &views) const
{
    const QRegion boxes = labelBoxes(views.part);
    if (boxes.isEmpty())
        return;
    QPainter painter;
    beginOn(painter, views.finished, views.part);
    drawLabelBoxes(painter, views.labels, boxes);
}

void CanvasLayers::drawLabelBoxes(QPainter &painter, const QImage &labels, const QRegion &boxes) const
{
    for (const QRect &box : boxes)
        painter.drawImage(QRectF(box), labels, layerPixels(box));
}

QRectF CanvasLayers::layerPixels(const QRect &part) const
{
    const qreal ratio = m_scene.devicePixelRatio;
    return QRectF(QPointF(part.topLeft() - m_area.topLeft()) * ratio, QSizeF(part.size()) * ratio);
}

void CanvasLayers::drawFinished(QPainter &painter, const QRect &dirty) const
{
    const QRect part = dirty & m_drawn;
    if (!part.isEmpty())
        painter.drawImage(QRectF(part), m_finished, layerPixels(part));
}

void CanvasLayers::drawLabelsAgain(QPainter &painter, const QRect &dirty) const
{
    drawLabelBoxes(painter, m_labels, labelBoxes(dirty & m_drawn));
}

int CanvasLayers::imageBandRows(qreal devicePixelRatio)
{
    return std::max(1, int(imageBandDeviceRows / devicePixelRatio));
}

QRect CanvasLayers::redrawnArea(const QRect &rect, const QRect &widget, qreal devicePixelRatio)
{
    return wholeRatio(devicePixelRatio) ? rect & widget : imageCells(rect & widget, widget, devicePixelRatio);
}

QRect CanvasLayers::imageCells(const QRect &rect, const QRect &widget, qreal devicePixelRatio)
{
    if (rect.isEmpty())
        return rect;
    QRect cells = wholeColumns(rect, widget);
    const int rows = imageBandRows(devicePixelRatio);
    cells.setTop(cells.top() - cells.top() % rows);
    cells.setBottom(std::min(widget.bottom(), cells.bottom() - cells.bottom() % rows + rows - 1));
    return cells;
}

void CanvasLayers::drawImage(QImage &target, const QPoint &origin, const PictureLevel &picture,
                             const ViewMapping &mapping, const QRect &part)
{
    const qreal ratio = target.devicePixelRatio();
    const QRect widget = widgetBounds(mapping);
    const QRect held(origin, (QSizeF(target.size()) / ratio).toSize());
    const QRect wanted = part & widget & held;
    if (wanted.isEmpty())
        return;
    if (picture.isWholeAt(viewPixels(mapping, ratio))) {
        // The image holds the whole view's device pixels.
        const QRect pixels = deviceRect(wanted, ratio);
        copyPixels(target, pixels.topLeft() - (QPointF(origin) * ratio).toPoint(), picture.image, pixels);
        return;
    }
    forEachCell(wanted, imageBandRows(ratio), [&](const QRect &cell, const QRect &shown) {
        const QImage &scaled = scaledCell(picture, mapping, cell, shown, ratio);
        copyPixels(target, (shown.topLeft() - origin) * ratio, scaled,
                   deviceRect(shown.translated(-cell.topLeft()), ratio));
    });
}

void CanvasLayers::paintImage(QPainter &painter, const PictureLevel &picture, const ViewMapping &mapping,
                              qreal devicePixelRatio, const QRect &part)
{
    const QRect widget = widgetBounds(mapping);
    const QRect wanted = part & widget;
    if (wanted.isEmpty())
        return;
    if (picture.isWholeAt(viewPixels(mapping, devicePixelRatio))) {
        // One image pixel a device pixel: no smoothing, so the pixels land as they are.
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QRectF source(QPointF(wanted.topLeft()) * devicePixelRatio, QSizeF(wanted.size()) * devicePixelRatio);
        painter.drawImage(QRectF(wanted), picture.image, source);
        painter.restore();
        return;
    }
    forEachCell(wanted, imageBandRows(devicePixelRatio), [&](const QRect &cell, const QRect &shown) {
        const QImage &scaled = scaledCell(picture, mapping, cell, shown, devicePixelRatio);
        const QRectF source(QPointF(shown.topLeft() - cell.topLeft()) * devicePixelRatio,
                            QSizeF(shown.size()) * devicePixelRatio);
        painter.drawImage(QRectF(shown), scaled, source);
    });
}

void CanvasLayers::drawShapes(QPainter &painter, const QList<Mark> &marks, const Scene &scene)
{
    painter.save();
    enterImageCoordinates(painter, scene.mapping);
    for (const Mark &mark : marks)
        Renderer::drawShape(painter, mark, scene.mapping.unit, scene.style);
    painter.restore();
}

void CanvasLayers::drawLabels(QPainter &painter, const QList<Mark> &marks, const Scene &scene)
{
    // Without antialiasing the label boxes cover whole pixels, which keeps the
    // label layer opaque inside each box.
    painter.save();
    enterImageCoordinates(painter, scene.mapping);
    painter.setRenderHint(QPainter::Antialiasing, false);
    Renderer::drawLabels(painter, marks, scene.mapping.unit, scene.mapping.imageSize, scene.style);
    painter.restore();
}
