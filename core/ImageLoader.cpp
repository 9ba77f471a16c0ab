#include "core/ImageLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr char pngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
constexpr quint32 maxChunkLength = 0x7fffffff;

// The horizontal resolution a PNG states in its pHYs chunk, in dots per inch;
// none for anything that is not a PNG or states no physical resolution.
//
// QImage::dotsPerMeterX() cannot tell us this: when the file is silent Qt
// fills in the screen's resolution, so the result would differ per machine.
std::optional<double> statedPngDpi(QIODevice &file)
{
    char signature[sizeof pngSignature];
    if (file.read(signature, sizeof signature) != qint64(sizeof signature)
        || std::memcmp(signature, pngSignature, sizeof signature) != 0)
        return std::nullopt;

    for (;;) {
        uchar header[8];
        if (file.read(reinterpret_cast<char *>(header), sizeof header) != qint64(sizeof header))
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(header);
        const uchar *type = header + 4;
        if (length > maxChunkLength)
            return std::nullopt;
        // pHYs must come before the pixel data; a later one is not honoured.
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            return std::nullopt;
        if (std::memcmp(type, "pHYs", 4) != 0) {
            if (!file.seek(file.pos() + qint64(length) + 4))
                return std::nullopt;
            continue;
        }

        // Type, then 4 bytes x, 4 bytes y, 1 byte unit, then the CRC.
        uchar chunk[4 + 9 + 4];
        if (length != 9)
            return std::nullopt;
        std::memcpy(chunk, type, 4);
        if (file.read(reinterpret_cast<char *>(chunk + 4), 13) != 13)
            return std::nullopt;
        // A damaged ancillary chunk is dropped, as PNG decoders do.
        if (libdeflate_crc32(0, chunk, 4 + 9) != qFromBigEndian<quint32>(chunk + 13))
            return std::nullopt;
        const quint32 pixelsPerUnitX = qFromBigEndian<quint32>(chunk + 4);
        const uchar unit = chunk[12];
        // Unit 0 states only the ratio of pixel width to height, not a size.
        if (unit != 1 || pixelsPerUnitX == 0 || pixelsPerUnitX > maxChunkLength)
            return std::nullopt;

        // Pixels per metre is an integer, so 144 dpi arrives as 143.99: a
        // capture at two pixels per point must still come out at exactly 2.
        double dpi = pixelsPerUnitX * 0.0254;
        const double whole = std::round(dpi);
        if (std::abs(dpi - whole) <= 0.05)
            dpi = whole;
        return dpi;
    }
}

bool acceptableSize(QSize size)
{
    return size.width() > 0 && size.height() > 0
        && qint64(size.width()) * size.height() <= ImageLoader::maxPixels;
}

} // namespace

std::optional<LoadedImage> ImageLoader::load(const QString &path)
{
    // Regular files only: opening a named pipe would wait for a writer, and a
    // device may never end.
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;

    const std::optional<double> dpi = statedPngDpi(file);
    if (!file.seek(0))
        return std::nullopt;

    // Qt's default limit (128 MB in Qt 6.4) refuses captures of large screens.
    // Qt counts four bytes a pixel whatever the format, so this limit admits
    // exactly the pictures up to maxPixels and keeps what a lying header can
    // make the decoder allocate bounded. The limit is process-wide; captures
    // are the largest pictures Pelkan reads.
    QImageReader::setAllocationLimit(int(maxPixels * 4 / (1024 * 1024)));

    // The format comes from the content alone: given a suffix as a hint, Qt
    // tries only that decoder, and a PNG named .jpg would not load.
    QImageReader reader(&file);
    const QSize claimed = reader.size();
    if (claimed.isValid() && !acceptableSize(claimed))
        return std::nullopt;

    // A truncated PNG makes read() fail while leaving the rows decoded so far
    // in the image: only an image read without error counts.
    QImage image;
    if (!reader.read(&image) || image.isNull() || !acceptableSize(image.size()))
        return std::nullopt;

    // Drawing and export work on 32-bit pixels. convertTo keeps the colour space.
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break;
    default:
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
        if (image.isNull())
            return std::nullopt;
    }

    // Pixel width ÷ point width, where point width = pixel width × 72 ÷ dpi.
    const double legendUnit = dpi ? std::max(*dpi / 72.0, 1.0) : 1.0;
    return LoadedImage{std::move(image), legendUnit};
}
