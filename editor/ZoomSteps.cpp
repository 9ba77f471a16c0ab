#include "editor/ZoomSteps.h"

#include <cmath>

namespace ZoomSteps {

double clamp(double zoom)
{
    if (!(zoom > minimum))  // also catches NaN, which no comparison lets through
        return minimum;
    return zoom > maximum ? maximum : zoom;
}

double in(double zoom)
{
    return clamp(zoom * factor);
}

double out(double zoom)
{
    return clamp(zoom / factor);
}

QString text(double zoom)
{
    return QString::number(std::llround(zoom * 100)) + QStringLiteral(" %");
}

} // namespace ZoomSteps
