#include "editor/LineWidthSteps.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace LineWidthSteps {

double thinner(double width)
{
    const auto below = std::find_if(widths.rbegin(), widths.rend(), [width](double w) { return w < width; });
    return below == widths.rend() ? widths.front() : *below;
}

double thicker(double width)
{
    const auto above = std::find_if(widths.begin(), widths.end(), [width](double w) { return w > width; });
    return above == widths.end() ? widths.back() : *above;
}

QString text(double width)
{
    // Plain digits, as the user would write the width: a whole number as an
    // integer, a fraction as the shortest decimal that reads back exactly.
    // Only a hand-edited width too tiny for that or too large for an integer
    // gets an exponent, which keeps the display short enough for the finish
    // button to stay inside the window.
    const double size = std::abs(width);
    if (std::trunc(width) == width && size < 0x1p63)
        return QStringLiteral("DICKE ") + QString::number(qint64(width));
    const bool plain = size >= 1e-4 && size < 0x1p63;
    return QStringLiteral("DICKE ") + QString::number(width, plain ? 'f' : 'g', QLocale::FloatingPointShortest);
}

} // namespace LineWidthSteps
