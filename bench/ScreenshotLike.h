#pragma once

#include <QImage>

// A picture with what screenshots have: flat panels, lines of text, a photo-like
// gradient and thin borders. Deterministic, so runs compare.
QImage screenshotLike(int width, int height);
