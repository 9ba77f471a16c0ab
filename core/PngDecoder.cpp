/*
 * Turns a PNG held in memory into a QImage, or into a failed Outcome with a translated reason. The
 * header is judged first, then one walk over the chunks checks their CRCs and collects views of
 * the compressed data. These are joined if there are several and inflated in one go into a buffer
 * of filtered rows. Each row is then unfiltered in place in that buffer, where it serves as the
 * reference for the next one, and written out as 32-bit pixels. The views point into the caller's
 * bytes, so those must stay alive and unchanged until decoding ends.
 */
#include "core/PngDecoder.h"

#include "core/PageMapping.h"

#include <QCoreApplication>
#include <QtEndian>

#include <libdeflate.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PngDecoder", text);
}

QString damaged()
{
    return tr("Die PNG-Datei ist beschädigt.");
}

constexpr uchar signature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
// Length, type and CRC around each chunk's data.
constexpr qsizetype chunkFrame = 12;
constexpr quint32 headerLength = 13;
constexpr quint32 maxChunkLength = 0x7fffffff;

// Width and height are taken as the file states them; zero and oversized values get this far and
// are turned away in decode().
struct Header {
    quint32 width = 0;
    quint32 height = 0;
    int channels = 0; // 3: RGB, 4: RGBA
};

quint32 bigEndian32(const uchar *at)
{
    return qFromBigEndian<quint32>(at);
}

const uchar *bytesOf(QByteArrayView data)
{
    return reinterpret_cast<const uchar *>(data.data());
}

bool isType(const uchar *type, const char *name)
{
    return std::memcmp(type, name, 4) == 0;
}

// The header, when it is the file's first chunk and states a picture read here.
std::optional<Header> headerOf(QByteArrayView png)
{
    // At least 8 + 12 + 13 = 33 bytes, so that every header field read below lies inside the data.
    if (png.size() < qsizetype(sizeof signature) + chunkFrame + headerLength ||
        std::memcmp(png.data(), signature, sizeof signature) != 0)
        return std::nullopt;
    const uchar *chunk = bytesOf(png) + sizeof signature;
    if (bigEndian32(chunk) != headerLength || !isType(chunk + 4, "IHDR"))
        return std::nullopt;
    const uchar *field = chunk + 8;
    const int depth = field[8], colour = field[9], compression = field[10], filter = field[11], interlace = field[12];
    // Colour type 2 is RGB and 6 is RGBA. The header's CRC is not looked at here; imageStream()
    // checks it with the others.
    if (depth != 8 || (colour != 2 && colour != 6) || compression != 0 || filter != 0 || interlace != 0)
        return std::nullopt;
    return Header{bigEndian32(field), bigEndian32(field + 4), colour == 2 ? 3 : 4};
}

// The pieces of the image stream (the IDAT chunks' data) in order, once every
// chunk's CRC has been checked; failed for a file that breaks the format.
Outcome<std::vector<QByteArrayView>> imageStream(QByteArrayView png)
{
    std::vector<QByteArrayView> pieces;
    bool streamEnded = false;
    // at stands on a chunk's length field and never passes the end of the data, so the
    // subtractions below cannot go negative.
    for (qsizetype at = sizeof signature;;) {
        if (png.size() - at < chunkFrame)
            return Outcome<std::vector<QByteArrayView>>::failed(damaged()); // cut short before its end
        const uchar *chunk = bytesOf(png) + at;
        const quint32 length = bigEndian32(chunk);
        // The length is compared with what is left instead of being added to at, so a huge value
        // cannot overflow the sum.
        if (length > maxChunkLength || qsizetype(length) > png.size() - at - chunkFrame)
            return Outcome<std::vector<QByteArrayView>>::failed(damaged());
        const uchar *type = chunk + 4;
        const uchar *data = chunk + 8;
        // The CRC covers the type and the data but not the length, hence the 4 extra bytes.
        if (libdeflate_crc32(0, type, 4 + size_t(length)) != bigEndian32(data + length))
            return Outcome<std::vector<QByteArrayView>>::failed(damaged());
        // Whatever follows the end chunk is ignored.
        if (isType(type, "IEND"))
            break;
        if (isType(type, "IDAT")) {
            // The image chunks must follow one another directly: IDAT, tEXt, IDAT fails at the
            // second IDAT.
            if (streamEnded)
                return Outcome<std::vector<QByteArrayView>>::failed(damaged());
            pieces.emplace_back(data, qsizetype(length));
        } else {
            streamEnded = !pieces.empty();
            // A critical chunk (upper-case first letter) not known here would
            // change how the pixels are to be read; a second header, too.
            const bool critical = (type[0] & 0x20) == 0;
            // PLTE may pass because in RGB and RGBA pictures it is only a suggested palette and
            // does not alter the pixels.
            if (critical && (at != qsizetype(sizeof signature) || !isType(type, "IHDR")) && !isType(type, "PLTE"))
                return Outcome<std::vector<QByteArrayView>>::failed(damaged());
        }
        // From the header at 8 with its 13 bytes of data this leads to 8 + 12 + 13 = 33.
        at += chunkFrame + length;
    }
    if (pieces.empty())
        return Outcome<std::vector<QByteArrayView>>::failed(damaged());
    return Outcome<std::vector<QByteArrayView>>::done(std::move(pieces));
}

// Picks the neighbour nearest to left + above - aboveLeft. Ties go to left, then above, and this
// order must match the encoder's. For 10, 20 and 15 the estimate is 15, so aboveLeft wins with
// distance 0.
int paeth(int left, int above, int aboveLeft)
{
    const int estimate = left + above - aboveLeft;
    const int toLeft = std::abs(estimate - left), toAbove = std::abs(estimate - above),
              toAboveLeft = std::abs(estimate - aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft)
        return left;
    return toAbove <= toAboveLeft ? above : aboveLeft;
}

// Undoes a row's filter in place. above: the row above, already undone (zeros
// above the first row). False for a filter type that does not exist.
template <int bpp>
bool unfilter(uchar type, uchar *row, const uchar *above, size_t length)
{
    switch (type) {
    case 0:
        return true;
    case 1:
        // Must run upwards: each byte adds the already restored one a pixel to its left. The first
        // pixel has no left neighbour and stays as it is.
        for (size_t i = bpp; i < length; ++i)
            row[i] = uchar(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < length; ++i)
            row[i] = uchar(row[i] + above[i]);
        return true;
    case 3:
        for (size_t i = 0; i < bpp; ++i)
            row[i] = uchar(row[i] + above[i] / 2);
        // The sum is formed as int and does not wrap at 256: 200 and 100 average to 150.
        for (size_t i = bpp; i < length; ++i)
            row[i] = uchar(row[i] + (row[i - bpp] + above[i]) / 2);
        return true;
    case 4:
        // With zeros to the left this always predicts the byte above.
        for (size_t i = 0; i < bpp; ++i)
            row[i] = uchar(row[i] + paeth(0, above[i], 0));
        for (size_t i = bpp; i < length; ++i)
            row[i] = uchar(row[i] + paeth(row[i - bpp], above[i], above[i - bpp]));
        return true;
    default:
        return false;
    }
}

template <int channels>
void toPixels(const uchar *row, QRgb *out, quint32 width)
{
    for (quint32 x = 0; x < width; ++x, row += channels) {
        const uint alpha = channels == 4 ? row[3] : 0xff;
        // Gives 0xAARRGGBB, with alpha 255 for RGB.
        out[x] = (alpha << 24) | (uint(row[0]) << 16) | (uint(row[1]) << 8) | row[2];
    }
}

// Undoes the filters of the inflated rows (each a filter type byte and the
// row's bytes) and writes the pixels into the picture.
template <int channels>
bool fill(QImage &picture, uchar *rows, const Header &header)
{
    const size_t length = size_t(header.width) * channels;
    const std::vector<uchar> zeros(length, 0);
    const uchar *above = zeros.data();
    uchar *pixels = picture.bits();
    for (quint32 y = 0; y < header.height; ++y) {
        // Each row takes one byte more than its pixels, for the filter type: at 100 RGB pixels,
        // row 2 starts at 602.
        uchar *row = rows + size_t(y) * (length + 1);
        if (!unfilter<channels>(row[0], row + 1, above, length))
            return false;
        toPixels<channels>(row + 1, reinterpret_cast<QRgb *>(pixels + size_t(y) * size_t(picture.bytesPerLine())),
                           header.width);
        // Filters refer to the restored bytes in the file's channel order, so this points into
        // rows and not into the picture.
        above = row + 1;
    }
    return true;
}

} // namespace

// True does not promise that decode() succeeds, since size, CRCs and image stream are not
// examined.
bool PngDecoder::reads(QByteArrayView png)
{
    return headerOf(png).has_value();
}

Outcome<QImage> PngDecoder::decode(QByteArrayView png, qint64 maxPixels)
{
    const std::optional<Header> header = headerOf(png);
    if (!header)
        return Outcome<QImage>::failed(damaged());
    // With both sides below 2^31, the product below fits in qint64 and the later casts to int keep
    // their value.
    if (header->width == 0 || header->height == 0 || header->width > maxChunkLength ||
        header->height > maxChunkLength)
        return Outcome<QImage>::failed(damaged());
    if (qint64(header->width) * header->height > maxPixels)
        return Outcome<QImage>::failed(tr("Das Bild ist zu groß."));
    Outcome<std::vector<QByteArrayView>> pieces = imageStream(png);
    if (!pieces.isDone())
        return Outcome<QImage>::failed(pieces.reason());

    // libdeflate inflates from one piece of memory only.
    QByteArrayView stream = pieces.value().front();
    // Declared outside the block because stream may point into it until inflating is done.
    std::optional<PageMapping> joined;
    if (pieces.value().size() > 1) {
        size_t total = 0;
        for (QByteArrayView piece : pieces.value())
            total += size_t(piece.size());
        joined.emplace(qsizetype(total));
        if (!joined->data())
            return Outcome<QImage>::failed(tr("Für das Bild fehlt der Speicher."));
        uchar *end = joined->data();
        for (QByteArrayView piece : pieces.value())
            end = static_cast<uchar *>(std::memcpy(end, piece.data(), size_t(piece.size()))) + piece.size();
        stream = QByteArrayView(joined->data(), qsizetype(total));
    }

    // A picture 2 wide and 3 high in RGB needs 3 * (1 + 6) = 21 bytes.
    const size_t rowsBytes = size_t(header->height) * (1 + size_t(header->width) * header->channels);
    PageMapping rows{qsizetype(rowsBytes)};
    const qsizetype bytesPerLine = qsizetype(header->width) * 4;
    PageMapping pixels(bytesPerLine * qsizetype(header->height));
    QImage picture = pixels.intoImage(int(header->width), int(header->height), bytesPerLine,
                                      header->channels == 3 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (!rows.data() || picture.isNull())
        return Outcome<QImage>::failed(tr("Für das Bild fehlt der Speicher."));

    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor *)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater)
        return Outcome<QImage>::failed(tr("Für das Bild fehlt der Speicher."));
    // Without a place for the inflated length, anything but exactly the
    // stated rows is an error.
    if (libdeflate_zlib_decompress(inflater.get(), stream.data(), size_t(stream.size()), rows.data(), rowsBytes,
                                   nullptr) != LIBDEFLATE_SUCCESS)
        return Outcome<QImage>::failed(damaged());
    // The channel count becomes a template argument here, so the loops per byte work with a
    // constant.
    const bool filled =
        header->channels == 3 ? fill<3>(picture, rows.data(), *header) : fill<4>(picture, rows.data(), *header);
    // Reached when a row names a filter type above 4.
    if (!filled)
        return Outcome<QImage>::failed(damaged());
    return Outcome<QImage>::done(std::move(picture));
}
