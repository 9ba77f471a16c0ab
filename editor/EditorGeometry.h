#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>

// Where the editor window and its parts go for one picture on one screen.
// Sizes are logical pixels (one screenshot point is one logical pixel).
//
// The canvas gets the picture at its own size, or scaled down until it fits
// 94 % of the screen's free area less the margins and the toolbar; it is
// never enlarged. The window is at least minimumWidth wide so that the
// whole toolbar fits, and it is centred in the free area (kept inside it at
// the left and top when the area is smaller than the window).
struct EditorGeometry {
    static constexpr int minimumWidth = 1100;
    static constexpr int toolbarHeight = 40;
    static constexpr int sideMargins = 24;  // left and right of the canvas together
    static constexpr int topMargin = 12;    // between the window's top and the canvas
    static constexpr double screenShare = 0.94;

    QSize canvas;         // the canvas at 100 %
    QSize content;        // the window without its frame
    QRect scrollArea;     // the zoomable view of the canvas, in content coordinates
    QRect toolbar;        // the strip along the bottom edge
    QPoint windowOrigin;  // top-left of the window, in screen coordinates

    // imagePoints: the picture's size in points (pixels ÷ pixels per point);
    // available: the screen's geometry without panels and docks.
    static EditorGeometry forImage(QSizeF imagePoints, QRect available);

    // Top-left of a window of this outer size centred in available.
    static QPoint centredOrigin(QSize window, QRect available);
};
