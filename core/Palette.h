#pragma once

#include "core/Mark.h"

#include <QColor>
#include <QList>
#include <QString>

struct NamedColor {
    QString name;
    QColor color;
};

// The fixed colour tables. Colours are opaque sRGB.
namespace Palette {
const QList<NamedColor> &colors();        // the five choices for the red and blue inks
const QList<NamedColor> &eraserColors();  // eight paints of the eraser: three own + colors()
// The erase ink's own colour, Orange from colors(): the ink's colour wherever
// an ink is shown by colour, and the erase button's frame until a stroke
// reports the paint it actually uses.
QColor defaultErasePaint();

QColor ink();     // label and legend text
QColor paper();   // legend strip, finish button
QColor night();   // editor toolbar
QColor night2();  // editor window background
}

// The colour an ink is shown in, read from the settings at every call.
// A stored colour index outside the table falls back to that ink's default
// colour (Pink for red, Cyan for blue), so a hand-edited settings file never
// makes a mark invisible or crashes the drawing.
QColor inkColor(Ink ink);
