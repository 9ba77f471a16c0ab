// The PNG writer's files: exact pixels through Qt's decoder, a zlib stream
// that zlib itself and pngcheck accept, whatever the rows' content and however
// the rows were split between streams.

#include "core/PngWriter.h"
#include "tests/support/Inflate.h"

#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QMap>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>


#include <cmath>

namespace {

using PixelRule = QRgb (*)(int x, int y, QRandomGenerator &random);

int clampByte(double value)
{
    return std::clamp(int(std::lround(value)), 0, 255);
}

QRgb grey(double value)
{
    const int v = clampByte(value);
    return qRgb(v, v, v);
}

// Pictures that call for each of the five filters, and a screen-like one.
QImage picture(const QString &kind, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(uint(size.width() * 7919 + size.height()));
    // Walks that change little from one step to the next, per row and per column.
    std::vector<double> columnWalk(size_t(size.width()), 128), rowStep(size_t(size.height()));
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        double rowWalk = 128;
        for (int x = 0; x < size.width(); ++x) {
            double &column = columnWalk[size_t(x)];
            if (kind == QLatin1String("flat interface")) {
                const bool panel = (x / 40 + y / 30) % 3 == 0;
                const bool glyph = y % 12 < 8 && x % 7 < 2 && (x / 7 + y / 12) % 5 != 0;
                line[x] = glyph ? qRgb(20, 20, 30) : (panel ? qRgb(230, 232, 240) : qRgb(255, 255, 255));
            } else if (kind == QLatin1String("rows of their own")) {
                rowWalk += random.bounded(7) - 3;  // each row a walk of its own: left predicts
                line[x] = grey(rowWalk + 60 * ((y * 37) % 5));
            } else if (kind == QLatin1String("columns of their own")) {
                column += random.bounded(7) - 3;  // each column a walk of its own: above predicts
                line[x] = grey(column + 60 * ((x * 37) % 5));
            } else if (kind == QLatin1String("grainy photo")) {
                const double smooth = 128 + 60 * std::sin(x / 23.0) * std::cos(y / 17.0);
                line[x] = qRgb(clampByte(smooth + random.bounded(9) - 4), clampByte(smooth * 0.8 + random.bounded(9) - 4),
                               clampByte(200 - smooth * 0.5 + random.bounded(9) - 4));
            } else if (kind == QLatin1String("crossing edges")) {
                // Sums of a column and a row value with sudden steps: the
                // better of left and above changes from pixel to pixel.
                if (x == 0)
                    rowStep[size_t(y)] = random.bounded(2) ? random.bounded(200) : 0;
                if (y == 0)
                    column = random.bounded(2) ? random.bounded(200) : 0;
                line[x] = grey((column + rowStep[size_t(y)]) / 2 + random.bounded(3));
            } else {  // random
                line[x] = 0xff000000 | random.bounded(0x1000000u);
            }
        }
    }
    return image;
}

// Writes the picture's rows through one stream per first row, the later
// streams first, as threads may finish in any order.
std::optional<QByteArray> encode(const QImage &image, QList<int> firstRows)
{
    PngWriter png(image.size(), 144, QColorSpace(QColorSpace::SRgb));
    if (!png.isValid())
        return std::nullopt;
    firstRows.append(image.height());
    for (qsizetype i = firstRows.size() - 2; i >= 0; --i) {
        PngWriter::RowStream rows(png, firstRows[i]);
        for (int y = firstRows[i]; y < firstRows[i + 1]; ++y)
            rows.append(reinterpret_cast<const QRgb *>(image.constScanLine(y)));
    }
    return png.encode();
}

// The IDAT chunks' content, put together.
QByteArray zlibStream(const QByteArray &png)
{
    QByteArray stream;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == "IDAT")
            stream += png.mid(at + 8, length);
        at += 12 + length;
    }
    return stream;
}

// The filter type of each row of the writer's file.
QList<int> rowFilters(const QByteArray &png, QSize size)
{
    const qsizetype stride = 1 + 3 * qsizetype(size.width());
    const QByteArray rows = inflated(zlibStream(png), stride * size.height());
    QList<int> filters;
    for (int y = 0; y < size.height() && (y + 1) * stride <= rows.size(); ++y)
        filters.append(quint8(rows[y * stride]));
    return filters;
}

int mostFrequent(const QList<int> &values)
{
    QMap<int, int> counts;
    for (int value : values)
        ++counts[value];
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (best < 0 || it.value() > counts[best])
            best = it.key();
    }
    return best;
}

void addPictures()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<int>>("firstRows");
    const QStringList kinds = {"flat interface", "rows of their own", "columns of their own", "grainy photo",
                               "crossing edges", "random"};
    for (const QString &kind : kinds) {
        QTest::addRow("%s, one stream", qPrintable(kind)) << kind << QSize(97, 61) << QList<int>{0};
        QTest::addRow("%s, three streams", qPrintable(kind)) << kind << QSize(64, 50) << QList<int>{0, 1, 31};
        // Large enough for the rows to be compressed in several pieces.
        QTest::addRow("%s, pieces", qPrintable(kind)) << kind << QSize(1200, 700) << QList<int>{0, 350};
    }
    QTest::newRow("one pixel") << "random" << QSize(1, 1) << QList<int>{0};
    QTest::newRow("one column") << "grainy photo" << QSize(1, 40) << QList<int>{0, 20};
    QTest::newRow("two pixels wide") << "crossing edges" << QSize(2, 33) << QList<int>{0};
    QTest::newRow("one row") << "grainy photo" << QSize(500, 1) << QList<int>{0};
}

} // namespace

class TestPngWriter : public QObject
{
    Q_OBJECT

private slots:
    void pixelsComeBackExactly_data() { addPictures(); }
    void pixelsComeBackExactly()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QFETCH(QList<int>, firstRows);
        const QImage image = picture(kind, size);
        const std::optional<QByteArray> png = encode(image, firstRows);
        QVERIFY(png);
        QImage decoded;
        QVERIFY(decoded.loadFromData(*png, "png"));
        QCOMPARE(decoded.size(), size);
        QCOMPARE(decoded.dotsPerMeterX(), qRound(144 / 0.0254));
        QCOMPARE(decoded.colorSpace(), QColorSpace(QColorSpace::SRgb));
        QImage expected = image;
        expected.setColorSpace(decoded.colorSpace());
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), expected);
    }

    // zlib's own inflate reads exactly one stream holding every row behind a
    // valid filter type, and pngcheck, which checks chunks and CRCs, passes
    // the file.
    void independentCheckersAccept_data() { addPictures(); }
    void independentCheckersAccept()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QFETCH(QList<int>, firstRows);
        const std::optional<QByteArray> png = encode(picture(kind, size), firstRows);
        QVERIFY(png);
        const qsizetype stride = 1 + 3 * qsizetype(size.width());
        const QByteArray rows = inflated(zlibStream(*png), stride * size.height());
        QCOMPARE(rows.size(), stride * size.height());
        for (int y = 0; y < size.height(); ++y)
            QVERIFY(quint8(rows[y * stride]) <= 4);

        const QString pngcheck = QStandardPaths::findExecutable(QStringLiteral("pngcheck"));
        QVERIFY2(!pngcheck.isEmpty(), "pngcheck is missing: scripts/install-packages.sh pngcheck");
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("picture.png")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(*png) == png->size());
        file.close();
        QProcess check;
        check.start(pngcheck, {QStringLiteral("-q"), file.fileName()});
        QVERIFY(check.waitForFinished(30000));
        QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
                 check.readAllStandardOutput().constData());
    }

    // The pictures above between them make the writer choose each of the
    // five filters, so that the round trips cover every filter's arithmetic.
    void picturesCoverEveryFilter()
    {
        QSet<int> used;
        for (const QString kind : {"flat interface", "rows of their own", "columns of their own", "grainy photo",
                                   "crossing edges"}) {
            const QSize size(97, 61);
            const std::optional<QByteArray> png = encode(picture(kind, size), {0});
            QVERIFY(png);
            const qsizetype stride = 1 + 3 * qsizetype(size.width());
            const QByteArray rows = inflated(zlibStream(*png), stride * size.height());
            QCOMPARE(rows.size(), stride * size.height());
            for (int y = 0; y < size.height(); ++y)
                used.insert(quint8(rows[y * stride]));
        }
        QCOMPARE(used, (QSet<int>{0, 1, 2, 3, 4}));
    }

    // Wide rows are judged by a sample of their stretches, narrow ones whole:
    // both pick the filter that suits the picture.
    void wideRowsChooseAsNarrowOnes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("filter");
        QTest::newRow("flat interface") << "flat interface" << 0;
        QTest::newRow("grainy photo") << "grainy photo" << 3;
        QTest::newRow("columns of their own") << "columns of their own" << 2;
        QTest::newRow("crossing edges") << "crossing edges" << 2;
    }
    void wideRowsChooseAsNarrowOnes()
    {
        QFETCH(QString, kind);
        QFETCH(int, filter);
        for (const QSize size : {QSize(97, 40), QSize(2400, 40)}) {
            const std::optional<QByteArray> png = encode(picture(kind, size), {0});
            QVERIFY(png);
            const QList<int> filters = rowFilters(*png, size);
            QCOMPARE(filters.size(), size.height());
            QCOMPARE(mostFrequent(filters.mid(1)), filter);
        }
    }

    void emptyPictureGivesNothing()
    {
        PngWriter png(QSize(0, 10), 72, QColorSpace(QColorSpace::SRgb));
        QVERIFY(!png.isValid());
        QVERIFY(!png.encode());
    }
};

QTEST_GUILESS_MAIN(TestPngWriter)
#include "tst_pngwriter.moc"
