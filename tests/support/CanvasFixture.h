#pragma once

// A real canvas on the offscreen platform, shown and focused, and the way
// from view points (y up) to the widget positions that mouse events need.

#include "editor/CanvasView.h"
#include "editor/LabelField.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>

// A picture with a different colour in each quarter, so that sampling and
// scaling show where they read from.
inline QImage quarteredImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2, h = size.height() / 2;
    painter.fillRect(0, 0, w, h, QColor(200, 40, 40));
    painter.fillRect(w, 0, size.width() - w, h, QColor(40, 200, 40));
    painter.fillRect(0, h, w, size.height() - h, QColor(40, 40, 200));
    painter.fillRect(w, h, size.width() - w, size.height() - h, QColor(230, 230, 230));
    return image;
}

// Shows a canvas of 800 × 600 image pixels at 400 × 300 points (unit 2).
inline std::unique_ptr<CanvasView> shownCanvas(QImage image = quarteredImage(QSize(800, 600)),
                                               QSizeF points = QSizeF(400, 300))
{
    auto canvas = std::make_unique<CanvasView>(std::move(image), points);
    canvas->show();
    canvas->activateWindow();
    canvas->setFocus();
    if (!QTest::qWaitForWindowActive(canvas.get()))
        return nullptr;
    return canvas;
}

// Widget position of a view point (y up) at the canvas's zoom.
inline QPoint widgetPos(const CanvasView &canvas, QPointF viewPoint)
{
    const double zoom = canvas.zoomFactor();
    return QPointF(viewPoint.x() * zoom, (canvas.sizeInPoints().height() - viewPoint.y()) * zoom).toPoint();
}

// Widget position of an image point (y up).
inline QPoint widgetPosOfImage(const CanvasView &canvas, QPointF imagePoint)
{
    return widgetPos(canvas, imagePoint / canvas.unit());
}

inline void setZoom(CanvasView &canvas, double zoom)
{
    canvas.resize((canvas.sizeInPoints() * zoom).toSize());
}

inline Mark labelledMark(Ink ink, QList<QPointF> points, QString text, Tool tool = Tool::pen)
{
    return Mark{tool, ink, std::move(points), std::move(text), 6, std::nullopt};
}
