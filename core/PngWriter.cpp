#include "core/PngWriter.h"
#include "core/DeflatePlan.h"
#include "core/ParallelDeflate.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <libdeflate.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <thread>

namespace {

void appendChunk(QByteArray &png, const char type[4], const QByteArray &data)
{
    uchar length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    png.append(reinterpret_cast<const char *>(length), 4);
    const qsizetype typeAt = png.size();
    png.append(type, 4);
    png.append(data);
    const quint32 crc = libdeflate_crc32(0, png.constData() + typeAt, size_t(4 + data.size()));
    uchar crcBytes[4];
    qToBigEndian<quint32>(crc, crcBytes);
    png.append(reinterpret_cast<const char *>(crcBytes), 4);
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian<quint32>(value, bytes.data());
    return bytes;
}

std::optional<QByteArray> zlibCompress(const uint8_t *data, size_t size, int level)
{
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
    if (!compressor)
        return std::nullopt;
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(compressor, size)), Qt::Uninitialized);
    const size_t written = libdeflate_zlib_compress(compressor, data, size, out.data(), size_t(out.size()));
    libdeflate_free_compressor(compressor);
    if (written == 0)
        return std::nullopt;
    out.truncate(qsizetype(written));
    return out;
}

// The ICC profile of a colour space. Spaces read from a file keep their own
// profile; a space built in Qt gets the profile Qt's PNG writer would embed.
QByteArray iccProfile(const QColorSpace &space)
{
    QByteArray profile = space.iccProfile();
    if (!profile.isEmpty())
        return profile;
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setColorSpace(space);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(probe);
    QImage roundTrip;
    roundTrip.loadFromData(png, "png");
    return roundTrip.colorSpace().iccProfile();
}

QByteArray header(QSize size)
{
    QByteArray ihdr = bigEndian32(quint32(size.width())) + bigEndian32(quint32(size.height()));
    ihdr.append(char(8));  // bit depth
    ihdr.append(char(2));  // colour type: RGB
    ihdr.append(char(0));  // deflate
    ihdr.append(char(0));  // adaptive filtering: each row names its filter
    ihdr.append(char(0));  // not interlaced
    return ihdr;
}

QByteArray physicalSize(double dotsPerInch)
{
    const quint32 perMetre = quint32(std::lround(dotsPerInch / 0.0254));
    return bigEndian32(perMetre) + bigEndian32(perMetre) + QByteArray(1, char(1));
}

} // namespace

PngWriter::PngWriter(QSize size, double dotsPerInch, const QColorSpace &colorSpace)
    : m_size(size), m_dotsPerInch(dotsPerInch), m_colorSpace(colorSpace),
      m_stride(1 + 3 * qsizetype(size.width()))
{
    if (size.isEmpty())
        return;
    // Fresh anonymous memory reads as zeros: rows never appended say "no filter".
    m_rowMemory = PageMapping(m_stride * size.height());
    m_rows = m_rowMemory.data();
}

PngWriter::~PngWriter()
{
    releaseRows();
}

void PngWriter::releaseRows()
{
    m_rowMemory = PageMapping();
    m_rows = nullptr;
}

PngWriter::RowStream::RowStream(PngWriter &png, int firstRow)
    : m_png(png), m_next(firstRow), m_filter(png.m_size.width()), m_row(size_t(png.m_stride - 1)),
      m_above(size_t(png.m_stride - 1)), m_hasAbove(false)
{
    // The row above the first is another stream's and unknown here (or, for
    // the picture's first row, none): that row gets a filter that looks left only.
}

void PngWriter::RowStream::append(const QRgb *pixels)
{
    if (!m_png.isValid() || m_next >= m_png.m_size.height())
        return;
    uint8_t *rgb = m_row.data();
    for (int x = 0, width = m_png.m_size.width(); x < width; ++x) {
        const QRgb pixel = pixels[x];
        rgb[3 * x] = uint8_t(qRed(pixel));
        rgb[3 * x + 1] = uint8_t(qGreen(pixel));
        rgb[3 * x + 2] = uint8_t(qBlue(pixel));
    }
    m_filter.filter(rgb, m_hasAbove ? m_above.data() : nullptr, m_png.m_rows + qsizetype(m_next) * m_png.m_stride);
    std::swap(m_row, m_above);
    m_hasAbove = true;
    ++m_next;
}

std::optional<QByteArray> PngWriter::encodeImage(const QImage &picture, double dotsPerInch)
{
    // Screen pictures are RGB; one that names no colour space is sRGB.
    const QColorSpace space = picture.colorSpace().isValid() ? picture.colorSpace() : QColorSpace(QColorSpace::SRgb);
    PngWriter writer(picture.size(), dotsPerInch, space);
    if (!writer.isValid())
        return std::nullopt;
    const QImage rgb = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    RowStream rows(writer, 0);
    for (int y = 0; y < rgb.height(); ++y)
        rows.append(reinterpret_cast<const QRgb *>(rgb.constScanLine(y)));
    return writer.encode();
}

std::optional<QByteArray> PngWriter::encode()
{
    if (!isValid())
        return std::nullopt;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header(m_size));
    if (!m_colorSpace.isValid() || m_colorSpace == QColorSpace(QColorSpace::SRgb)) {
        appendChunk(png, "sRGB", QByteArray(1, char(0)));  // perceptual intent
    } else if (const QByteArray profile = iccProfile(m_colorSpace); !profile.isEmpty()) {
        const auto compressed = zlibCompress(reinterpret_cast<const uint8_t *>(profile.constData()),
                                             size_t(profile.size()), 9);
        if (compressed)
            appendChunk(png, "iCCP", QByteArrayLiteral("ICC Profile") + '\0' + '\0' + *compressed);
    }
    appendChunk(png, "pHYs", physicalSize(m_dotsPerInch));
    const bool compressed = appendPixels(png);
    releaseRows();  // also when the file could not be made
    if (!compressed)
        return std::nullopt;
    appendChunk(png, "IEND", QByteArray());
    return png;
}

// The IDAT chunk, its zlib stream made of pieces of whole rows.
bool PngWriter::appendPixels(QByteArray &png)
{
    const int height = m_size.height();
    const qsizetype total = m_stride * height;
    std::vector<bool> photographic(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        photographic[size_t(y)] = m_rows[qsizetype(y) * m_stride] != PngRowFilter::none;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const std::vector<ParallelDeflate::Piece> pieces = DeflatePlan::pieces(photographic, size_t(m_stride), cores);

    // Should a piece not end as expected, one piece still makes the file.
    std::optional<ParallelDeflate::Stream> stream = ParallelDeflate::compress(m_rows, pieces);
    if (!stream && pieces.size() > 1)
        stream = ParallelDeflate::compress(
            m_rows, {{size_t(total), DeflatePlan::level(int(std::count(photographic.begin(), photographic.end(), true)), height)}});
    // The rows are not needed any more: their memory goes back before the
    // compressed stream is copied into the file.
    releaseRows();
    if (!stream)
        return false;
    const qsizetype chunkAt = png.size();
    png.append("\0\0\0\0IDAT", 8);
    ParallelDeflate::append(png, std::move(*stream));
    const qsizetype length = png.size() - chunkAt - 8;
    if (length > 0x7fffffff) {
        png.truncate(chunkAt);
        return false;
    }
    qToBigEndian<quint32>(quint32(length), png.data() + chunkAt);
    const quint32 crc = libdeflate_crc32(0, png.constData() + chunkAt + 4, size_t(4 + length));
    uchar crcBytes[4];
    qToBigEndian<quint32>(crc, crcBytes);
    png.append(reinterpret_cast<const char *>(crcBytes), 4);
    return true;
}
