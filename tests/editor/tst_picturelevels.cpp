// A picture shown small is scaled from a halved copy: each copy must hold the
// rounded mean of every 2 × 2 block, odd edges included, and stand for
// exactly the whole picture, so that the view neither shifts nor stretches.

#include "editor/PictureLevels.h"

#include <QPainter>
#include <QTest>

#include <functional>

namespace {

using Pattern = std::function<QRgb(int x, int y)>;

QImage painted(QSize size, QImage::Format format, const Pattern &pattern)
{
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, pattern(x, y));
    }
    return image;
}

// The mean of a block, channel by channel, as a person would work it out.
QRgb blockMean(const QImage &image, int x, int y)
{
    int sums[4] = {};
    for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
            const QRgb p = image.pixel(std::min(2 * x + dx, image.width() - 1),
                                       std::min(2 * y + dy, image.height() - 1));
            sums[0] += qAlpha(p);
            sums[1] += qRed(p);
            sums[2] += qGreen(p);
            sums[3] += qBlue(p);
        }
    }
    const auto rounded = [](int sum) { return (sum + 2) / 4; };
    return qRgba(rounded(sums[1]), rounded(sums[2]), rounded(sums[3]), rounded(sums[0]));
}

} // namespace

Q_DECLARE_METATYPE(Pattern)
Q_DECLARE_METATYPE(QImage::Format)

class TestPictureLevels : public QObject
{
    Q_OBJECT

private slots:
    void halvedHoldsBlockMeans_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<Pattern>("pattern");
        const Pattern varied = [](int x, int y) {
            return qRgb((x * 37 + y * 11) % 256, (x * x + 3 * y) % 256, (255 - x * 7 - y * y) & 0xff);
        };
        const Pattern translucent = [](int x, int y) {
            const int alpha = (x * 29 + y * 53) % 256;
            return qPremultiply(qRgba(200, (x * 13) % 256, 40, alpha));
        };
        const Pattern white = [](int, int) { return qRgb(255, 255, 255); };
        const Pattern oneInFour = [](int x, int y) { return x % 2 || y % 2 ? qRgb(1, 1, 1) : qRgb(2, 2, 2); };
        QTest::newRow("even size") << QSize(8, 6) << QImage::Format_RGB32 << varied;
        QTest::newRow("odd width and height") << QSize(7, 5) << QImage::Format_RGB32 << varied;
        QTest::newRow("one row") << QSize(9, 1) << QImage::Format_RGB32 << varied;
        QTest::newRow("one column") << QSize(1, 6) << QImage::Format_RGB32 << varied;
        QTest::newRow("premultiplied with alpha") << QSize(11, 9) << QImage::Format_ARGB32_Premultiplied
                                                   << translucent;
        QTest::newRow("full white stays full") << QSize(5, 5) << QImage::Format_RGB32 << white;
        QTest::newRow("a mean of 1.25 rounds down") << QSize(4, 4) << QImage::Format_RGB32 << oneInFour;
        QTest::newRow("wider than a thread's share") << QSize(301, 203) << QImage::Format_RGB32 << varied;
    }
    void halvedHoldsBlockMeans()
    {
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        QFETCH(Pattern, pattern);
        const QImage picture = painted(size, format, pattern);
        const QImage half = PictureLevels::halved(picture);
        QCOMPARE(half.size(), QSize((size.width() + 1) / 2, (size.height() + 1) / 2));
        QCOMPARE(half.format(), format);
        for (int y = 0; y < half.height(); ++y) {
            for (int x = 0; x < half.width(); ++x) {
                if (half.pixel(x, y) != blockMean(picture, x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 instead of %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(half.pixel(x, y), 8, 16)
                                         .arg(blockMean(picture, x, y), 8, 16)));
            }
        }
    }

    void halvingsFollowTheScale_data()
    {
        QTest::addColumn<double>("devicePixelsPerPixel");
        QTest::addColumn<int>("halvings");
        QTest::newRow("enlarged") << 4.0 << 0;
        QTest::newRow("natural size") << 1.0 << 0;
        QTest::newRow("just above half") << 0.51 << 0;
        QTest::newRow("half") << 0.5 << 1;
        QTest::newRow("a 5K picture fitted to a window") << 0.4 << 1;
        QTest::newRow("a quarter") << 0.25 << 2;
        QTest::newRow("a tenth") << 0.1 << 3;
        QTest::newRow("no size") << 0.0 << 0;
        QTest::newRow("not a number") << qQNaN() << 0;
    }
    void halvingsFollowTheScale()
    {
        QFETCH(double, devicePixelsPerPixel);
        QFETCH(int, halvings);
        QCOMPARE(PictureLevels::halvingsFor(devicePixelsPerPixel), halvings);
    }

    // Each level stands for the whole picture; a picture that cannot be
    // halved is drawn from itself.
    void levelStandsForTheWholePicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("levelSize");
        QTest::addColumn<QSizeF>("source");
        QTest::newRow("natural size") << QSize(40, 30) << QImage::Format_RGB32 << 1.0 << QSize(40, 30)
                                      << QSizeF(40, 30);
        QTest::newRow("halved once, odd size") << QSize(41, 31) << QImage::Format_RGB32 << 0.4 << QSize(21, 16)
                                               << QSizeF(20.5, 15.5);
        QTest::newRow("halved twice") << QSize(41, 31) << QImage::Format_ARGB32_Premultiplied << 0.2
                                      << QSize(11, 8) << QSizeF(10.25, 7.75);
        QTest::newRow("no smaller than one pixel") << QSize(4, 2) << QImage::Format_RGB32 << 0.01 << QSize(2, 1)
                                                   << QSizeF(2, 1);
        QTest::newRow("not premultiplied: the picture") << QSize(41, 31) << QImage::Format_ARGB32 << 0.2
                                                        << QSize(41, 31) << QSizeF(41, 31);
        QTest::newRow("24 bits: the picture") << QSize(41, 31) << QImage::Format_RGB888 << 0.2 << QSize(41, 31)
                                              << QSizeF(41, 31);
    }
    void levelStandsForTheWholePicture()
    {
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        QFETCH(double, scale);
        QFETCH(QSize, levelSize);
        QFETCH(QSizeF, source);
        QImage picture(size, format);
        picture.fill(Qt::darkCyan);
        PictureLevels levels(picture);
        const PictureLevel level = levels.level(scale);
        QCOMPARE(level.image.size(), levelSize);
        QCOMPARE(level.source, QRectF(QPointF(0, 0), source));
        // Made once: the next frame at that scale draws from the same copy.
        QCOMPARE(levels.level(scale).image.cacheKey(), level.image.cacheKey());
        QCOMPARE(levels.picture().cacheKey(), picture.cacheKey());
    }

    void copiesGivenBackAreMadeAgain()
    {
        QImage picture(41, 31, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        PictureLevels levels(picture);
        const PictureLevel before = levels.level(0.2);
        levels.release();
        const PictureLevel after = levels.level(0.2);
        QVERIFY(after.image.cacheKey() != before.image.cacheKey());
        QCOMPARE(after.image, before.image);
        QCOMPARE(after.source, before.source);
    }

    // Columns alternating black and white, shown at 0.4 of their size: scaled from
    // the picture, Qt's smooth scaling would show whichever column falls
    // nearest; from the halved copy the view is the even grey a person sees.
    void finePatternShowsAsItsMean()
    {
        const QImage picture = painted(QSize(80, 20), QImage::Format_RGB32,
                                       [](int x, int) { return x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); });
        PictureLevels levels(picture);
        const PictureLevel level = levels.level(0.4);
        QImage shown(32, 8, QImage::Format_RGB32);
        shown.fill(Qt::red);
        QPainter painter(&shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(shown.rect()), level.image, level.source);
        painter.end();
        for (int x = 0; x < shown.width(); ++x)
            QCOMPARE(shown.pixel(x, 4), qRgb(128, 128, 128));
    }

    // A view showing all of the picture smaller than it is draws a copy of
    // exactly its size, every pixel the mean of what it covers, clear parts
    // over white. Columns alternating black and white at 0.4 of their size:
    // each pixel covers one or one and a half white columns of its two and
    // a half, so it shows a grey between 2/5 and 3/5 white, never a column's
    // black or white, and the row averages to half.
    void fittedIsThePictureAveraged_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<Pattern>("pattern");
        const Pattern columns = [](int x, int) { return x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); };
        const Pattern clearColumns = [](int x, int) { return x % 2 ? qRgba(0, 0, 0, 0) : qRgb(0, 0, 0); };
        QTest::newRow("opaque") << QImage::Format_RGB32 << columns;
        QTest::newRow("half clear, over white") << QImage::Format_ARGB32_Premultiplied << clearColumns;
        QTest::newRow("24 bits") << QImage::Format_RGB888 << columns;
    }
    void fittedIsThePictureAveraged()
    {
        QFETCH(QImage::Format, format);
        QFETCH(Pattern, pattern);
        PictureLevels levels(painted(QSize(80, 20), format, pattern));
        const PictureLevel fitted = levels.fitted(QSize(32, 8));
        QVERIFY(fitted.isWholeAt(QSize(32, 8)));
        int sum = 0;
        for (int x = 0; x < fitted.image.width(); ++x) {
            const int grey = qGray(fitted.image.pixel(x, 4));
            QVERIFY2(grey >= 255 * 2 / 5 - 2 && grey <= 255 * 3 / 5 + 2, qPrintable(QString::number(grey)));
            sum += grey;
        }
        QVERIFY(std::abs(sum / fitted.image.width() - 128) <= 3);
    }

    // Made once for its size and kept; another size, or memory given back,
    // makes it anew; a size beyond the picture's is the picture's own level.
    void fittedIsKeptPerSize()
    {
        QImage picture(41, 31, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        PictureLevels levels(picture);
        const PictureLevel first = levels.fitted(QSize(20, 15));
        QCOMPARE(levels.fitted(QSize(20, 15)).image.cacheKey(), first.image.cacheKey());
        QCOMPARE(levels.fitted(QSize(10, 7)).image.size(), QSize(10, 7));
        levels.release();
        QVERIFY(levels.fitted(QSize(10, 7)).image.cacheKey() != first.image.cacheKey());
        const PictureLevel larger = levels.fitted(QSize(82, 62));
        QCOMPARE(larger.image.cacheKey(), picture.cacheKey());
        QCOMPARE(larger.source, QRectF(picture.rect()));
        QVERIFY(!larger.isWholeAt(QSize(82, 62)));
    }
};

QTEST_MAIN(TestPictureLevels)
#include "tst_picturelevels.moc"
