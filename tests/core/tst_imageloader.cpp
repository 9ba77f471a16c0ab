/*
 * Drives ImageLoader with pictures built byte by byte or encoded by Qt, and checks what it loads,
 * refuses and reports as the legend unit. Helpers take a PNG apart into chunks and put it together
 * again with fresh checksums, so a test can change one thing and leave the rest valid. Most tests
 * come as a pair: the _data slot fills a table, then QTest calls the slot of the same name once a
 * row. Fixture files go into one temporary directory that lasts for the whole run, while the
 * settings are renewed before each row.
 */
#include "core/Export.h"
#include "core/ImageLoader.h"
#include "core/Mark.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

#include <array>

namespace {

// The checksum PNG puts after each chunk: CRC-32 in its reflected form, taken a byte at a time
// from a table. The register starts with all bits set and is inverted at the end; without either
// step Qt's reader would reject the chunks that pngOf() builds.
quint32 crc32(QByteArrayView bytes)
{
    // Built on the first call and kept, since pngOf() comes through here once for each chunk.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    for (char b : bytes)
        c = table[(c ^ quint8(b)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// PNG and the big-endian EXIF block both store their numbers with the highest byte first, whatever
// the machine's own order: be32(8) gives 00 00 00 08.
QByteArray be32(quint32 v)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(v, out.data());
    return out;
}

// One PNG chunk without its length and checksum. pngOf() works both out from the contents, so a
// test may edit data freely and still get a consistent file.
struct Chunk
{
    QByteArray type;
    QByteArray data;
    // Makes pngOf() write a checksum with its lowest bit flipped, so it is certain to be wrong
    // while the contents stay intact.
    bool breakCrc = false;
};

const QByteArray signature("\x89PNG\r\n\x1a\n", 8);

// Writes the signature and then the chunks in the order given. It checks nothing, which lets tests
// leave out IEND, put another chunk before IHDR or state impossible sizes.
QByteArray pngOf(const QList<Chunk> &chunks)
{
    QByteArray out = signature;
    for (const Chunk &c : chunks) {
        // The length counts the data alone, whereas the checksum covers type and data but not the
        // length.
        out += be32(quint32(c.data.size()));
        out += c.type + c.data;
        out += be32(crc32(QByteArray(c.type + c.data)) ^ (c.breakCrc ? 1u : 0u));
    }
    return out;
}

// The chunks of a well-formed PNG, as Qt's writer produced it.
QList<Chunk> chunksOf(const QByteArray &png)
{
    QList<Chunk> chunks;
    qsizetype at = signature.size();
    // A chunk takes 12 bytes besides its data: 4 for the length, 4 for the type and 4 for the
    // checksum. An IEND, which has no data, is therefore exactly 12 bytes and still passes this
    // test.
    while (at + 12 <= png.size()) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        // The stored checksum is dropped here; pngOf() calculates a new one.
        chunks.append({png.mid(at + 4, 4), png.mid(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

// Takes the list by value, so the caller's chunks stay as they were. It removes every chunk of the
// type, and a type that does not occur changes nothing.
QList<Chunk> withoutChunk(QList<Chunk> chunks, const QByteArray &type)
{
    chunks.removeIf([&](const Chunk &c) { return c.type == type; });
    return chunks;
}

// The 13 bytes of an IHDR chunk: width, height, then five single bytes. Colour types used in the
// tests are 0 for grey, 2 for RGB, 4 for grey with alpha and 6 for RGBA. Values are not checked,
// so a zero or huge size can be written on purpose.
QByteArray ihdr(quint32 width, quint32 height, quint8 bitDepth, quint8 colourType)
{
    // Deflate, adaptive filtering, no interlace.
    QByteArray tail(5, '\0');
    tail[0] = char(bitDepth);
    tail[1] = char(colourType);
    return be32(width) + be32(height) + tail;
}

// The 9 bytes of a pHYs chunk: pixels per unit across and down, then the unit. Unit 1 is the
// metre; unit 0 gives only the ratio of the two numbers.
QByteArray phys(quint32 x, quint32 y, quint8 unit)
{
    return be32(x) + be32(y) + QByteArray(1, char(unit));
}

// zlib stream, as IDAT carries it (qCompress prefixes the length).
QByteArray zlib(const QByteArray &raw)
{
    return qCompress(raw).mid(4);
}

// zlib stream of `size` zero bytes without holding them: fixed-Huffman blocks
// of one literal 0 and then matches of 258 bytes at distance 1, 13 bits each.
QByteArray zlibOfZeros(qint64 size)
{
    // The two header bytes of a zlib stream. The size must be at least 1, because the first zero
    // is always written as a literal: a match needs an earlier byte to copy.
    QByteArray out("\x78\x01", 2);
    quint32 bits = 0;
    int count = 0;
    // Whole bytes leave at once, so at most 7 bits are waiting when the next value of up to 8 bits
    // arrives and the 32-bit store cannot overflow.
    auto put = [&](quint32 value, int width) {  // least significant bit first
        bits |= value << count;
        count += width;
        while (count >= 8) {
            out += char(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    };
    // Huffman codes are sent most significant bit first.
    auto code = [&](quint32 value, int width) {
        // put() sends the lowest bit first, so the code is mirrored before it goes there: 0x30 in
        // 8 bits, 00110000, becomes 00001100.
        quint32 reversed = 0;
        for (int i = 0; i < width; ++i)
            reversed |= ((value >> i) & 1) << (width - 1 - i);
        put(reversed, width);
    };
    put(1, 1);                 // last block
    put(1, 2);                 // fixed Huffman codes
    code(0x30, 8);             // literal 0
    // For the 806101000 bytes of the 16-bit test, 806100999 are left after the first literal:
    // 3124422 matches and 123 single literals, which comes to about 5 MB of output.
    qint64 left = size - 1;
    while (left >= 258) {
        code(0xc5, 8);         // length 258 (code 285)
        code(0, 5);            // distance 1
        left -= 258;
    }
    // Fewer than 258 zeros remain. Writing them as literals avoids the shorter length codes, at a
    // cost of at most 257 bytes.
    for (; left > 0; --left)
        code(0x30, 8);
    code(0, 7);                // end of block (code 256)
    if (count > 0)             // the rest of the last byte
        out += char(bits & 0xff);
    // Adler-32 of zeros: a stays 1, b adds it once a byte.
    const quint32 b = quint32(size % 65521);
    return out + be32((b << 16) | 1);
}

// Noise compresses badly, so any cut lands inside the pixel data.
QByteArray noisyPng()
{
    QImage image(300, 200, QImage::Format_RGB32);
    // A fixed seed and a simple generator give the same picture on every run, so a cut at a given
    // distance from the end always falls in the same place. The upper 24 bits of the state become
    // the colour, as the low bits of such a generator repeat soonest.
    quint32 state = 12345;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, 0xff000000u | (state >> 8));
        }
    return encodedImage(image);
}

// A JPEG whose EXIF data says it was taken on its side.
QByteArray withExifOrientation(const QByteArray &jpeg, quint16 orientation)
{
    // A big-endian TIFF header, whose 8 is the offset of the first directory counted from the
    // start of this header. The lengths are spelled out because the literals contain zero bytes,
    // at which a plain conversion would stop.
    QByteArray tiff("MM\0*", 4);
    tiff += be32(8);
    tiff += QByteArray("\0\1", 2);                                  // one entry
    tiff += QByteArray("\x01\x12\0\x03", 4) + be32(1);              // Orientation, SHORT, 1
    // A SHORT fills only the first two bytes of the four-byte value field, hence the two bytes of
    // padding behind it.
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray(2, '\0') + be32(0);                           // padding, no next entry
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray length(2, Qt::Uninitialized);
    // The segment length includes its own two bytes but not the marker: 6 bytes of Exif prefix and
    // 26 of TIFF data give 34.
    qToBigEndian(quint16(app1.size() + 2), length.data());
    // The segment goes straight after the two-byte start marker, ahead of the segments the encoder
    // wrote. The input must therefore be a complete JPEG that begins with that marker.
    return jpeg.left(2) + QByteArray("\xff\xe1", 2) + length + app1 + jpeg.mid(2);
}

// One pixel wide, so a picture can reach the height limit while its pixel count stays far below
// the limit on pixels.
QImage tall(int height)
{
    QImage image(1, height, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    return image;
}

// A 7 × 5 picture whose every pixel differs, so that swapped channels,
// flipped rows or a lost palette show.
QColor patternColour(int x, int y, bool withAlpha)
{
    // The factors keep all channels in range for x up to 6 and y up to 4: red ends at 216, green
    // at 240, blue falls no lower than 50 and alpha ends at 238. Pixel (0, 0) is fully transparent
    // when alpha is asked for.
    return QColor(x * 36, y * 60, 250 - (x + y) * 20, withAlpha ? (x * 5 + y) * 7 : 255);
}

QImage pattern(QImage::Format format, bool withAlpha)
{
    QImage image(7, 5, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, patternColour(x, y, withAlpha));
    return image;
}

QImage greyPattern(QImage::Format format)
{
    QImage image(7, 5, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Runs from 0 to 208 at (6, 4), so it fits an 8-bit grey.
            const int v = x * 30 + y * 7;
            image.setPixelColor(x, y, QColor(v, v, v));
        }
    return image;
}

// Indexes cycle through the table, shifted by two each row, so all entries of the short tables
// used here occur. The table must not be empty, as its size is the divisor.
QImage palettePattern(const QList<QRgb> &table)
{
    QImage image(7, 5, QImage::Format_Indexed8);
    image.setColorTable(table);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, uint((x + 2 * y) % table.size()));
    return image;
}

// Takes a copy and only labels it: setColorSpace() leaves the pixel values alone, so the same
// numbers are expected back after loading.
QImage withColourSpace(QImage image, const QColorSpace &space)
{
    image.setColorSpace(space);
    return image;
}

// What refusesBadInput() puts at the path before loading. The bytes column has a meaning only for
// Bytes; the other rows leave it empty.
enum class Fixture { Bytes, Missing, Directory, NamedPipe };

} // namespace

// Makes the type known to Qt's meta-type system for use as a test data column. The macro
// specialises a global template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Fixture)
Q_DECLARE_METATYPE(ImageLoader::HeadVerdict)

class TestImageLoader : public QObject
{
    Q_OBJECT

private:
    // Holds the fixture files and is deleted with the test object.
    QTemporaryDir m_dir;
    FreshSettings m_settings;

    // Writes a fixture and returns its full path. An existing file of that name is replaced, so
    // rows can share a name. A failed write ends the whole run through qFatal(), since a short
    // fixture could make a refusal test pass for the wrong reason.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write fixture %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // QTest calls this before each test function, and for each row of its table, so settings
    // changed by one row do not reach the next.
    void init() { QVERIFY(m_settings.renew()); }

    void refusesBadInput_data()
    {
        QTest::addColumn<Fixture>("fixture");
        QTest::addColumn<QByteArray>("bytes");

        const QByteArray good = noisyPng();
        const QList<Chunk> goodChunks = chunksOf(good);
        // The rows below rely on the header being the first chunk, such as the one that keeps the
        // first chunk only.
        QCOMPARE(goodChunks.first().type, QByteArray("IHDR"));
        // One row of 4 RGBA pixels: a filter byte and 16 bytes of colour.
        const QByteArray rgbaRow = QByteArray(1 + 4 * 4, '\0');
        auto idatOf = [](const QByteArray &raw) { return Chunk{"IDAT", zlib(raw)}; };

        QTest::newRow("missing file") << Fixture::Missing << QByteArray();
        QTest::newRow("directory") << Fixture::Directory << QByteArray();
        QTest::newRow("named pipe") << Fixture::NamedPipe << QByteArray();
        QTest::newRow("empty file") << Fixture::Bytes << QByteArray();
        QTest::newRow("text") << Fixture::Bytes << QByteArray("this is not a picture\n");
        QTest::newRow("signature only") << Fixture::Bytes << signature;
        QTest::newRow("header only") << Fixture::Bytes << pngOf(goodChunks.mid(0, 1));
        QTest::newRow("first half") << Fixture::Bytes << good.left(good.size() / 2);
        // The last 12 bytes are the IEND chunk. Going back 100 more removes the end of the
        // compressed pixels, while the next row removes IEND alone.
        QTest::newRow("cut before the last pixel bytes") << Fixture::Bytes << good.left(good.size() - 12 - 100);
        QTest::newRow("end chunk missing") << Fixture::Bytes << good.left(good.size() - 12);

        QList<Chunk> damaged = goodChunks;
        for (Chunk &c : damaged)
            if (c.type == "IDAT")
                c.breakCrc = true;
        QTest::newRow("pixel data checksum wrong") << Fixture::Bytes << pngOf(damaged);

        // Keeps the two-byte zlib header and overwrites the rest. pngOf() calculates a matching
        // checksum, so the chunk itself is sound and only decompression can fail: a deflate block
        // starting with 0xff has the reserved block type 3.
        QList<Chunk> garbled = goodChunks;
        for (Chunk &c : garbled)
            if (c.type == "IDAT")
                c.data = c.data.left(2) + QByteArray(c.data.size() - 2, '\xff');
        QTest::newRow("pixel data not deflate") << Fixture::Bytes << pngOf(garbled);

        // With no width each of the 4 rows is just its filter byte; with no height there are no
        // rows at all. The pixel data thus agrees with the header, and the zero size is what
        // remains to refuse.
        QTest::newRow("zero width")
            << Fixture::Bytes
            << pngOf({{"IHDR", ihdr(0, 4, 8, 6)}, idatOf(QByteArray(4, '\0')), {"IEND", {}}});
        QTest::newRow("zero height")
            << Fixture::Bytes << pngOf({{"IHDR", ihdr(4, 0, 8, 6)}, idatOf({}), {"IEND", {}}});
        QTest::newRow("header claims 100000 x 100000")
            << Fixture::Bytes
            << pngOf({{"IHDR", ihdr(100000, 100000, 8, 6)}, idatOf(rgbaRow), {"IEND", {}}});

        // One row more than allowed, complete and valid, so that nothing but its
        // size can refuse it; at one bit per pixel the file itself is small.
        const quint32 width = 16384, height = 16385;
        // Ties the fixture to the constant: if the limit is raised above this size, the build
        // stops instead of the test losing its point.
        static_assert(qint64(width) * height > ImageLoader::maxPixels);
        // Eight pixels to a byte and a filter byte in front make 2049 bytes a row, about 33.5 MB
        // before compression.
        const QByteArray rows(qsizetype(height) * (1 + width / 8), '\0');
        QTest::newRow("one row over the pixel limit")
            << Fixture::Bytes
            << pngOf({{"IHDR", ihdr(width, height, 1, 0)}, idatOf(rows), {"IEND", {}}});
    }

    // What opens must export with its legend: the strip under a picture this
    // tall would make the finished picture longer than PNG readers accept.
    void refusesWhatCannotBeExported_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("1 x 1048576 BMP") << encodedImage(tall(1048576), "bmp");
        QTest::newRow("1 x 1048576 TIFF") << encodedImage(tall(1048576), "tiff");
        // Together with loadsTallestExportablePicture() this pins the limit to the row: 999974
        // rows load, 999975 do not. A change to the height of the legend strip moves both numbers.
        QTest::newRow("1 x 999975 BMP: one row too many for the strip") << encodedImage(tall(999975), "bmp");
    }
    void refusesWhatCannotBeExported()
    {
        QFETCH(QByteArray, bytes);
        const std::optional<LoadedImage> loaded = ImageLoader::load(write("tall", bytes));
        QVERIFY2(!loaded, qPrintable(QStringLiteral("loaded %1 x %2").arg(loaded ? loaded->image.width() : 0)
                                         .arg(loaded ? loaded->image.height() : 0)));
    }

    void loadsTallestExportablePicture()
    {
        // The largest height that still leaves room for the strip. The load must succeed and
        // Renderer must agree that the result can be exported, so the two cannot drift apart
        // unnoticed.
        const std::optional<LoadedImage> loaded = ImageLoader::load(write("tallest", encodedImage(tall(999974), "bmp")));
        QVERIFY(loaded);
        QCOMPARE(loaded->image.size(), QSize(1, 999974));
        QVERIFY(Renderer::exportable(loaded->image.size(), loaded->legendUnit));
    }

    // Pictures of screens only, told by their content: whatever else Qt can
    // read is refused, an SVG above all (it can pull local files into the picture).
    void refusesOtherFormats_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QImage picture = pattern(QImage::Format_RGB32, false);
        for (const char *format : {"ico", "cur", "icns", "xpm", "xbm", "ppm", "pgm", "pbm", "wbmp"})
            QTest::newRow(format) << encodedImage(picture, format);
        QTest::newRow("svg") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
                                          "<rect width=\"40\" height=\"30\" fill=\"#c00\"/></svg>\n");
    }
    void refusesOtherFormats()
    {
        QFETCH(QByteArray, bytes);
        // Named as a PNG; the file must really be readable, or refusing it proves nothing.
        const QString path = write(QStringLiteral("other.png"), bytes);
        // QImageReader also looks at the contents, so the misleading name does not keep it from
        // decoding the file. A missing image plugin fails the test here with its own message.
        QImageReader qt(path);
        QVERIFY2(!qt.read().isNull(), qPrintable(QStringLiteral("Qt cannot read it either: %1 (%2 plugin missing?)")
                                                     .arg(qt.errorString(), QTest::currentDataTag())));
        QVERIFY(!ImageLoader::load(path));
    }

    void refusesBadInput()
    {
        QFETCH(Fixture, fixture);
        QFETCH(QByteArray, bytes);

        // The row's tag is part of the name, so a file, directory or pipe from one row is not in
        // the way of the next.
        const QString path = m_dir.filePath(QStringLiteral("bad-%1.png").arg(QTest::currentDataTag()));
        switch (fixture) {
        case Fixture::Bytes:
            // write() adds the directory itself, so it gets the bare file name.
            write(QFileInfo(path).fileName(), bytes);
            break;
        case Fixture::Missing:
            QVERIFY(!QFileInfo::exists(path));
            break;
        case Fixture::Directory:
            QVERIFY(QDir().mkpath(path));
            break;
        case Fixture::NamedPipe:
            QFile::remove(path);
            // Nothing ever writes to this pipe. A loader that simply opened it for reading would
            // wait for a writer and hang the test, so it has to notice the file type beforehand.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        }

        const std::optional<LoadedImage> loaded = ImageLoader::load(path);
        QVERIFY2(!loaded, qPrintable(QStringLiteral("loaded %1 x %2")
                                         .arg(loaded ? loaded->image.width() : 0)
                                         .arg(loaded ? loaded->image.height() : 0)));
    }

    void loadsPictures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QImage>("expected");
        QTest::addColumn<bool>("hasAlpha");
        QTest::addColumn<QColorSpace>("colourSpace");

        const QColorSpace none;
        const QColorSpace p3(QColorSpace::DisplayP3);
        // Encodes the picture and expects the same picture back, with the colour space it carries.
        // Alpha is passed separately because the loader may return another pixel format than the
        // one encoded.
        auto row = [](const char *name, const QImage &image, bool hasAlpha) {
            QTest::newRow(name) << encodedImage(image) << image << hasAlpha << image.colorSpace();
        };

        row("rgb", pattern(QImage::Format_RGB32, false), false);
        row("rgba", pattern(QImage::Format_ARGB32, true), true);
        row("grey", greyPattern(QImage::Format_Grayscale8), false);
        row("grey 16-bit", greyPattern(QImage::Format_Grayscale16), false);
        row("rgb 16-bit", pattern(QImage::Format_RGBX64, false), false);
        row("rgba 16-bit", pattern(QImage::Format_RGBA64, true), true);
        row("palette", palettePattern({qRgb(200, 30, 40), qRgb(10, 220, 90), qRgb(0, 0, 255)}), false);
        row("palette with transparency",
            palettePattern({qRgba(200, 30, 40, 255), qRgba(10, 220, 90, 128), qRgba(0, 0, 0, 0)}), true);
        // Nine pixels wide, so each row runs one pixel into a second byte and the padding bits
        // after it are put to the test as well.
        QImage mono(9, 4, QImage::Format_Mono);
        mono.setColorTable({qRgb(250, 240, 10), qRgb(20, 0, 120)});
        for (int y = 0; y < mono.height(); ++y)
            for (int x = 0; x < mono.width(); ++x)
                mono.setPixel(x, y, uint((x * y + x) % 3 == 0));
        row("one bit", mono, false);
        row("rgb in Display P3", withColourSpace(pattern(QImage::Format_RGB32, false), p3), false);
        row("rgb 16-bit in Display P3", withColourSpace(pattern(QImage::Format_RGBX64, false), p3), false);
        row("palette in Display P3",
            withColourSpace(palettePattern({qRgb(1, 2, 3), qRgb(200, 100, 0)}), p3), false);

        // Qt never writes grey with alpha, so this one is made by hand.
        QImage greyAlpha(5, 3, QImage::Format_ARGB32);
        QByteArray raw;
        for (int y = 0; y < greyAlpha.height(); ++y) {
            // Each row starts with filter type 0, meaning the bytes that follow are stored
            // unchanged. Grey and alpha then alternate, one byte each.
            raw += '\0';
            for (int x = 0; x < greyAlpha.width(); ++x) {
                const int grey = 40 * x + y, alpha = 255 - 60 * x;
                raw += char(grey);
                raw += char(alpha);
                greyAlpha.setPixel(x, y, qRgba(grey, grey, grey, alpha));
            }
        }
        QTest::newRow("grey with alpha")
            << pngOf({{"IHDR", ihdr(5, 3, 8, 4)}, {"IDAT", zlib(raw)}, {"IEND", {}}}) << greyAlpha
            << true << none;
    }

    void loadsPictures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QImage, expected);
        QFETCH(bool, hasAlpha);
        QFETCH(QColorSpace, colourSpace);

        const std::optional<LoadedImage> loaded = ImageLoader::load(write("good.png", bytes));
        QVERIFY(loaded);
        const QImage &image = loaded->image;
        QCOMPARE(image.size(), expected.size());
        QVERIFY2(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                     || image.format() == QImage::Format_ARGB32_Premultiplied,
                 qPrintable(QStringLiteral("format %1").arg(int(image.format()))));
        // An opaque picture must not come back with an alpha channel, even though ARGB32 could
        // hold it.
        QCOMPARE(image.hasAlphaChannel(), hasAlpha);
        QCOMPARE(image.colorSpace(), colourSpace);

        // Compared premultiplied: that is what gets drawn, and a translucent
        // channel may round one step differently from a 16-bit source.
        const QImage got = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage want = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x) {
                const QRgb w = want.pixel(x, y), g = got.pixel(x, y);
                // Opaque pixels must match exactly; the others may differ by one step in each
                // colour. Alpha must match in both cases.
                const int slack = qAlpha(w) == 255 ? 0 : 1;
                const bool same = qAlpha(g) == qAlpha(w) && qAbs(qRed(g) - qRed(w)) <= slack
                    && qAbs(qGreen(g) - qGreen(w)) <= slack && qAbs(qBlue(g) - qBlue(w)) <= slack;
                QVERIFY2(same, qPrintable(QStringLiteral("pixel (%1, %2): got #%3, want #%4")
                                              .arg(x).arg(y)
                                              .arg(g, 8, 16, QLatin1Char('0'))
                                              .arg(w, 8, 16, QLatin1Char('0'))));
            }
    }

    // Wider than Qt's own allocation limit lets through by default (128 MB at
    // 32 bits in Qt 6.4): a capture across several large screens.
    void loadsLargePicture()
    {
        const quint32 width = 8000, height = 5000;
        // One bit per pixel: 1000 bytes of pixels and a filter byte, 1001 in all. Decoded at 32
        // bits the picture takes 160 million bytes, although the file is tiny.
        const qsizetype stride = 1 + width / 8;
        QByteArray rows(qsizetype(height) * stride, '\0');
        // Byte 0 is the filter type, so the pixels start at byte 1. The highest bit is the
        // leftmost pixel and the lowest the rightmost, which is why the last byte of the last row
        // is 1.
        rows[1] = char(0x80);                                  // (0, 0) white
        rows[qsizetype(height - 1) * stride + stride - 1] = 1; // (width-1, height-1) white
        const QByteArray bytes = pngOf({{"IHDR", ihdr(width, height, 1, 0)}, {"IDAT", zlib(rows)}, {"IEND", {}}});

        const std::optional<LoadedImage> loaded = ImageLoader::load(write("large.png", bytes));
        QVERIFY(loaded);
        const QImage &image = loaded->image;
        QCOMPARE(image.size(), QSize(width, height));
        QCOMPARE(image.format(), QImage::Format_RGB32);
        // Two opposite corners are checked, each with its black neighbour, so a picture that is
        // cut short, mirrored or shifted by a pixel shows.
        QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(1, 0), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(width - 1, height - 1), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(width - 2, height - 1), qRgb(0, 0, 0));
    }

    // Taken on its side (EXIF orientation 6: turn a quarter clockwise to view):
    // the left half, red, must come out on top.
    void honoursExifOrientation()
    {
        QImage sideways(40, 20, QImage::Format_RGB32);
        sideways.fill(Qt::blue);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                sideways.setPixel(x, y, qRgb(220, 0, 0));
        const QByteArray jpeg = withExifOrientation(encodedImage(sideways, "jpeg"), 6);

        const std::optional<LoadedImage> loaded = ImageLoader::load(write("sideways.jpg", jpeg));
        QVERIFY(loaded);
        // Width and height have changed places. The samples lie well away from the border between
        // the colours, and the tolerance of 30 allows for JPEG losses.
        QCOMPARE(loaded->image.size(), QSize(20, 40));
        QVERIFY(colorsNear(loaded->image.pixelColor(10, 5), QColor(220, 0, 0), 30));
        QVERIFY(colorsNear(loaded->image.pixelColor(10, 35), QColor(Qt::blue), 30));
    }

    // Qt decodes 16-bit PNGs at eight bytes a pixel; the pixel limit is the
    // same as for 8-bit ones. This one takes just over a gibibyte decoded,
    // which a limit counting four bytes a pixel would refuse.
    void loads16BitPictureWithinPixelLimit()
    {
        const quint32 width = 16384, height = 8200;
        // 16384 × 8200 pixels at eight bytes are 1074790400 bytes. The assertion keeps that above
        // four bytes for each allowed pixel, without which the test would no longer tell the two
        // ways of counting apart.
        static_assert(qint64(width) * height * 8 > qint64(ImageLoader::maxPixels) * 4);
        const qint64 rowBytes = 1 + qint64(width) * 6;  // filter byte, 16-bit RGB
        // The unpacked rows would be about 806 MB, so the stream is generated directly instead of
        // passing a buffer through zlib().
        const QByteArray bytes =
            pngOf({{"IHDR", ihdr(width, height, 16, 2)}, {"IDAT", zlibOfZeros(rowBytes * height)}, {"IEND", {}}});

        const std::optional<LoadedImage> loaded = ImageLoader::load(write("deep.png", bytes));
        QVERIFY(loaded);
        QCOMPARE(loaded->image.size(), QSize(width, height));
        QCOMPARE(loaded->image.pixel(width - 1, height - 1), qRgb(0, 0, 0));
    }

    // Every seed of the fuzz corpus is a small picture in an accepted format,
    // and every input that once found a fault is kept: what is in opens/ must
    // open and export with its legend, what is in refused/ must be refused.
    void keptInputs_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opens");
        const QList<std::pair<QString, bool>> folders{
            {QFINDTESTDATA("../../fuzz/corpus/imageloader"), true},
            {QFINDTESTDATA("data/loader/opens"), true},
            {QFINDTESTDATA("data/loader/refused"), false},
        };
        QStringList formats;
        for (const auto &[folder, opens] : folders) {
            // QFINDTESTDATA gives an empty string for a folder it cannot find. Stopping here keeps
            // a moved folder from quietly dropping its rows.
            QVERIFY2(!folder.isEmpty(), "test data folder missing");
            QDirIterator files(folder, QDir::Files);
            while (files.hasNext()) {
                const QString path = files.next();
                QTest::newRow(qPrintable(QDir(folder).dirName() + "/" + files.fileName())) << path << opens;
                if (opens) {
                    QFile file(path);
                    QVERIFY(file.open(QIODevice::ReadOnly));
                    // Given the open file rather than its name, the reader has to tell the format
                    // from the contents. The list serves the check below that each accepted format
                    // has at least one input that opens.
                    formats += QString::fromLatin1(QImageReader(&file).format());
                }
            }
        }
        for (const char *format : {"png", "jpeg", "bmp", "gif", "webp", "tiff"})
            QVERIFY2(formats.contains(QLatin1String(format)), format);
    }
    void keptInputs()
    {
        QFETCH(QString, path);
        QFETCH(bool, opens);
        // Corpus files are read where they lie, not copied into the temporary directory.
        const std::optional<LoadedImage> loaded = ImageLoader::load(path);
        QCOMPARE(loaded.has_value(), opens);
        if (!loaded)
            return;
        // The unit stays between 1 and the highest believed resolution over 72, whatever the file
        // states.
        QVERIFY2(loaded->legendUnit >= 1 && loaded->legendUnit <= ImageLoader::maxDpi / 72,
                 qPrintable(QString::number(loaded->legendUnit)));
        const QSizeF size = loaded->image.size();
        // Marks from corner to corner make the export draw across the full picture, and two of
        // them with different inks and texts give the legend something to show.
        const QList<Mark> marks{
            {Tool::pen, Ink::red, {{0, 0}, {size.width(), size.height()}}, QStringLiteral("weg"), 0, std::nullopt},
            {Tool::rect, Ink::blue, {{0, 0}, {size.width(), size.height()}}, QStringLiteral("anders"), 0, std::nullopt},
        };
        QVERIFY(Renderer::exportPng(loaded->image, marks, loaded->legendUnit, loaded->legendUnit).isDone());
    }

    void legendUnit_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<double>("legendUnit");

        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // Qt's writer states a resolution of its own. It is taken out so that each row states
        // exactly what it adds, or nothing.
        const QList<Chunk> chunks = withoutChunk(chunksOf(encodedImage(image)), "pHYs");
        const QList<Chunk> noPhys = chunks;
        auto stating = [&](const QByteArray &physData, bool breakCrc = false) {
            QList<Chunk> c = chunks;
            // Index 1 is right after IHDR and before the pixel data, where PNG requires pHYs to
            // be.
            c.insert(1, {"pHYs", physData, breakCrc});
            return pngOf(c);
        };
        const QString png = QStringLiteral("png");

        // Qt itself reports its screen default for a silent file, not 72 dpi.
        QTest::newRow("no resolution") << pngOf(noPhys) << png << 1.0;
        // The file gives pixels per metre, and dpi is that times 0.0254. 2835 gives 72.009 and
        // 5669 gives 143.993, yet exactly 1.0 and 2.0 are expected, so a value this close to a
        // whole dpi has to be rounded before the division by 72.
        QTest::newRow("72 dpi") << stating(phys(2835, 2835, 1)) << png << 1.0;
        QTest::newRow("144 dpi") << stating(phys(5669, 5669, 1)) << png << 2.0;
        QTest::newRow("108 dpi") << stating(phys(4252, 4252, 1)) << png << 1.5;
        QTest::newRow("216 dpi") << stating(phys(8504, 8504, 1)) << png << 3.0;
        QTest::newRow("96 dpi") << stating(phys(3780, 3780, 1)) << png << 96.0 / 72;
        // 5925 per metre is 150.495 dpi, too far from a whole number to be rounded, so the
        // expected unit is the unrounded 2.0902.
        QTest::newRow("150.495 dpi, not near a whole number")
            << stating(phys(5925, 5925, 1)) << png << 5925 * 0.0254 / 72;
        // 36 dpi would give 0.5; the unit does not go below 1.
        QTest::newRow("36 dpi") << stating(phys(1417, 1417, 1)) << png << 1.0;
        // Only the horizontal resolution counts, as this row and the next show with the two values
        // exchanged.
        QTest::newRow("144 dpi across, 72 down") << stating(phys(5669, 2835, 1)) << png << 2.0;
        QTest::newRow("72 dpi across, 144 down") << stating(phys(2835, 5669, 1)) << png << 1.0;
        QTest::newRow("unit 0: pixel shape only") << stating(phys(5669, 5669, 0)) << png << 1.0;
        QTest::newRow("zero resolution") << stating(phys(0, 0, 1)) << png << 1.0;
        // The picture itself is intact, so it must still load; only the resolution in the damaged
        // chunk is disregarded.
        QTest::newRow("resolution chunk damaged") << stating(phys(5669, 5669, 1), true) << png << 1.0;
        // 22677 per metre rounds to 576 dpi, and 576 / 72 is 8. One dpi more is not cut back to 8
        // but treated as no statement, which gives 1.
        QTest::newRow("576 dpi, the highest believed") << stating(phys(22677, 22677, 1)) << png << 8.0;
        QTest::newRow("577 dpi: taken as none") << stating(phys(22717, 22717, 1)) << png << 1.0;
        QTest::newRow("43 200 dpi: taken as none") << stating(phys(1700787, 1700787, 1)) << png << 1.0;
        QTest::newRow("2^31 - 1 per metre: taken as none") << stating(phys(0x7fffffff, 0x7fffffff, 1)) << png << 1.0;

        QList<Chunk> afterText = chunks;
        // The text holds a zero byte between keyword and value, so its length of 15 has to be
        // given.
        afterText.insert(1, {"tEXt", QByteArray("Software\0Pelkan", 15)});
        afterText.insert(2, {"pHYs", phys(5669, 5669, 1)});
        QTest::newRow("144 dpi after another chunk") << pngOf(afterText) << png << 2.0;
        // A PNG under a jpg name: the resolution is found by content, not by suffix.
        QTest::newRow("144 dpi named otherwise") << stating(phys(5669, 5669, 1)) << QStringLiteral("jpg") << 2.0;

        QImage dense = image;
        dense.setDotsPerMeterX(5669);
        dense.setDotsPerMeterY(5669);
        // The density a JPEG states is not used, so the unit stays at 1.
        QTest::newRow("jpeg stating 144 dpi") << encodedImage(dense, "jpeg") << QStringLiteral("jpg") << 1.0;
    }

    void legendUnit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, suffix);
        QFETCH(double, legendUnit);

        const std::optional<LoadedImage> loaded = ImageLoader::load(write("unit." + suffix, bytes));
        QVERIFY(loaded);
        QCOMPARE(loaded->image.size(), QSize(40, 30));
        // QCOMPARE allows doubles only a tiny relative difference, so 1.9999 in place of 2.0
        // fails.
        QCOMPARE(loaded->legendUnit, legendUnit);
    }

    // A picture that states no resolution takes the unit its reader assumes
    // (the screen's scale, for a pipe); one that states one keeps it, even
    // 72 dpi; from a file or from memory alike.
    void unitWhenUnstated_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("assumed");
        QTest::addColumn<double>("legendUnit");
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkYellow);
        const QList<Chunk> chunks = withoutChunk(chunksOf(encodedImage(image)), "pHYs");
        auto stating = [&](quint32 perMetre) {
            QList<Chunk> c = chunks;
            c.insert(1, {"pHYs", phys(perMetre, perMetre, 1)});
            return pngOf(c);
        };
        QTest::newRow("silent, scale 2") << pngOf(chunks) << 2.0 << 2.0;
        QTest::newRow("silent, scale 1.25") << pngOf(chunks) << 1.25 << 1.25;
        // The assumed unit is held to the same range as a stated one, but by clamping: 0.5 becomes
        // 1 and 20 becomes 8.
        QTest::newRow("silent, below 1") << pngOf(chunks) << 0.5 << 1.0;
        QTest::newRow("silent, beyond the highest") << pngOf(chunks) << 20.0 << 8.0;
        QTest::newRow("144 dpi stated, scale 3") << stating(5669) << 3.0 << 2.0;
        // The stated 1 must win over the assumed 2. A loader that took 1 to mean nothing was
        // stated would fail here.
        QTest::newRow("72 dpi stated, scale 2") << stating(2835) << 2.0 << 1.0;
        // A resolution of zero counts as none, so the assumed unit applies. The same goes for a
        // JPEG, whose density is not read.
        QTest::newRow("damaged statement, scale 2") << stating(0) << 2.0 << 2.0;
        QTest::newRow("JPEG, scale 2") << encodedImage(image, "jpeg") << 2.0 << 2.0;
    }
    void unitWhenUnstated()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, assumed);
        QFETCH(double, legendUnit);
        const std::optional<LoadedImage> fromFile = ImageLoader::load(write("assumed", bytes), assumed);
        QVERIFY(fromFile);
        QCOMPARE(fromFile->legendUnit, legendUnit);
        // QBuffer works on the byte array it is pointed to and makes no copy, so bytes has to
        // outlive it.
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const std::optional<LoadedImage> fromMemory = ImageLoader::load(buffer, assumed);
        QVERIFY(fromMemory);
        QCOMPARE(fromMemory->legendUnit, legendUnit);
        // Both ways of loading must agree in the pixels too, not just in the unit.
        QCOMPARE(fromMemory->image, fromFile->image);
    }

    // Memory holds what the clipboard gives: the same refusals as a file.
    void refusesBadBytesInMemory_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QByteArray png = encodedImage(image);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("Hallo");
        QTest::newRow("truncated") << png.left(png.size() / 2);
        QTest::newRow("SVG") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
        // 400 million pixels are claimed with only 100 bytes of pixel data behind them.
        QTest::newRow("beyond the pixel limit")
            << pngOf({{"IHDR", ihdr(20000, 20000, 8, 2)}, {"IDAT", zlib(QByteArray(100, '\0'))}, {"IEND", {}}});
    }
    void refusesBadBytesInMemory()
    {
        QFETCH(QByteArray, bytes);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // No assumed unit is given, so this also covers the call that leaves it to its default.
        QVERIFY(!ImageLoader::load(buffer));
    }

    // What the first bytes of a stream already tell.
    void judgesHeads_data()
    {
        using Verdict = ImageLoader::HeadVerdict;
        QTest::addColumn<QByteArray>("head");
        // Says whether these bytes are the entire stream. While more may come, a short head can
        // stay undecided; once it is whole, the same bytes have to be judged.
        QTest::addColumn<bool>("whole");
        QTest::addColumn<Verdict>("verdict");
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QByteArray png = encodedImage(image);
        // The signature and IHDR alone, 8 + 25 = 33 bytes, which is as much of a PNG as the size
        // check needs. With 16385 columns it has one more than a 16384 × 16384 square.
        const QByteArray bigPng = pngOf({{"IHDR", ihdr(16385, 16384, 8, 2)}});
        const QByteArray limitPng = pngOf({{"IHDR", ihdr(8000, 8000, 8, 2)}});
        QTest::newRow("nothing yet") << QByteArray() << false << Verdict::undecided;
        QTest::newRow("PNG signature only") << png.left(8) << false << Verdict::undecided;
        QTest::newRow("PNG header") << png.left(33) << false << Verdict::acceptable;
        QTest::newRow("large PNG within the limits") << limitPng << false << Verdict::acceptable;
        QTest::newRow("PNG one column beyond") << bigPng.left(33) << false << Verdict::tooLarge;
        QTest::newRow("PNG without IHDR first") << pngOf({{"tEXt", "a"}, {"IHDR", ihdr(1, 1, 8, 2)}}) << false
                                                << Verdict::notAPicture;
        QTest::newRow("PNG of zero width") << pngOf({{"IHDR", ihdr(0, 5, 8, 2)}}) << false << Verdict::notAPicture;
        QTest::newRow("garbage") << QByteArray(64, 'x') << false << Verdict::notAPicture;
        // The same four bytes appear twice: a GIF may still follow, so they are undecided at
        // first, but as a complete stream they are no picture.
        QTest::newRow("few bytes, more to come") << QByteArray("GIF8") << false << Verdict::undecided;
        QTest::newRow("few bytes, all there are") << QByteArray("GIF8") << true << Verdict::notAPicture;
        // Twenty bytes hold the signature and only the beginning of IHDR, so the size cannot be
        // read in full and no further bytes will supply it.
        QTest::newRow("cut PNG signature, all there is") << png.left(20) << true << Verdict::notAPicture;
        QTest::newRow("JPEG") << encodedImage(image, "jpeg") << false << Verdict::acceptable;
        QTest::newRow("BMP") << encodedImage(image, "bmp").left(64) << false << Verdict::acceptable;
        QTest::newRow("WebP") << encodedImage(image, "webp").left(64) << false << Verdict::acceptable;
        QTest::newRow("SVG") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>") << true
                             << Verdict::notAPicture;
    }
    void judgesHeads()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, whole);
        QFETCH(ImageLoader::HeadVerdict, verdict);
        // judgeHead() gets only the bytes and the flag, so its verdict cannot depend on a file
        // name or on earlier calls made by this test.
        QCOMPARE(ImageLoader::judgeHead(head, whole), verdict);
    }
};

// The class has Q_OBJECT inside a .cpp file, so its generated moc source is included at the end,
// where the class is already defined. Without it the program would not link.
QTEST_MAIN(TestImageLoader)
#include "tst_imageloader.moc"
