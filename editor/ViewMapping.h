#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <algorithm>
#include <cmath>

// How the canvas widget shows the image: the view is sizeInPoints (y up,
// origin bottom-left) stretched over the widget, and one view point holds
// unit image pixels.
struct ViewMapping {
    QSizeF widgetSize;
    QSizeF sizeInPoints;
    QSizeF imageSize;  // pixels
    double unit = 1;

    bool operator==(const ViewMapping &) const = default;

    double scaleX() const { return sizeInPoints.width() > 0 ? widgetSize.width() / sizeInPoints.width() : 1; }
    double scaleY() const { return sizeInPoints.height() > 0 ? widgetSize.height() / sizeInPoints.height() : 1; }
    double zoom() const { return scaleX(); }
    // How many device pixels one image pixel covers, the smaller way.
    double devicePixelsPerImagePixel(double devicePixelRatio) const
    {
        return std::min(scaleX(), scaleY()) / unit * devicePixelRatio;
    }

    // Image pixels (y up) to widget pixels (y down).
    QTransform imageToWidget() const
    {
        return QTransform(scaleX() / unit, 0, 0, -scaleY() / unit, 0, widgetSize.height());
    }

    // The image point under a widget position; positions outside the widget
    // (a drag that left it) land on the image border.
    QPointF imagePoint(QPointF widgetPosition) const
    {
        const double x = clamped(widgetPosition.x() / scaleX(), sizeInPoints.width());
        const double y = clamped(sizeInPoints.height() - widgetPosition.y() / scaleY(), sizeInPoints.height());
        return QPointF(x * unit, y * unit);
    }

    // An image rectangle (y up) as the widget rectangle it covers.
    QRectF widgetRect(const QRectF &imageRect) const { return imageToWidget().mapRect(imageRect); }

private:
    static double clamped(double value, double extent)
    {
        const double low = std::isnan(value) ? 0 : std::max(value, 0.0);
        return std::min(extent, low);
    }
};
