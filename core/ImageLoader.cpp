#include "core/ImageLoader.h"
#include "core/Export.h"

#include <QBuffer>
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

// The formats a picture of a screen comes in, as Qt names their decoders, and
// how each file begins. Qt would also read vector drawings (an SVG can pull
// local files into the picture), icons, cursors and old bitmap formats, each
// one more decoder for hostile files to reach; none of them is a screenshot.
struct ScreenFormat {
    const char *name;
    QByteArrayView signature;  // '?' stands for any byte
};
constexpr ScreenFormat screenFormats[] = {
    {"png", QByteArrayView(pngSignature, sizeof pngSignature)},
    {"jpeg", "\xff\xd8\xff"},
    {"gif", "GIF87a"},
    {"gif", "GIF89a"},
    {"bmp", "BM"},
    {"webp", "RIFF????WEBP"},
    {"tiff", QByteArrayView("II*\0", 4)},
    {"tiff", QByteArrayView("MM\0*", 4)},
};

bool beginsWith(QByteArrayView head, QByteArrayView signature)
{
    if (head.size() < signature.size())
        return false;
    for (qsizetype i = 0; i < signature.size(); ++i) {
        if (signature[i] != '?' && signature[i] != head[i])
            return false;
    }
    return true;
}

// The decoder for the file's content; none for anything but a screen format.
std::optional<QByteArray> screenFormatOf(QIODevice &file)
{
    const QByteArray head = file.peek(12);
    for (const ScreenFormat &format : screenFormats) {
        if (beginsWith(head, format.signature))
            return QByteArray(format.name);
    }
    return std::nullopt;
}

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
        if (dpi > ImageLoader::maxDpi)
            return std::nullopt;
        return dpi;
    }
}

bool acceptableSize(QSize size)
{
    return size.width() > 0 && size.height() > 0
        && qint64(size.width()) * size.height() <= ImageLoader::maxPixels;
}

// What opens must be exportable; a stated size may still turn a quarter
// round when the picture says it was taken on its side.
bool exportableEitherWay(QSize size, double legendUnit)
{
    return Renderer::exportable(size, legendUnit) || Renderer::exportable(size.transposed(), legendUnit);
}

} // namespace

std::optional<LoadedImage> ImageLoader::load(const QString &path, double unitWhenUnstated)
{
    // Regular files only: opening a named pipe would wait for a writer, and a
    // device may never end.
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return load(file, unitWhenUnstated);
}

std::optional<LoadedImage> ImageLoader::load(QIODevice &file, double unitWhenUnstated)
{
    const std::optional<QByteArray> format = screenFormatOf(file);
    if (!format)
        return std::nullopt;
    const std::optional<double> dpi = statedPngDpi(file);
    if (!file.seek(0))
        return std::nullopt;
    // Pixel width ÷ point width, where point width = pixel width × 72 ÷ dpi.
    const double legendUnit = dpi ? std::max(*dpi / 72.0, 1.0) : std::clamp(unitWhenUnstated, 1.0, maxDpi / 72.0);

    // Qt's default limit (128 MB in Qt 6.4) refuses captures of large screens.
    // Qt counts the bytes of the format the decoder produces: four a pixel for
    // 8-bit channels, eight for a 16-bit PNG or TIFF. This limit admits every
    // picture up to maxPixels at either depth, and together with the check of
    // the stated size below keeps what a lying header can make the decoder
    // allocate bounded. The limit is process-wide; captures are the largest
    // pictures Pelkan reads.
    QImageReader::setAllocationLimit(int(maxPixels * 8 / (1024 * 1024)));

    // Only the decoder the content named: Qt's guess would try every decoder
    // it has, and a name's suffix would make it try no other.
    QImageReader reader(&file, *format);
    reader.setAutoDetectImageFormat(false);
    // A photo taken on its side says so in its EXIF data.
    reader.setAutoTransform(true);
    const QSize claimed = reader.size();
    if (claimed.isValid() && !(acceptableSize(claimed) && exportableEitherWay(claimed, legendUnit)))
        return std::nullopt;

    // A truncated PNG makes read() fail while leaving the rows decoded so far
    // in the image: only an image read without error counts.
    QImage image;
    if (!reader.read(&image) || image.isNull() || !acceptableSize(image.size())
        || !Renderer::exportable(image.size(), legendUnit))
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

    return LoadedImage{std::move(image), legendUnit};
}

ImageLoader::HeadVerdict ImageLoader::judgeHead(const QByteArray &head, bool whole)
{
    QBuffer buffer;
    buffer.setData(head);
    buffer.open(QIODevice::ReadOnly);
    const std::optional<QByteArray> format = screenFormatOf(buffer);
    if (!format)
        return head.size() < 12 && !whole ? HeadVerdict::undecided : HeadVerdict::notAPicture;
    // A PNG states its size in the first chunk; asking a decoder about a cut
    // off stream would only make it complain.
    QSize claimed;
    if (*format == "png") {
        if (head.size() < 24 || head.mid(12, 4) != "IHDR")
            return head.size() < 24 && !whole ? HeadVerdict::undecided : HeadVerdict::notAPicture;
        claimed = QSize(int(std::min<quint32>(qFromBigEndian<quint32>(head.constData() + 16), 0x7fffffff)),
                        int(std::min<quint32>(qFromBigEndian<quint32>(head.constData() + 20), 0x7fffffff)));
    } else {
        QImageReader reader(&buffer, *format);
        reader.setAutoDetectImageFormat(false);
        claimed = reader.size();
        if (!claimed.isValid())
            return HeadVerdict::undecided;
    }
    if (claimed.isEmpty())
        return HeadVerdict::notAPicture;
    // The pixel budget only: whether the export can take the picture with
    // its legend needs fonts, and the loader asks that when the picture opens.
    return acceptableSize(claimed) ? HeadVerdict::acceptable : HeadVerdict::tooLarge;
}
