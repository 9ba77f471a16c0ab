#pragma once

#include "core/PageMapping.h"
#include "core/PngRowFilter.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QRgb>
#include <QSize>

#include <cstdint>
#include <optional>
#include <vector>

// Encodes an opaque 8-bit RGB picture as PNG, fast and small. The caller hands
// over rows from one or more threads (RowStream), each row filtered as it
// arrives while it is still in the cache: user interface rows unfiltered,
// photographic rows with the filter of least entropy. encode() compresses the
// rows with libdeflate in pieces side by side on the machine's cores, into
// one zlib stream and one IDAT, and then gives the row buffer back.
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

    // Consecutive rows from firstRow down, written by one thread; streams of
    // other threads write other rows at the same time.
    class RowStream
    {
    public:
        RowStream(PngWriter &png, int firstRow);
        // The next row: width opaque pixels (alpha is ignored).
        void append(const QRgb *pixels);

    private:
        PngWriter &m_png;
        int m_next;
        PngRowFilter m_filter;
        std::vector<uint8_t> m_row, m_above;
        bool m_hasAbove;
    };

    // A whole picture in one call (a screen grab, a picture from elsewhere):
    // none when memory or compression fails. Transparency is dropped.
    static std::optional<QByteArray> encodeImage(const QImage &picture, double dotsPerInch);

    // The PNG file, once every row was appended; none when compression fails.
    // The rows are given back either way: a writer encodes once.
    std::optional<QByteArray> encode();

private:
    bool appendPixels(QByteArray &png);
    void releaseRows();

    QSize m_size;
    double m_dotsPerInch;
    QColorSpace m_colorSpace;
    qsizetype m_stride;  // filter byte + 3 × width
    // A fresh buffer of tens of megabytes: its own mapping, on huge pages.
    PageMapping m_rowMemory;
    uint8_t *m_rows = nullptr;
};
