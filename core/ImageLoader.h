#pragma once

#include <QImage>
#include <QString>

#include <optional>

// A captured picture as the editor and the export need it.
struct LoadedImage {
    QImage image;
    // Pixels per point of the picture: the pixel width divided by the width in
    // points that the file's stated resolution gives (72 dpi when it states
    // none), at least 1. 2 for a capture of a display with two pixels per point.
    double legendUnit = 1;
};

namespace ImageLoader {
// Largest picture accepted, in pixels; a file claiming more is refused before
// any pixel memory is allocated.
inline constexpr qint64 maxPixels = qint64(16384) * 16384;

// Reads an image file; none for a missing, unreadable, empty, truncated or
// oversized file.
std::optional<LoadedImage> load(const QString &path);
}
