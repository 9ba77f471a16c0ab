#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>

// All geometry of a mark is in pixels of the captured image: origin at the
// lower-left corner, x to the right, y upwards.

enum class Tool { pen, rect, arrow };

enum class Ink : int { red = 0, blue = 1, erase = 2 };

inline constexpr std::array<Ink, 3> allInks{Ink::red, Ink::blue, Ink::erase};

// The ink with the given raw value, or none for any value outside 0…2.
inline std::optional<Ink> inkFromRaw(int raw)
{
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<Ink>(raw);
}

struct Mark {
    Tool tool = Tool::pen;
    Ink ink = Ink::red;
    QList<QPointF> points;       // pen: the stroke; rect: two corners; arrow: tail, tip
    QString text;                // the label as typed; empty = no label
    double width = 0;            // image pixels; 0 or less = the line width setting
    std::optional<QColor> fill;  // paint of an erase mark; none = white

    bool operator==(const Mark &) const = default;
};

// Where a label box is anchored (image pixels, y up).
struct TextPlacement {
    QPointF corner;
    bool right = true;  // box extends right of the anchor (anchor is its left edge)
    bool down = true;   // box extends towards smaller y (anchor is its top edge)

    bool operator==(const TextPlacement &) const = default;
};

// The tail of an arrow placed by a click at tip: 70 points to the right and
// 0.7 × that below, moved to the left near the right edge and above near the
// bottom edge. unit and zoom turn points on screen into image pixels.
inline QPointF placedArrowTail(QPointF tip, double unit, double zoom, double imageWidth)
{
    const double length = 70 * unit / zoom;
    const double x = imageWidth - 60 * unit < tip.x() + length ? tip.x() - length : tip.x() + length;
    const double y = tip.y() - 0.7 * length < 30 * unit ? tip.y() + 0.7 * length : tip.y() - 0.7 * length;
    return QPointF(x, y);
}
