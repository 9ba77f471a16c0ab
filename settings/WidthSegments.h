#pragma once

#include <QList>
#include <QString>

// The three stroke widths the settings window offers, and which of them
// stands for a width set elsewhere (the editor's toolbar has finer steps).
namespace WidthSegments {

struct Segment {
    QString title;
    double width; // points, as stored under lineWidth
};

// "Fein" 2, "Mittel" 3, "Kräftig" 5.
const QList<Segment> &all();
// Fein up to 2, Mittel below 5, Kräftig from 5 on.
int indexFor(double lineWidth);

} // namespace WidthSegments
