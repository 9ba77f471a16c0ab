#pragma once

#include "core/Mark.h"
#include "core/Outcome.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>

class QPainter;

namespace Renderer {

// The finished picture as PNG bytes: the image at full resolution with the
// marks, the legend strip below when the legend setting is on and red or blue
// ink is used, stated at 72 × legendUnit dpi. Failed, with a reason the user
// can read, when the picture cannot be made.
Outcome<QByteArray> exportPng(const QImage &image, const QList<Mark> &marks, double unit,
                                    double legendUnit);

// Whether an image of this size at this legend unit can be exported whatever
// its marks, the widest legend included: the finished picture stays within
// the largest side and the pixel budget of ImageLoader::maxPixels. The loader
// refuses what fails here, so that every picture that opens can be finished.
bool exportable(QSize imageSize, double legendUnit);

// The legend entries for the inks, as chips side by side, scaled by unit.
struct Legend {
    QList<Ink> inks;
    double unit = 1;
    QSizeF size() const;  // natural single-line size
    // Draws the chips with the top-left corner at the painter's (y-down) origin.
    void draw(QPainter &painter) const;
};
Legend legendText(const QList<Ink> &inks, double unit);

} // namespace Renderer
