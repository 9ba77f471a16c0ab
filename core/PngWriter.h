#pragma once

#include <QByteArray>
#include <QColorSpace>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>

// Encodes an opaque 8-bit RGB picture as PNG, fast: the caller writes each row
// straight into the writer's buffer, the rows go unfiltered to libdeflate at its
// fastest level, and the result is one IDAT. Screenshots (flat regions, text)
// compress well this way: smaller than Qt's default PNG in a fraction of its time.
class PngWriter
{
public:
    PngWriter(QSize size, double dotsPerInch, const QColorSpace &colorSpace);
    ~PngWriter();
    PngWriter(const PngWriter &) = delete;
    PngWriter &operator=(const PngWriter &) = delete;

    // False when the row buffer could not be allocated.
    bool isValid() const { return m_rows != nullptr; }
    QSize size() const { return m_size; }
    // Row y (0 at the top) as width × 3 bytes R, G, B. Rows may be written from
    // several threads at once, each thread its own rows.
    uint8_t *row(int y) { return m_rows + qsizetype(y) * m_stride + 1; }

    // The PNG file; none when compression fails.
    std::optional<QByteArray> encode() const;

private:
    bool appendPixels(QByteArray &png) const;

    QSize m_size;
    double m_dotsPerInch;
    QColorSpace m_colorSpace;
    qsizetype m_stride;  // filter byte + 3 × width
    qsizetype m_capacity = 0;
    uint8_t *m_rows = nullptr;
};
