/*
 * Builds a fixed set of marks by scaling fractions of the image size, so the same layout fits an
 * image of any size.
 */
#include "core/SelfTestScene.h"

#include <cmath>

namespace SelfTestScene {

namespace {

// The desktop's plain orange, exactly half green: 8-bit (255, 128, 0) is a shade off.
QColor standardOrange()
{
    return QColor::fromRgbF(1, 0.5, 0);
}

} // namespace

QList<Mark> marks(QSizeF imageSize)
{
    const double w = imageSize.width();
    const double h = imageSize.height();
    // Fractions count from the lower-left corner, y upwards, as the renderer expects: y = 0.85 is
    // near the top.
    auto at = [w, h](double x, double y) { return QPointF(x * w, y * h); };

    Mark wave{Tool::pen, Ink::red, {}, {}, 0, std::nullopt};
    // 41 points run from x = 0.1 to 0.4 through 20 radians, a little over three waves, with y
    // between 0.65 and 0.75.
    for (int i = 0; i <= 40; ++i)
        wave.points.append(at(i * 0.3 / 40 + 0.1, std::sin(i * 0.5) * 0.05 + 0.7));

    // Shapes are drawn in list order, so the erase stroke must stay last to cover part of the
    // wave.
    return {
        wave,
        {Tool::rect, Ink::blue, {at(0.12, 0.25), at(0.42, 0.45)},
         QStringLiteral("Hier fehlt der Untertitel «Kurs 2026»"), 0, std::nullopt},
        {Tool::arrow, Ink::red, {at(0.75, 0.42), at(0.68, 0.5)}, QStringLiteral("Logo raus"), 0, std::nullopt},
        {Tool::pen, Ink::blue, {at(0.5, 0.85), at(0.9, 0.85)},
         QStringLiteral("Grösser, und dieser Text darf ruhig etwas länger sein, damit man den Umbruch sieht"), 0,
         std::nullopt},
        {Tool::pen, Ink::erase, {at(0.15, 0.72), at(0.3, 0.7)}, {}, 40, standardOrange()},
    };
}

QPointF arrowTip(QSizeF imageSize)
{
    return QPointF(0.3 * imageSize.width(), 0.6 * imageSize.height());
}

QString typedText()
{
    return QStringLiteral("Text beim Tippen");
}

} // namespace SelfTestScene
