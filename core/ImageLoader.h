#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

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
// unitWhenUnstated is the legendUnit of a picture that states no resolution
// (at least 1, at most maxDpi / 72).
std::optional<LoadedImage> load(const QString &path, double unitWhenUnstated = 1);
// The same for a picture held by a device (a clipboard's bytes); the device
// must be open for reading and able to seek.
std::optional<LoadedImage> load(QIODevice &device, double unitWhenUnstated = 1);

// What the first bytes of a picture that arrives piece by piece already say,
// so that a stream can be refused long before it ends. Needs no application
// object, so a process that only reads a stream can ask.
enum class HeadVerdict {
    undecided,   // too few bytes yet to tell
    acceptable,  // a screen format whose stated size is within the limits
    notAPicture, // none of the screen formats
    tooLarge,    // states more pixels than maxPixels
};
// whole: the head is all there is, so too few bytes is no picture.
HeadVerdict judgeHead(const QByteArray &head, bool whole = false);
}
