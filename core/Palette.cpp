/*
 * Holds the fixed colour tables and turns an ink into the colour it is drawn in. For red and blue,
 * inkColor() reads an index from Prefs and colorAt() looks it up in colors(); erase bypasses the
 * settings.
 */
#include "core/Palette.h"

#include "core/Prefs.h"

namespace Palette {

namespace {
constexpr int orange = 3;  // in colors()
}

const QList<NamedColor> &colors()
{
    // The order matters: settings refer to these entries by index, and the constant orange must
    // keep pointing at Orange.
    static const QList<NamedColor> table{
        {QStringLiteral("Pink"), QColor(255, 90, 168)},
        {QStringLiteral("Cyan"), QColor(69, 217, 245)},
        {QStringLiteral("Lime"), QColor(191, 233, 58)},
        {QStringLiteral("Orange"), QColor(255, 179, 71)},
        {QStringLiteral("Violett"), QColor(180, 140, 255)},
    };
    return table;
}

const QList<NamedColor> &eraserColors()
{
    static const QList<NamedColor> table = [] {
        QList<NamedColor> t{
            {QStringLiteral("Weiss"), QColor(255, 255, 255)},
            {QStringLiteral("Schwarz"), QColor(0, 0, 0)},
            {QStringLiteral("Papier"), QColor(244, 243, 238)},
        };
        // The shared colours follow the three own paints, so Orange, 3 in colors(), is 6 here.
        t += colors();
        return t;
    }();
    return table;
}

QColor defaultErasePaint() { return colors().at(orange).color; }

QColor ink() { return QColor(20, 20, 20); }
QColor paper() { return QColor(244, 243, 238); }
QColor night() { return QColor(11, 11, 13); }
QColor night2() { return QColor(26, 27, 31); }

} // namespace Palette

namespace {
QColor colorAt(int index, int fallback)
{
    const auto &table = Palette::colors();
    // With five colours, -1 or 5 selects the fallback, which is not checked itself and must be a
    // valid index.
    if (index < 0 || index >= table.size())
        index = fallback;
    return table.at(index).color;
}
} // namespace

QColor inkColor(Ink ink)
{
    switch (ink) {
    case Ink::red:
        return colorAt(Prefs::deleteColor(), Prefs::defaultDeleteColor);
    case Ink::blue:
        return colorAt(Prefs::changeColor(), Prefs::defaultChangeColor);
    case Ink::erase:
        break;
    }
    return Palette::defaultErasePaint();
}
