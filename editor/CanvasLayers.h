#pragma once

#include "core/Mark.h"
#include "core/RenderStyle.h"
#include "editor/LayerBuffer.h"
#include "editor/MarkList.h"
#include "editor/OutlineCache.h"
#include "editor/PictureLevels.h"
#include "editor/ViewMapping.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QThreadPool>

class QPainter;

// What the canvas shows of its finished marks, kept between frames in an area
// of the widget around its visible part, in two layers: the finished frame
// (the image scaled to the widget with every finished shape and label on it)
// and the labels alone (opaque inside each label box, clear around it; outside
// the label rectangles, that layer is never shown and left as it is). A frame
// without a mark in progress is the finished frame alone; a mark in progress
// is drawn over it, and the labels it crosses over the mark again.
//
// The layers follow the changes of the marks one by one: a new mark is the
// newest, so it is drawn over the finished frame by itself, and the labels it
// crosses over it again; any other change redraws only the rectangle it
// touched, from the picture up. A new zoom, device pixel ratio or style draws
// what is visible once. A scroll within the area draws only what comes into
// view; one beyond it moves the area, keeping what was drawn there. Every way
// gives the pixels of a frame drawn from scratch.
class CanvasLayers
{
public:
    // Everything all of a layer's pixels depend on, apart from the marks.
    struct Scene {
        ViewMapping mapping;
        qreal devicePixelRatio = 1;
        RenderStyle style;

        bool operator==(const Scene &) const = default;
    };

    // Widget areas larger than this many device pixels are not kept: the
    // memory would outweigh one redraw.
    static constexpr qint64 maxPixels = qint64(4096) * 4096;
    // Widget pixels the area reaches beyond the visible part on every side,
    // so that a few scroll steps draw into it before it moves.
    static constexpr int margin = 192;

    CanvasLayers();

    static Scene sceneNow(const ViewMapping &mapping, qreal devicePixelRatio);

    // The widget rectangle a change of the marks may alter on screen.
    static QRect touchedArea(const MarkChange &change, const Scene &scene);

    // Takes one change of the marks into the layers (marks as after it).
    void follow(const MarkChange &change, const Scene &scene, const PictureLevel &picture, const MarkList &marks);
    // Brings the layers up to date so that they hold dirty and visible for
    // this scene; false when that is too large to keep.
    bool prepare(const Scene &scene, const QRect &visible, const QRect &dirty, const PictureLevel &picture,
                 const MarkList &marks);
    // The finished frame, within dirty: all a frame without a mark in progress shows.
    void drawFinished(QPainter &painter, const QRect &dirty) const;
    // The labels over a mark in progress drawn onto the finished frame: they
    // stay above every shape.
    void drawLabelsAgain(QPainter &painter, const QRect &dirty) const;

    // The picture is scaled in cells of a grid fixed to the widget: columns
    // of imageColumn widget pixels, bands of imageBandRows(). Qt's smooth
    // scaling steps along a row from where a drawing starts and rounds with
    // the device's coordinates, so each cell is drawn by itself in the same
    // device coordinates, wherever it lies: a pixel's value then depends on
    // the pixel alone, not on which part of the widget was drawn, or where.
    static constexpr int imageColumn = 128;
    // Qt's raster engine shares out a drawing of 96 rows or more among
    // threads of its own and waits for them, once per call. The picture is
    // drawn in bands of fewer rows, each on the calling thread alone: the
    // canvas's own two threads then draw side by side without those waits.
    static constexpr int imageBandDeviceRows = 64;
    static int imageBandRows(qreal devicePixelRatio);
    // The rectangle widened to whole cells (within the widget).
    static QRect imageCells(const QRect &rect, const QRect &widget, qreal devicePixelRatio);
    // The widget pixels a redraw of rect draws (within the widget): rect
    // itself where every widget pixel is whole device pixels, since each row
    // of a cell is then drawn alike however much of the cell is drawn;
    // elsewhere whole cells.
    static QRect redrawnArea(const QRect &rect, const QRect &widget, qreal devicePixelRatio);

    // The drawing steps, shared with the canvas's redraw from scratch.
    //
    // The picture scaled to the widget into target (opaque, 32 bits a pixel),
    // whose first pixel shows the widget pixel at origin, within part.
    static void drawImage(QImage &target, const QPoint &origin, const PictureLevel &picture,
                          const ViewMapping &mapping, const QRect &part);
    // The same onto a painter whose device need not start on the grid (a
    // paint event's), cell by cell.
    static void paintImage(QPainter &painter, const PictureLevel &picture, const ViewMapping &mapping,
                           qreal devicePixelRatio, const QRect &part);
    static void drawShapes(QPainter &painter, const QList<Mark> &marks, const Scene &scene);
    static void drawLabels(QPainter &painter, const QList<Mark> &marks, const Scene &scene);

    // Gives the layers' memory back; the next frame draws them anew.
    void drop();

private:
    bool keepsSceneOf(const Scene &scene, const MarkList &marks) const;
    QRect roomAround(const QRect &needed, const QRect &widget) const;
    void rebuild(const QRect &area, const QRect &needed, const PictureLevel &picture, const MarkList &marks);
    void drawAlso(const QRect &needed, const PictureLevel &picture, const MarkList &marks);
    void moveTo(const QRect &area, const QRect &needed, const PictureLevel &picture, const MarkList &marks);
    // A part of the kept area and views of the two layers to draw it on:
    // images of their own over the layers' memory, so that two threads can
    // each paint a part of one layer, clipped to it, at once.
    struct LayerViews {
        QRect part;
        QImage finished, labels;
    };
    // A piece of a redraw has at least this many rows: a second thread for
    // fewer would cost more to start than it saves.
    static constexpr int minRowsPerPiece = 64;
    static constexpr int piecesPerRedraw = 4;
    QList<QRect> pieces(const QRect &part) const;
    LayerViews viewsFor(const QRect &part);

    // Redraws part of the kept area from the picture up: the picture, the
    // shapes over it and the labels in both layers; a large part in pieces on
    // two threads.
    void redraw(const QRect &part, const PictureLevel &picture, const MarkList &marks);
    void redraw(LayerViews &views, const PictureLevel &picture, const MarkList &marks) const;
    void drawNewest(const MarkList &marks);
    void redrawLabels(QPainter &painter, const QRect &part, const MarkList &marks) const;
    // The label boxes within part, each pixel once where boxes overlap.
    QRegion labelBoxes(const QRect &part) const;
    // Puts the label layer's boxes over the finished frame within the views' part.
    void composeLabels(LayerViews &views) const;
    // The given boxes of labels (the label layer or a view of it) onto
    // painter, in widget coordinates.
    void drawLabelBoxes(QPainter &painter, const QImage &labels, const QRegion &boxes) const;
    // The layers' device pixels that hold a part of the kept area.
    QRectF layerPixels(const QRect &part) const;
    // Sets the widget rectangles of the mark at index (at most one past the
    // last kept) from its kept image bounds.
    void place(qsizetype index, const Mark &mark);
    // A painter on a view of a layer (never on the layer itself, whose paint
    // engine would keep the limit set here), in widget coordinates, clipped to part.
    void beginOn(QPainter &painter, QImage &view, const QRect &part) const;

    bool m_valid = false;
    Scene m_scene;
    quint64 m_version = 0;  // of the marks drawn
    QRect m_area;           // widget pixels held
    QRect m_drawn;          // the part of them drawn, where the layers hold pixels
    QImage m_finished;
    QImage m_labels;
    // The layers' memory, kept between frames, and a spare one into which a
    // layer moves when its size changes.
    LayerBuffer m_finishedMemory, m_labelsMemory, m_spareMemory;
    QList<QRect> m_labelRects;  // per mark, widget pixels; empty when unlabelled
    QList<QRect> m_shapeRects;  // per mark, widget pixels
    OutlineCache m_outlines;
    // The second thread of a redraw, kept for the canvas's life: Qt keeps
    // fonts and their rendered glyphs per thread, so a fresh thread for each
    // redraw would load the label font and render every glyph anew.
    QThreadPool m_helper;
};
