#pragma once

#include <QString>

// The editor's magnification: its limits, its steps and how it is shown.
namespace ZoomSteps {

inline constexpr double minimum = 1;
inline constexpr double maximum = 8;
inline constexpr double factor = 1.5;

// Into [minimum, maximum]; anything that is not a finite number is minimum.
double clamp(double zoom);
double in(double zoom);
double out(double zoom);
// Percent, halves rounded away from zero: 3.375 gives "338 %".
QString text(double zoom);

} // namespace ZoomSteps
