#pragma once

#include "core/Mark.h"
#include "editor/MarkList.h"
#include "editor/PictureLevels.h"
#include "editor/ViewMapping.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CanvasLayers;
class LabelField;
class QAction;

// The surface on which the user marks up a screenshot: the image with every
// mark on top, the pointer gestures that make marks, the in-place label field,
// the canvas keys and undo.
//
// Coordinates: marks live in image pixels (origin bottom-left, y up). The view
// is sizeInPoints at natural size; an enclosing scroll area zooms by resizing
// the widget, so the zoom factor is the widget's width over the width in points.
class CanvasView : public QWidget
{
    Q_OBJECT

public:
    CanvasView(QImage image, QSizeF sizeInPoints, QWidget *parent = nullptr);
    ~CanvasView() override;

    const QImage &image() const { return m_image; }
    QSizeF imageSize() const { return QSizeF(m_image.size()); }
    QSizeF sizeInPoints() const { return m_sizeInPoints; }
    // Image pixels per view point at natural size.
    double unit() const { return m_unit; }
    // Widget pixels per view point: 1 at natural size, up to 8 when zoomed.
    double zoomFactor() const;

    // Whoever sets the ink calls onInkChange itself.
    Ink ink() const { return m_ink; }
    void setInk(Ink ink) { m_ink = ink; }
    Tool leftTool() const { return m_leftTool; }
    void setLeftTool(Tool tool) { m_leftTool = tool; }

    // The finished marks in drawing order; later ones are drawn over earlier ones.
    const QList<Mark> &marks() const { return m_marks.all(); }
    // Adds a finished mark as if a gesture had made it, without opening its label.
    void appendMark(const Mark &mark);
    // The stroke or field being dragged, if any.
    const std::optional<Mark> &current() const { return m_current; }

    // The open label field and the index of its mark, or nullptr / none.
    LabelField *field() const { return m_field; }
    std::optional<int> fieldIndex() const { return m_fieldIndex; }

    // Adds an arrow whose head is at the image point and opens its label.
    void placeArrow(QPointF imagePoint);
    // Sizes and places the open label field for its current text.
    void layoutField();
    // Closes the open label field and stores its trimmed text in its mark.
    void endText();
    // Closes the open label field, then removes the newest mark (beeps when none).
    void undo();
    // Ctrl+Z on the canvas; enabled exactly while there are marks.
    QAction *undoAction() const { return m_undoAction; }

    // The image point under a widget position, clamped to the image border.
    QPointF imagePoint(QPointF widgetPosition) const;
    // The image's colour at an image point in sRGB, opaque; none for an empty image.
    std::optional<QColor> colorAt(QPointF imagePoint) const;

    // Painting keeps the scaled image and the finished marks in layers between
    // frames. Turning that off paints everything from scratch each frame; both
    // must give the same pixels.
    void setLayersEnabled(bool enabled);
    bool layersEnabled() const { return m_layersEnabled; }
    // Gives back what the canvas keeps only to paint faster (its layers and
    // halved copies of the picture), before work that needs the memory more,
    // such as the export; the next frame makes them again.
    void releaseMemory();

    QSize sizeHint() const override;

    // Optional; each is called only when set.
    std::function<void()> onInkChange;
    std::function<void()> onFinish;
    std::function<void()> onCancel;
    std::function<void()> onToolChange;  // never called by the canvas: the toolbar calls it
    std::function<void(QColor)> onEraseColor;
    std::function<void(QString)> onZoomKey;  // "+", "=", "-" or "0"

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Gestures
    void pressLeft(QPointF point, Qt::KeyboardModifiers modifiers);
    std::optional<int> labelAt(QPointF point) const;
    void begin(Tool tool, QPointF point);
    void drag(QPointF point);
    void commitCurrent();
    std::optional<QColor> erasePaint(QPointF point) const;

    // Label field
    void beginText(int index);
    void fieldTextChanged();

    // Keys
    bool handleModifiedKey(QKeyEvent *event, Qt::KeyboardModifiers held);
    bool handlePlainKey(QKeyEvent *event);
    void chooseInk(Ink ink);

    // Painting
    ViewMapping mapping() const;
    void paintFromScratch(QPainter &painter, const QRect &dirty);
    bool paintFromLayers(QPainter &painter, const QRect &dirty);
    // What the picture is scaled from in this view, of which visible is in sight.
    PictureLevel pictureFor(const ViewMapping &view, qreal devicePixelRatio, const QRect &visible);
    // The widget pixels in sight within the scroll area's viewport; all of
    // them where the widget is drawn off screen, into an image.
    QRect visibleArea() const;
    // Widget pixels that the mark in progress may cover; tailOnly: only where
    // its newest point changed it.
    QRect currentBounds(bool tailOnly) const;
    void marksChanged(const MarkChange &change);

    QImage m_image;
    PictureLevels m_levels;  // shares m_image's pixels
    QSizeF m_sizeInPoints;
    double m_unit;
    Ink m_ink = Ink::red;
    MarkList m_marks;
    std::optional<Mark> m_current;
    LabelField *m_field = nullptr;
    std::optional<int> m_fieldIndex;
    std::optional<TextPlacement> m_fieldPlacement;
    Tool m_leftTool = Tool::pen;
    QAction *m_undoAction = nullptr;

    bool m_layersEnabled = true;
    std::unique_ptr<CanvasLayers> m_layers;
};
