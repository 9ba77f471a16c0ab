#pragma once

#include <QImage>
#include <QString>

#include <optional>

// A captured picture as the editor and the export need it.
struct LoadedImage {
    QImage image;
    // Pixels per point of the picture: the pixel width divided by the width in
    // points that the file's stated resolution gives (72 dpi when it states
    // none), at least 1 and at most 8 (maxDpi). 2 for a capture of a display
    // with two pixels per point.
    double legendUnit = 1;
};

namespace ImageLoader {
// Largest picture accepted, in pixels; a file claiming more is refused before
// any pixel memory is allocated. The export's pictures stay within it too.
inline constexpr qint64 maxPixels = qint64(16384) * 16384;

// Highest stated resolution believed, in dots per inch. Captures state 72 ×
// their screen's scale (at most about 4) and scans rarely exceed 600; a file
// stating more is taken as stating none, or its legend and export would grow
// with a number anyone can write into a header.
inline constexpr double maxDpi = 8 * 72;

// Reads a picture file in one of the raster formats screens are captured in
// (PNG, JPEG, BMP, GIF, WebP, TIFF), told by its content, never by its name.
// None for a missing, unreadable, empty, truncated or oversized file, for any
// other format, and for a picture the export could not finish with its legend.
std::optional<LoadedImage> load(const QString &path);
}
