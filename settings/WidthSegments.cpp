/*
 * Keeps the three stroke widths in one shared list and sorts other widths into them: 2.5 and 4.0
 * both give index 1.
 */
#include "settings/WidthSegments.h"

namespace WidthSegments {

const QList<Segment> &all()
{
    static const QList<Segment> segments{
        {QStringLiteral("Fein"), 2.0},
        {QStringLiteral("Mittel"), 3.0},
        {QStringLiteral("Kräftig"), 5.0},
    };
    return segments;
}

int indexFor(double lineWidth)
{
    if (lineWidth <= 2.0)
        return 0;
    if (lineWidth < 5.0)
        return 1;
    return 2;
}

} // namespace WidthSegments
