#pragma once

#include "core/Mark.h"

#include <QList>
#include <QSizeF>

// The fixed scene of the self-test run, also drawn by the export benchmark:
// a sine-shaped red stroke, a labelled blue field, a labelled red arrow, a blue
// stroke with a long wrapping label and a wide orange erase stroke.
namespace SelfTestScene {
QList<Mark> marks(QSizeF imageSize);

// Where the self-test places its blue arrow, and the text typed into its label.
QPointF arrowTip(QSizeF imageSize);
QString typedText();
}
