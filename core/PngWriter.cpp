#include "core/PngWriter.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <libdeflate.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr qsizetype hugePage = qsizetype(2) << 20;

// Unfiltered rows at level 4 were measured as fast as level 1 on screenshots and
// clearly smaller; filtering ("up", adaptive) cost time and made them larger.
constexpr int compressionLevel = 4;

// A fresh buffer of tens of megabytes costs more in page faults than the whole
// encoding; transparent huge pages cut the faults by a factor of 512.
uint8_t *allocateRows(qsizetype bytes, qsizetype *capacity)
{
    *capacity = (bytes + hugePage - 1) / hugePage * hugePage;
    void *memory = std::aligned_alloc(hugePage, size_t(*capacity));
    if (memory)
        madvise(memory, size_t(*capacity), MADV_HUGEPAGE);
    return static_cast<uint8_t *>(memory);
}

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
    ihdr.append(char(0));  // adaptive filtering (each row says "none")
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
    m_rows = allocateRows(m_stride * size.height(), &m_capacity);
    if (!m_rows)
        return;
    for (int y = 0; y < size.height(); ++y)
        m_rows[qsizetype(y) * m_stride] = 0;  // filter type "none"
}

PngWriter::~PngWriter()
{
    std::free(m_rows);
}

std::optional<QByteArray> PngWriter::encode() const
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
    if (!appendPixels(png))
        return std::nullopt;
    appendChunk(png, "IEND", QByteArray());
    return png;
}

// The IDAT chunk, compressed straight into its place in the file: the picture
// is the bulk of the bytes, and copying it once more would cost page faults.
bool PngWriter::appendPixels(QByteArray &png) const
{
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(compressionLevel);
    if (!compressor)
        return false;
    const size_t input = size_t(m_stride * m_size.height());
    const qsizetype chunkAt = png.size();
    const qsizetype bound = qsizetype(libdeflate_zlib_compress_bound(compressor, input));
    png.resize(chunkAt + 8 + bound + 4);
    char *data = png.data() + chunkAt + 8;
    const size_t written = libdeflate_zlib_compress(compressor, m_rows, input, data, size_t(bound));
    libdeflate_free_compressor(compressor);
    if (written == 0 || written > 0x7fffffff)
        return false;

    qToBigEndian<quint32>(quint32(written), png.data() + chunkAt);
    std::memcpy(png.data() + chunkAt + 4, "IDAT", 4);
    const quint32 crc = libdeflate_crc32(0, png.constData() + chunkAt + 4, 4 + written);
    qToBigEndian<quint32>(crc, png.data() + chunkAt + 8 + qsizetype(written));
    png.truncate(chunkAt + 8 + qsizetype(written) + 4);
    png.squeeze();
    return true;
}
