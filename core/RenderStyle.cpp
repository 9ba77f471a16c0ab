/*
 * Copies line width, ink colours and legend switch into one value, then answers ink lookups from
 * that copy, except for the eraser.
 */
#include "core/RenderStyle.h"

#include "core/Palette.h"
#include "core/Prefs.h"

RenderStyle RenderStyle::fromSettings()
{
    // The leading :: is needed: inside the class, inkColor alone would find the member.
    return {Prefs::lineWidth(), ::inkColor(Ink::red), ::inkColor(Ink::blue), Prefs::legend()};
}

QColor RenderStyle::inkColor(Ink ink) const
{
    switch (ink) {
    case Ink::red:
        return deleteColor;
    case Ink::blue:
        return changeColor;
    case Ink::erase:
        break;
    }
    return ::inkColor(Ink::erase);
}
