// The fast PNG reader against pictures whose pixels are known: every filter
// type at both channel counts, the image stream in one or many chunks, the
// chunks a desktop may add, and a screen-sized picture (the memory mapped in
// huge pages). Damaged files end in a reason, never in a crash or a wrong
// picture; forms it does not read are left to Qt.

#include "core/ImageLoader.h"
#include "core/PngDecoder.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

#include <functional>

namespace {

// The values 0 to 4 are the filter type bytes of the PNG format, so they can be written into a row
// as they are. mixed is no such type; filteredRows replaces it with a real one for each row.
enum Filter { none = 0, sub = 1, up = 2, average = 3, paeth = 4, mixed = -1 };

// PNG stores its integers with the highest byte first, whatever the machine's own order.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The length field counts the data alone, while the CRC covers type and data but not the length. A
// chunk without data is therefore 12 bytes long.
QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    const QByteArray typed = type + data;
    return bigEndian(quint32(data.size())) + typed +
           bigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
}

// The data is 13 bytes: width, height and five single-byte fields. The two fixed zeros are the
// compression and filter methods. The size is passed explicitly because a zero byte would
// otherwise end the text.
QByteArray header(quint32 width, quint32 height, int colour, int depth = 8, int interlace = 0)
{
    const char fields[] = {char(depth), char(colour), 0, 0, char(interlace)};
    return chunk("IHDR", bigEndian(width) + bigEndian(height) + QByteArray(fields, sizeof fields));
}

// The value a filter subtracts from a byte, worked out from its unfiltered neighbours; none falls
// to the default and subtracts nothing.
int predictor(int type, int left, int above, int aboveLeft)
{
    switch (type) {
    case sub:
        return left;
    case up:
        return above;
    case average:
        // The sum is taken as int: 255 and 255 give 255, where a sum wrapped to a byte would give
        // 127.
        return (left + above) / 2;
    case paeth: {
        const int p = left + above - aboveLeft;
        const int pa = std::abs(p - left), pb = std::abs(p - above), pc = std::abs(p - aboveLeft);
        // Ties go to left first, then above; a reader must break them the same way. With left 10,
        // above 20 and aboveLeft 12, p is 18 and the distances are 8, 2 and 6, so above is chosen.
        return pa <= pb && pa <= pc ? left : (pb <= pc ? above : aboveLeft);
    }
    default:
        return 0;
    }
}

// The picture's rows as the image stream holds them before deflate: each
// a filter type byte and the filtered bytes. mixed cycles through the five.
QByteArray filteredRows(const QImage &picture, int channels, Filter filter)
{
    QByteArray rows;
    // The first row has nothing above it, and PNG counts the missing row as zeros.
    QByteArray above(picture.width() * channels, '\0');
    for (int y = 0; y < picture.height(); ++y) {
        QByteArray raw;
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            raw += char(qRed(pixel));
            raw += char(qGreen(pixel));
            raw += char(qBlue(pixel));
            if (channels == 4)
                raw += char(qAlpha(pixel));
        }
        const int type = filter == mixed ? y % 5 : filter;
        rows += char(type);
        for (int i = 0; i < raw.size(); ++i) {
            // The left neighbour is the same channel of the previous pixel, so it lies channels
            // bytes back; the first pixel has none and uses 0.
            const int left = i >= channels ? uchar(raw[i - channels]) : 0;
            const int aboveLeft = i >= channels ? uchar(above[i - channels]) : 0;
            // The difference wraps modulo 256: 5 predicted as 10 is stored as 251, and a reader
            // gets 5 back from 251 + 10 = 261.
            rows += char(uchar(raw[i]) - predictor(type, left, uchar(above[i]), aboveLeft));
        }
        // Prediction works on unfiltered bytes, so the raw row is kept, not the filtered one.
        above = raw;
    }
    return rows;
}

QByteArray deflated(const QByteArray &bytes)
{
    // compressBound gives room for the worst case; compress2 then sets size to the length really
    // used, to which the array is cut.
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(bytes.constData()),
              uLong(bytes.size()), 6);
    out.truncate(qsizetype(size));
    return out;
}

// The image stream cut into IDAT chunks of at most piece bytes.
QByteArray imageChunks(const QByteArray &stream, qsizetype piece)
{
    // piece must be positive, or the loop would not advance. The last chunk may be shorter, and an
    // empty stream gives no chunk.
    QByteArray chunks;
    for (qsizetype at = 0; at < stream.size(); at += piece)
        chunks += chunk("IDAT", stream.mid(at, piece));
    return chunks;
}

const QByteArray signature("\x89PNG\r\n\x1a\n", 8);

// Colour type 2 is RGB and 6 is RGBA. beforeImage must consist of whole chunks, since it goes
// between header and image data unchanged.
QByteArray png(const QImage &picture, int channels, Filter filter, qsizetype piece = 1 << 20,
               const QByteArray &beforeImage = QByteArray())
{
    return signature + header(quint32(picture.width()), quint32(picture.height()), channels == 3 ? 2 : 6) +
           beforeImage + imageChunks(deflated(filteredRows(picture, channels, filter)), piece) +
           chunk("IEND", QByteArray());
}

// Noise reaches every byte value, so each filter's sums wrap around.
QImage noise(QSize size, int channels)
{
    QImage picture(size, channels == 3 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    // Seeded from the size, so each size gives the same picture on every run.
    QRandomGenerator random(uint(size.width() * 31 + size.height()));
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb value = random.generate();
            // RGB32 expects its unused top byte to be 0xff. With four channels the random alpha
            // stays, and ARGB32 is not premultiplied, so colours survive even under a low alpha.
            picture.setPixel(x, y, channels == 3 ? (value | 0xff000000u) : value);
        }
    return picture;
}

// A screen: flat panels with lines of glyphs, long runs of the same bytes.
QImage screen(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // Cells are 9 by 14 pixels with a glyph block of 3 by 9 in the corner; every fourth
            // cell along a line stays blank, shifted by one from line to line.
            const bool glyph = y % 14 < 9 && x % 9 < 3 && (x / 9 + y / 14) % 4 != 0;
            picture.setPixel(x, y, glyph ? qRgb(30, 30, 40) : ((x / 300 + y / 200) % 2 ? qRgb(245, 245, 250) : qRgb(40, 90, 160)));
        }
    return picture;
}

Outcome<QImage> decode(const QByteArray &file)
{
    return PngDecoder::decode(file, ImageLoader::maxPixels);
}

// A valid small RGB file, to be damaged.
QByteArray sound()
{
    // Six rows of 1 + 27 bytes make 168 bytes of noise before deflate, so pieces of 40 spread the
    // stream over several IDAT chunks.
    return png(noise(QSize(9, 6), 3), 3, mixed, 40);
}

// The offset of the first chunk of that type.
qsizetype chunkAt(const QByteArray &file, const char *type)
{
    // A chunk begins with its four-byte length, just before the type. The type must occur in the
    // file, as a failed search would give -5.
    return file.indexOf(type) - 4;
}

} // namespace

// Most files are built here from known pixels, so that a test can alter one part and keep the rest
// valid.
class TestPngDecoder : public QObject
{
    Q_OBJECT

private slots:
    // The pixels come out as they went in, in the format Qt's reader gives.
    void pixelsComeBackExactly_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QByteArray>("file");
        const std::pair<const char *, Filter> filters[] = {
            {"none", none}, {"sub", sub}, {"up", up}, {"average", average}, {"paeth", paeth}, {"mixed", mixed}};
        for (int channels : {3, 4}) {
            for (const auto &[name, filter] : filters) {
                // A single pixel has no neighbours, so every filter there works on zeros; the
                // larger sizes use real ones.
                for (QSize size : {QSize(1, 1), QSize(7, 5), QSize(64, 33)}) {
                    const QImage picture = noise(size, channels);
                    QTest::addRow("%s %s %dx%d", channels == 3 ? "RGB" : "RGBA", name, size.width(), size.height())
                        << picture << png(picture, channels, filter);
                }
            }
        }
        const QImage small = noise(QSize(20, 10), 3);
        // A piece of 1 gives every byte of the stream its own chunk, so even the two-byte zlib
        // header is split.
        QTest::newRow("stream in many chunks, some of one byte") << small << png(small, 3, mixed, 1);
        // The text holds a zero byte, hence its explicit length of 13. The nine palette bytes are
        // three entries, which must not change the RGB pixels.
        QTest::newRow("ancillary chunks and a suggested palette before the image")
            << small
            << png(small, 3, paeth, 50,
                   chunk("pHYs", bigEndian(5669) + bigEndian(5669) + QByteArray(1, '\1')) +
                       chunk("tEXt", QByteArray("Software\0grim", 13)) + chunk("PLTE", QByteArray(9, '\x40')));
        const QImage desktop = screen(QSize(1920, 1080));
        QTest::newRow("screen 1920x1080 in the chunks portals write") << desktop << png(desktop, 3, up, 8192);
        // At four bytes a pixel this takes 4,800,000 bytes, more than the 4,194,304 of two pages
        // of 2 MiB.
        const QImage translucent = noise(QSize(1200, 1000), 4);
        QTest::newRow("RGBA larger than two huge pages") << translucent << png(translucent, 4, mixed, 8192);
    }
    void pixelsComeBackExactly()
    {
        QFETCH(QImage, picture);
        QFETCH(QByteArray, file);
        QVERIFY(PngDecoder::reads(file));
        const Outcome<QImage> decoded = decode(file);
        QVERIFY2(decoded.isDone(), qPrintable(decoded.reason()));
        // Qt's reader is a second reference: it would show up a mistake that the writer above and
        // the decoder had in common.
        const QImage byQt = QImage::fromData(file, "PNG");
        QCOMPARE(decoded.value().format(), byQt.format());
        QCOMPARE(decoded.value().size(), picture.size());
        QVERIFY(decoded.value() == picture);
        QVERIFY(decoded.value() == byQt);
    }

    // A copy outlives the decoded picture: the memory goes with the last copy,
    // and writing into a copy leaves the other as it was.
    void copiesKeepTheirPixels()
    {
        const QImage picture = screen(QSize(1600, 1200));
        QImage copy;
        {
            // The block ends the lives of decoded and changed, so that copy alone holds the pixels
            // when it is compared below.
            Outcome<QImage> decoded = decode(png(picture, 3, sub, 8192));
            QVERIFY(decoded.isDone());
            copy = decoded.value();
            QImage changed = decoded.value();
            // fill must detach changed from the memory it shares with copy; otherwise copy would
            // turn red too.
            changed.fill(Qt::red);
            QCOMPARE(changed.pixel(0, 0), qRgb(255, 0, 0));
        }
        QVERIFY(copy == picture);
    }

    // A damaged file fails with a reason; nothing of it passes for a picture.
    void damagedFilesFail_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray good = sound();
        const qsizetype firstImage = chunkAt(good, "IDAT");
        const qsizetype end = chunkAt(good, "IEND");

        // Eight bytes of length and type and twelve of data remain, so the chunk ends inside its
        // data.
        QTest::newRow("cut short in the image") << good.left(firstImage + 20);
        // All image data is still there; the missing end chunk alone must make it fail.
        QTest::newRow("cut before its end chunk") << good.left(end);
        // The data left as it was: only the CRC tells.
        QByteArray wrongCrc = good;
        // Eight bytes of length and type, then as many data bytes as the length field states: with
        // 40, the CRC starts 48 bytes after the chunk.
        const qsizetype imageCrc = firstImage + 8 + qFromBigEndian<quint32>(good.constData() + firstImage);
        wrongCrc[imageCrc] = char(wrongCrc[imageCrc] ^ 0x10);
        QTest::newRow("image chunk with a wrong CRC") << wrongCrc;
        QByteArray wrongHeaderCrc = good;
        // Signature, then length and type, then the 13 data bytes: the CRC starts at offset 29.
        const qsizetype headerCrc = 8 + 8 + 13;
        wrongHeaderCrc[headerCrc] = char(wrongHeaderCrc[headerCrc] ^ 1);
        QTest::newRow("header with a wrong CRC") << wrongHeaderCrc;
        QByteArray endless = good;
        // Still a length the format permits, its limit being 0x7fffffff, so only a comparison with
        // the file's size shows that it is impossible.
        qToBigEndian(quint32(0x7ffffff0), endless.data() + firstImage);
        QTest::newRow("chunk longer than the file") << endless;

        const QImage picture = noise(QSize(9, 6), 3);
        const QByteArray rows = filteredRows(picture, 3, none);
        // From here on chunk() computes the CRCs over data that is already damaged, so they match
        // and the fault must be found in the stream or in the order of chunks.
        const QByteArray head = signature + header(9, 6, 2);
        const QByteArray tail = chunk("IEND", QByteArray());
        QByteArray badFilter = rows;
        // Each row takes 28 bytes, so offset 112 is the type byte of the fifth row; 5 is the first
        // value past paeth.
        badFilter[(9 * 3 + 1) * 4] = char(5);
        QTest::newRow("filter type that does not exist") << head + chunk("IDAT", deflated(badFilter)) + tail;
        QTest::newRow("stream shorter than the rows") << head + chunk("IDAT", deflated(rows.chopped(1))) + tail;
        QTest::newRow("stream longer than the rows") << head + chunk("IDAT", deflated(rows + '\0')) + tail;
        QByteArray brokenStream = deflated(rows);
        // A zlib stream ends in a four-byte checksum. Changing its third byte leaves the rows
        // themselves intact.
        brokenStream[brokenStream.size() - 2] = char(brokenStream[brokenStream.size() - 2] ^ 0x55);
        QTest::newRow("stream whose checksum fails") << head + chunk("IDAT", brokenStream) + tail;
        // The rows start with filter type 0, and a zlib header cannot start with a zero byte.
        QTest::newRow("stream that is no zlib stream") << head + chunk("IDAT", rows) + tail;
        const QByteArray stream = deflated(rows);
        // PNG wants its IDAT chunks in one unbroken sequence; the text chunk between them is valid
        // by itself.
        QTest::newRow("image chunks apart")
            << head + chunk("IDAT", stream.left(10)) + chunk("tEXt", QByteArray("a\0b", 3)) + chunk("IDAT", stream.mid(10)) + tail;
        // A capital first letter marks a chunk as critical, so a reader that does not know it may
        // not skip it.
        QTest::newRow("unknown critical chunk") << head + chunk("QUUX", "x") + chunk("IDAT", stream) + tail;
        QTest::newRow("second header") << head + header(9, 6, 2) + chunk("IDAT", stream) + tail;
        QTest::newRow("no image") << head + tail;
        QTest::newRow("no width") << signature + header(0, 6, 2) + chunk("IDAT", stream) + tail;
        QTest::newRow("header alone") << head;
    }
    void damagedFilesFail()
    {
        QFETCH(QByteArray, file);
        const Outcome<QImage> decoded = decode(file);
        QVERIFY(decoded.isFailed());
        QVERIFY(!decoded.reason().isEmpty());
    }

    // A header stating more pixels than allowed is refused before anything
    // is allocated for them, however small the file.
    void oversizedPictureRefused_data()
    {
        QTest::addColumn<quint32>("width");
        QTest::addColumn<quint32>("height");
        QTest::addColumn<qint64>("maxPixels");
        QTest::newRow("beyond the loader's limit") << quint32(100000) << quint32(100000) << ImageLoader::maxPixels;
        // This makes 4,294,967,294 pixels, more than a signed 32-bit product can hold.
        QTest::newRow("widest the format allows") << quint32(0x7fffffff) << quint32(2) << ImageLoader::maxPixels;
        // 10,100 pixels against 10,000: the limit passed in must count, not just the loader's.
        QTest::newRow("one pixel too many") << quint32(101) << quint32(100) << qint64(10000);
    }
    void oversizedPictureRefused()
    {
        QFETCH(quint32, width);
        QFETCH(quint32, height);
        QFETCH(qint64, maxPixels);
        // The 64 zero bytes are far too few for any of these sizes, so the file would fail in any
        // case; the wording of the reason shows that the size was what stopped it.
        const QByteArray file = signature + header(width, height, 2) + chunk("IDAT", deflated(QByteArray(64, '\0'))) +
                                chunk("IEND", QByteArray());
        const Outcome<QImage> decoded = PngDecoder::decode(file, maxPixels);
        QVERIFY(decoded.isFailed());
        QVERIFY2(decoded.reason().contains(QStringLiteral("zu groß")), qPrintable(decoded.reason()));
    }

    // Which files it takes; the rest go to Qt's reader.
    void readsOnlyItsForms_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("reads");
        // These files have no image data at all, so reads must decide from the signature and
        // header alone.
        const QByteArray tail = chunk("IEND", QByteArray());
        QTest::newRow("RGB") << signature + header(4, 4, 2) + tail << true;
        QTest::newRow("RGBA") << signature + header(4, 4, 6) + tail << true;
        QTest::newRow("grey") << signature + header(4, 4, 0) + tail << false;
        QTest::newRow("palette") << signature + header(4, 4, 3) + tail << false;
        QTest::newRow("grey and alpha") << signature + header(4, 4, 4) + tail << false;
        QTest::newRow("16 bits") << signature + header(4, 4, 2, 16) + tail << false;
        QTest::newRow("interlaced") << signature + header(4, 4, 2, 8, 1) + tail << false;
        QTest::newRow("header not first") << signature + chunk("tEXt", QByteArray("a\0b", 3)) + header(4, 4, 2) + tail << false;
        QTest::newRow("no signature") << header(4, 4, 2) + tail << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void readsOnlyItsForms()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, reads);
        QCOMPARE(PngDecoder::reads(file), reads);
        // decode must refuse these forms by itself too, even when the caller has not asked reads
        // first.
        if (!reads)
            QVERIFY(PngDecoder::decode(file, ImageLoader::maxPixels).isFailed());
    }
};

QTEST_GUILESS_MAIN(TestPngDecoder)
#include "tst_pngdecoder.moc"
