#pragma once

#include "core/Mark.h"
#include "editor/ViewMapping.h"

#include <QImage>
#include <QList>
#include <QRect>

class QPainter;

// What the canvas draws below and above the mark in progress, kept between
// frames for one area of the widget: the image scaled to the widget, the same
// with every finished shape on it, and the labels on a clear layer (opaque
// inside each label box, clear elsewhere). Rebuilt whenever anything they show
// may have changed, so a frame from the layers equals one drawn from scratch.
class CanvasLayers
{
public:
    // Everything a layer's pixels depend on.
    struct Scene {
        ViewMapping mapping;
        qreal devicePixelRatio = 1;
        quint64 marksGeneration = 0;
        // Settings the renderer reads while drawing marks.
        double lineWidth = 0;
        int deleteColor = 0;
        int changeColor = 0;

        bool operator==(const Scene &) const = default;
    };

    // Widget areas larger than this many device pixels are not kept: the
    // memory would outweigh one redraw.
    static constexpr qint64 maxPixels = qint64(4096) * 4096;

    static Scene sceneNow(const ViewMapping &mapping, qreal devicePixelRatio, quint64 marksGeneration);

    // True when the layers hold area for this scene.
    bool covers(const Scene &scene, const QRect &area) const;
    // Redraws what is stale so that the layers hold area for this scene; false
    // when the area is too large to keep.
    bool prepare(const Scene &scene, const QRect &area, const QImage &image, const QList<Mark> &marks);
    void drawBelowCurrent(QPainter &painter) const;
    void drawAboveCurrent(QPainter &painter, const QRect &dirty) const;

    // The drawing steps, shared with the canvas's redraw from scratch.
    static void drawImage(QPainter &painter, const QImage &image, const ViewMapping &mapping);
    static void drawShapes(QPainter &painter, const QList<Mark> &marks, const ViewMapping &mapping);
    static void drawLabels(QPainter &painter, const QList<Mark> &marks, const ViewMapping &mapping);

private:
    QImage newLayer(const QRect &area, qreal devicePixelRatio) const;

    QRect m_area;
    bool m_imageValid = false;
    bool m_marksValid = false;
    Scene m_imageScene;
    Scene m_marksScene;
    QImage m_image;
    QImage m_shapes;
    QImage m_labels;
    QList<QRect> m_labelRects;  // widget pixels
};
