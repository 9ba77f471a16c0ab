#include "editor/EditorGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Scale that fits the picture into the free area without enlarging it.
double fitScale(QSizeF imagePoints, QRect available)
{
    const double maxWidth = available.width() * EditorGeometry::screenShare - EditorGeometry::sideMargins;
    const double maxHeight = available.height() * EditorGeometry::screenShare - EditorGeometry::sideMargins
                             - EditorGeometry::toolbarHeight - 32;
    return std::min(maxHeight / imagePoints.height(), std::min(maxWidth / imagePoints.width(), 1.0));
}

// Rounded down to whole points, but never below one: a canvas without width or
// height would make the canvas's pixels-per-point infinite, and a sliver of a
// picture on a tiny screen is still worth marking up.
int wholePoints(double length)
{
    if (!(length >= 1))
        return 1;
    return int(std::floor(length));
}

} // namespace

EditorGeometry EditorGeometry::forImage(QSizeF imagePoints, QRect available)
{
    const double fit = fitScale(imagePoints, available);
    EditorGeometry g;
    g.canvas = QSize(wholePoints(imagePoints.width() * fit), wholePoints(imagePoints.height() * fit));
    g.content = QSize(std::max(minimumWidth, g.canvas.width() + sideMargins),
                      g.canvas.height() + topMargin + toolbarHeight);
    g.scrollArea = QRect(QPoint((g.content.width() - g.canvas.width()) / 2, topMargin), g.canvas);
    g.toolbar = QRect(0, g.content.height() - toolbarHeight, g.content.width(), toolbarHeight);
    g.windowOrigin = centredOrigin(g.content, available);
    return g;
}

// On a screen smaller than the window the left edge and the title bar stay on
// it, so the inks and the close button remain reachable.
QPoint EditorGeometry::centredOrigin(QSize window, QRect available)
{
    return QPoint(available.x() + std::max(0, (available.width() - window.width()) / 2),
                  available.y() + std::max(0, (available.height() - window.height()) / 2));
}
