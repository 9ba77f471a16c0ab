#include "editor/CanvasLayers.h"

#include "core/Prefs.h"
#include "core/Renderer.h"

#include <QPainter>

namespace {

bool sameImageScene(const CanvasLayers::Scene &a, const CanvasLayers::Scene &b)
{
    return a.mapping.widgetSize == b.mapping.widgetSize && a.mapping.sizeInPoints == b.mapping.sizeInPoints &&
           a.mapping.imageSize == b.mapping.imageSize &&
           a.devicePixelRatio == b.devicePixelRatio;
}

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

} // namespace

CanvasLayers::Scene CanvasLayers::sceneNow(const ViewMapping &mapping, qreal devicePixelRatio,
                                           quint64 marksGeneration)
{
    return {mapping, devicePixelRatio, marksGeneration, Prefs::lineWidth(), Prefs::deleteColor(),
            Prefs::changeColor()};
}

bool CanvasLayers::covers(const Scene &scene, const QRect &area) const
{
    return m_imageValid && m_marksValid && m_marksScene == scene && m_area.contains(area);
}

bool CanvasLayers::prepare(const Scene &scene, const QRect &area, const QImage &image, const QList<Mark> &marks)
{
    const qreal ratio = scene.devicePixelRatio;
    if (qint64(area.width() * ratio) * qint64(area.height() * ratio) > maxPixels || area.isEmpty()) {
        m_imageValid = m_marksValid = false;
        m_image = m_shapes = m_labels = QImage();
        return false;
    }
    if (area != m_area)
        m_imageValid = m_marksValid = false;
    m_area = area;

    if (!m_imageValid || !sameImageScene(m_imageScene, scene)) {
        m_image = newLayer(area, ratio);
        QPainter painter(&m_image);
        painter.translate(-area.topLeft());
        drawImage(painter, image, scene.mapping);
        m_imageScene = scene;
        m_imageValid = true;
        m_marksValid = false;
    }
    if (!m_marksValid || !(m_marksScene == scene)) {
        m_shapes = m_image.copy();
        m_shapes.setDevicePixelRatio(ratio);
        {
            QPainter painter(&m_shapes);
            painter.translate(-area.topLeft());
            drawShapes(painter, marks, scene.mapping);
        }
        m_labels = newLayer(area, ratio);
        m_labels.fill(Qt::transparent);
        {
            QPainter painter(&m_labels);
            painter.translate(-area.topLeft());
            drawLabels(painter, marks, scene.mapping);
        }
        m_labelRects.clear();
        for (const Mark &mark : marks) {
            if (mark.text.isEmpty())
                continue;
            const QRectF box = scene.mapping.widgetRect(Renderer::labelBox(mark, scene.mapping.unit, scene.mapping.imageSize));
            const QRect pixels = box.toAlignedRect().adjusted(-1, -1, 1, 1) & area;
            if (!pixels.isEmpty())
                m_labelRects.append(pixels);
        }
        m_marksScene = scene;
        m_marksValid = true;
    }
    return true;
}

void CanvasLayers::drawBelowCurrent(QPainter &painter) const
{
    painter.drawImage(m_area.topLeft(), m_shapes);
}

void CanvasLayers::drawAboveCurrent(QPainter &painter, const QRect &dirty) const
{
    // Outside the label boxes the layer is clear, so only the boxes are copied.
    const qreal ratio = m_labels.devicePixelRatio();
    for (const QRect &rect : m_labelRects) {
        const QRect part = rect & dirty;
        if (part.isEmpty())
            continue;
        const QRectF source(QPointF(part.topLeft() - m_area.topLeft()) * ratio, QSizeF(part.size()) * ratio);
        painter.drawImage(QRectF(part), m_labels, source);
    }
}

void CanvasLayers::drawImage(QPainter &painter, const QImage &image, const ViewMapping &mapping)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), mapping.widgetSize), image);
    painter.restore();
}

void CanvasLayers::drawShapes(QPainter &painter, const QList<Mark> &marks, const ViewMapping &mapping)
{
    painter.save();
    enterImageCoordinates(painter, mapping);
    for (const Mark &mark : marks)
        Renderer::drawShape(painter, mark, mapping.unit);
    painter.restore();
}

void CanvasLayers::drawLabels(QPainter &painter, const QList<Mark> &marks, const ViewMapping &mapping)
{
    // Without antialiasing the label boxes cover whole pixels, which keeps the
    // label layer opaque inside each box.
    painter.save();
    enterImageCoordinates(painter, mapping);
    painter.setRenderHint(QPainter::Antialiasing, false);
    Renderer::drawLabels(painter, marks, mapping.unit, mapping.imageSize);
    painter.restore();
}

QImage CanvasLayers::newLayer(const QRect &area, qreal devicePixelRatio) const
{
    QImage layer((QSizeF(area.size()) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatio);
    return layer;
}
