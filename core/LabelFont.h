#pragma once

#include <QFont>
#include <QPaintDevice>

// The monospaced medium-weight font of labels and the legend: JetBrains Mono
// Medium, embedded in the binary, else the system's fixed font at medium weight.
//
// Sizes are image pixels and may be fractional. Text is laid out against
// referenceDevice(), a 72 dpi device on which one point is one pixel, so a
// label measures the same on every screen and in every export resolution.
namespace LabelFont {
QFont font(double pixelSize, double letterSpacing);
QString family();
QPaintDevice *referenceDevice();
}
