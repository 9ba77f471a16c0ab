#pragma once

#include "core/Outcome.h"

#include <QByteArrayView>
#include <QImage>

// Reads the PNGs screens are captured in (8-bit RGB or RGBA, not
// interlaced) several times faster than a general reader, for the road from
// a desktop's screenshot to the picture on screen:
//
// - the whole image stream is inflated in one call to libdeflate. A general
//   reader inflates row by row through zlib, which copies the long runs of a
//   screen picture byte by byte and takes most of its time there;
// - large pictures go into memory backed by huge pages where the system
//   offers them (transparent huge pages on request): first touching a
//   picture's memory then costs a few page faults instead of one per 4 KiB,
//   which on a virtual machine takes as long as the decoding itself.
//
// Anything else (palettes, grey, 16 bits, interlacing) is left to
// QImageReader: reads() tells which.
class PngDecoder
{
public:
    // Whether the header states a picture of the forms decoded here.
    static bool reads(QByteArrayView png);

    // The picture: Format_RGB32 for RGB, Format_ARGB32 for RGBA, the pixels
    // QImageReader gives. Failed with a German reason for a file that is
    // damaged, not one of the forms above, or larger than maxPixels (refused
    // before any pixel memory is taken).
    static Outcome<QImage> decode(QByteArrayView png, qint64 maxPixels);
};
