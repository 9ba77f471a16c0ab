#pragma once

#include <QString>

#include <array>

// The stroke widths that the toolbar's thinner and thicker buttons step
// through, and how the toolbar shows a width.
namespace LineWidthSteps {

inline constexpr std::array<double, 7> widths{1, 2, 3, 5, 8, 12, 20};

// The largest step below width, or the smallest step when there is none.
double thinner(double width);
// The smallest step above width, or the largest step when there is none.
double thicker(double width);

// "DICKE 3" for a whole number; else the shortest decimal that reads back as
// the same number ("DICKE 2.5", "DICKE 0.0001"), so a hand-edited width is
// shown exactly; an exponent only below 0.0001 or beyond 64-bit integers.
QString text(double width);

} // namespace LineWidthSteps
