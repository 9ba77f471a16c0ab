#include "LineWidthSteps.h"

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
    // 'f' keeps every integer digit of a whole number however large it is;
    // 'g' keeps a fraction short ("2.5", "1e-05") and still exact.
    const bool whole = std::isfinite(width) && std::trunc(width) == width;
    return QStringLiteral("DICKE ") + QString::number(width, whole ? 'f' : 'g', QLocale::FloatingPointShortest);
}

} // namespace LineWidthSteps
