#pragma once

#include "core/Mark.h"

#include <QColor>

// The settings that decide how marks look, read once where a drawing starts
// and handed to every step of it, so that one frame or one export is drawn
// with one set of values even if a setting changes meanwhile. Whatever keeps
// drawn marks compares its style with the current one to know when to redraw.
struct RenderStyle {
    double lineWidth = 0;  // canvas points; strokes whose mark has no width of its own
    QColor deleteColor;    // the red ink
    QColor changeColor;    // the blue ink
    bool legend = true;

    static RenderStyle fromSettings();

    // The colour an ink is drawn in; the eraser's marks bring their own paint.
    QColor inkColor(Ink ink) const;

    bool operator==(const RenderStyle &) const = default;
};
