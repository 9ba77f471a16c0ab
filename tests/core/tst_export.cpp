// The finished picture, read back from its PNG bytes.

#include "core/Export.h"
#include "core/ImageLoader.h"
#include "core/Palette.h"
#include "core/Prefs.h"
#include "core/Renderer.h"
#include "core/SelfTestScene.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cstring>

namespace {

// A null image stands for an export that was not done, and also for bytes that do not load as PNG.
// The size comparison that follows in many of the tests then fails on it, so a broken export does
// not pass unnoticed.
QImage decode(const Outcome<QByteArray> &png)
{
    if (!png.isDone())
        return {};
    QImage image;
    image.loadFromData(png.value(), "png");
    return image;
}

// RGB32 by default, which has no alpha. Tests that are about transparency or greyscale pass their
// own format, because the format decides how the renderer has to read the pixels.
QImage filled(QSize size, QColor color, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(color);
    return image;
}

// Tests that need a stroke width or a fill set that field on the returned mark, as
// marksClippedToImage() and blueFieldFillAndEraseField() do. Points and text come in by value and
// are moved on, so callers can write them as braces.
Mark mark(Tool tool, Ink ink, QList<QPointF> points, QString text = {})
{
    return Mark{tool, ink, std::move(points), std::move(text), 0, std::nullopt};
}

// Columns of the row whose colour is the given one.
QList<int> columnsOf(const QImage &image, int row, const QColor &color)
{
    // Columns are collected from left to right, so first() is the leftmost match and last() the
    // rightmost; legendEntries() relies on this to check order and margin. Neither may be called
    // on an empty list, so test for emptiness first.
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        if (colorsNear(image.pixelColor(x, row), color))
            columns.append(x);
    }
    return columns;
}

const QColor white(Qt::white);
// Written out here as a number instead of being taken from the renderer, so a changed separator
// colour fails the tests that look at the strip's top rows.
const QColor separator(18, 18, 18);

} // namespace

// Most tests follow one path: build an image and marks, export them, decode the PNG and look at
// single pixels. Qt Test calls init() before each test function and before each row of a _data()
// table. Mark coordinates count y upwards from the image's bottom edge, while pixelColor() counts
// rows downwards from the top, so many fields here are placed symmetrically to mean the same rows
// either way.
class TestExport : public QObject
{
    Q_OBJECT

private slots:
    // Several tests turn the legend off and do not turn it on again, while others, such as
    // stripHeight(), expect a strip without asking for one. They depend on settings being renewed
    // here, whatever order they run in.
    void init() { QVERIFY(m_settings.renew()); }

    // The encoder's rows are exact: what goes in comes out, at band and
    // row-length edges too.
    void roundTripIsExact_data()
    {
        // Sizes sit on the edges: 64 rows fill one band and 65 leave a single row for the next,
        // while 257 is four bands and one row. The last picture has 700 rows of 1 + 3 × 1100 =
        // 3301 bytes, or 2,310,700 bytes before compression, enough to be cut into pieces.
        QTest::addColumn<QSize>("size");
        QTest::newRow("1 × 1") << QSize(1, 1);
        QTest::newRow("odd sizes") << QSize(37, 131);
        QTest::newRow("one band") << QSize(300, 64);
        QTest::newRow("one band and a row") << QSize(300, 65);
        QTest::newRow("halves and bands") << QSize(129, 257);
        QTest::newRow("compressed in pieces") << QSize(1100, 700);
    }
    void roundTripIsExact()
    {
        QFETCH(QSize, size);
        QImage image(size, QImage::Format_RGB32);
        // Seeding from the size gives the same noise in every run, for example 37131 for 37 × 131,
        // so a failure can be repeated. Noise also makes rows differ from each other, so a
        // swapped, repeated or shifted row shows up.
        QRandomGenerator random(size.width() * 1000 + size.height());
        for (int y = 0; y < size.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                row[x] = 0xff000000 | random.bounded(0x1000000u);
        }
        const QImage result = decode(Renderer::exportPng(image, {}, 1, 1));
        // At a unit of 1 the picture is at least 20 pixels wide, so 1 × 1 comes back as 20 × 1.
        // The pixel loop below therefore runs over the original width and leaves the added columns
        // to minimumWidth().
        QCOMPARE(result.size(), QSize(std::max(size.width(), 20), size.height()));
        const QImage decoded = result.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x)
                QCOMPARE(decoded.pixel(x, y), image.pixel(x, y));
        }
    }

    // Bands no mark reaches are the picture's rows exactly; the bands a mark
    // reaches show it.
    void unmarkedBandsKeepTheirRows_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("opaque") << QImage::Format_RGB32;
        QTest::newRow("with alpha channel") << QImage::Format_ARGB32_Premultiplied;
    }
    void unmarkedBandsKeepTheirRows()
    {
        QFETCH(QImage::Format, format);
        // 64-row bands at this width; the field covers rows 150 to 250.
        const QSize size(4096, 400);
        QImage image(size, format);
        // qRgb() sets alpha to 255, so the values are the same whether the format is premultiplied
        // or not, and one loop can fill both. The pattern changes with x and y, which makes rows
        // from the wrong place visible.
        for (int y = 0; y < size.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                row[x] = qRgb(x % 256, y % 256, (x * y) % 251);
        }
        // Without the legend no strip is added, so the exported size must equal the image's own
        // and rows can be compared by number.
        Prefs::setLegend(false);
        // In a picture of 400 rows, y from 150 to 250 covers the same rows counted from the bottom
        // as from the top. The field therefore reaches the bands of rows 128 to 191 and 192 to
        // 255.
        const QList<Mark> marks{mark(Tool::rect, Ink::red, {{100, 150}, {3000, 250}})};
        const QImage decoded = decode(Renderer::exportPng(image, marks, 1, 1)).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(decoded.size(), size);
        const QImage expected = image.convertToFormat(QImage::Format_RGB32);
        // Rows of the bands above and below the field's, at their edges.
        for (int y : {0, 63, 64, 127, 320, 383, 384, 399})
            QVERIFY2(std::memcmp(decoded.constScanLine(y), expected.constScanLine(y), size_t(4 * size.width())) == 0,
                     qPrintable(QString::number(y)));
        // The field's horizontal edges are 2900 columns long, so 2000 near-red columns prove that
        // they were drawn and still leave room for differences at the corners.
        for (int y : {150, 249})
            QCOMPARE(columnsOf(decoded, y, inkColor(Ink::red)).size() > 2000, true);
    }

    void stripHeight_data()
    {
        QTest::addColumn<double>("d");
        QTest::addColumn<int>("strip");
        // The strip is 26 units high: 26 × 1.5 = 39 and 26 × 2 = 52. The fractional unit is the
        // one that shows how rows are rounded.
        QTest::newRow("d = 1") << 1.0 << 26;
        QTest::newRow("d = 1.5") << 1.5 << 39;
        QTest::newRow("d = 2") << 2.0 << 52;
    }
    void stripHeight()
    {
        QFETCH(double, d);
        QFETCH(int, strip);
        const QImage image = filled(QSize(400, 100), QColor(90, 90, 90));
        const QImage result =
            decode(Renderer::exportPng(image, {mark(Tool::rect, Ink::red, {{10, 10}, {50, 50}})}, d, d));
        QCOMPARE(result.size(), QSize(400, 100 + strip));
        // Separator: the top ⌊d⌋ rows of the strip, then paper to the bottom.
        QVERIFY(colorsNear(result.pixelColor(2, 100), separator));
        // With d = 1.5 only row 100 must be separator, and paper is required from row 102 on,
        // because ceil(1.5) is 2. Row 101 in between is left unchecked. With d = 2 rows 100 and
        // 101 are separator and paper starts at 102, with no gap.
        QVERIFY(colorsNear(result.pixelColor(2, 100 + int(d) - 1), separator));
        QVERIFY(colorsNear(result.pixelColor(2, 100 + int(std::ceil(d))), Palette::paper()));
        QVERIFY(colorsNear(result.pixelColor(2, 100 + strip - 1), Palette::paper()));
        // Row 99 is the image's last row: the strip is added below the picture and takes nothing
        // from it. Column 2 lies left of the mark and far from the right-aligned legend, so only
        // the backgrounds are seen there.
        QVERIFY(colorsNear(result.pixelColor(2, 99), QColor(90, 90, 90)));
    }

    void legendEntries_data()
    {
        QTest::addColumn<QList<int>>("inks");
        QTest::addColumn<bool>("legendOn");
        QTest::addColumn<bool>("red");
        QTest::addColumn<bool>("blue");
        // Blue comes first in the marks although red must come first in the legend, so this row
        // shows that the legend's order does not follow the order of drawing.
        QTest::newRow("red and blue") << QList<int>{int(Ink::blue), int(Ink::red)} << true << true << true;
        QTest::newRow("blue only") << QList<int>{int(Ink::blue)} << true << false << true;
        QTest::newRow("red only") << QList<int>{int(Ink::red)} << true << true << false;
        QTest::newRow("erase only: no strip") << QList<int>{int(Ink::erase)} << true << false << false;
        QTest::newRow("legend off") << QList<int>{int(Ink::red), int(Ink::blue)} << false << false << false;
        QTest::newRow("no marks") << QList<int>{} << true << false << false;
    }
    void legendEntries()
    {
        QFETCH(QList<int>, inks);
        QFETCH(bool, legendOn);
        QFETCH(bool, red);
        QFETCH(bool, blue);
        Prefs::setLegend(legendOn);
        QList<Mark> marks;
        for (int ink : inks)
            marks.append(mark(Tool::pen, Ink(ink), {{5, 5}, {8, 8}}));
        const QImage result = decode(Renderer::exportPng(filled(QSize(500, 60), white), marks, 1, 1));
        const bool strip = red || blue;
        QCOMPARE(result.height(), strip ? 86 : 60);
        // Without a strip the picture ends at row 59, and the row examined below would lie outside
        // it.
        if (!strip)
            return;
        // The strip covers rows 60 to 85, so this row runs through its middle and crosses the
        // coloured chips, clear of the separator at its top.
        const int row = 60 + 13;
        const QList<int> redColumns = columnsOf(result, row, inkColor(Ink::red));
        const QList<int> blueColumns = columnsOf(result, row, inkColor(Ink::blue));
        QCOMPARE(!redColumns.isEmpty(), red);
        QCOMPARE(!blueColumns.isEmpty(), blue);
        // Right-aligned with a 10 pixel margin; red before blue.
        const int last = blue ? blueColumns.last() : redColumns.last();
        // In a picture 500 wide, a margin of 10 puts the last coloured column at 489. One column
        // of slack allows for an antialiased edge.
        QVERIFY2(std::abs(last - (500 - 10 - 1)) <= 1, qPrintable(QString::number(last)));
        if (red && blue)
            QVERIFY(redColumns.last() < blueColumns.first());
        QVERIFY(colorsNear(result.pixelColor(5, row), Palette::paper()));
    }

    void legendTextDrawnOnChip()
    {
        // Marks are drawn at scale 1 but the legend at unit 2. The two arguments are independent,
        // and here only the second one sets the size of the strip and its text.
        const QImage result =
            decode(Renderer::exportPng(filled(QSize(400, 60), white), {mark(Tool::pen, Ink::red, {{5, 5}})}, 1, 2));
        int dark = 0;
        for (int y = 60; y < result.height(); ++y)
            for (int x = 200; x < 400; ++x)
                dark += colorsNear(result.pixelColor(x, y), Palette::ink(), 30) ? 1 : 0;
        QVERIFY2(dark > 40, qPrintable(QString::number(dark)));
    }

    // An image narrower than the minimum width stays left, white beside it.
    void minimumWidth()
    {
        const QImage image = filled(QSize(30, 20), QColor(0, 0, 255));
        const QImage result = decode(Renderer::exportPng(image, {}, 2, 2));
        // The minimum width is 20 units, so at a unit of 2 it is 40 pixels. Ten columns are added
        // on the right, and column 29 must still be the image's own last one.
        QCOMPARE(result.size(), QSize(40, 20));
        for (int x = 30; x < 40; ++x)
            QCOMPARE(result.pixelColor(x, 10), white);
        QCOMPARE(result.pixelColor(29, 10), QColor(0, 0, 255));
    }

    void legendWidensNarrowPicture()
    {
        const QImage image = filled(QSize(50, 40), QColor(0, 0, 255));
        const QList<Mark> marks{mark(Tool::pen, Ink::red, {{5, 5}}), mark(Tool::pen, Ink::blue, {{9, 9}})};
        const QImage result = decode(Renderer::exportPng(image, marks, 1, 1));
        const QSizeF legend = Renderer::legendText({Ink::red, Ink::blue}, 1).size();
        // Twenty pixels are the two margins of 10 beside the legend. The width is rounded up,
        // because rounding down could cut off a fraction of a pixel of the text.
        QCOMPARE(result.width(), int(std::ceil(20 + legend.width())));
        QVERIFY(result.width() > 50);
        // The last column lies in the added part: white beside the image, then separator at row 40
        // and paper at the bottom. Separator and paper must span the widened picture and not stop
        // at the image's old width of 50.
        QCOMPARE(result.pixelColor(result.width() - 1, 10), white);
        QVERIFY(colorsNear(result.pixelColor(result.width() - 1, 40), separator));
        QVERIFY(colorsNear(result.pixelColor(result.width() - 1, result.height() - 1), Palette::paper()));
    }

    void blueFieldFillAndEraseField()
    {
        Mark erase = mark(Tool::rect, Ink::erase, {{60, 10}, {90, 40}});
        // An erase field covers what is below it with its own opaque colour, so its middle is
        // compared exactly. The blue field is a tint and is compared with a tolerance.
        erase.fill = QColor(30, 200, 90);
        const QList<Mark> marks{mark(Tool::rect, Ink::blue, {{10, 10}, {40, 40}}), erase};
        const QImage result = decode(Renderer::exportPng(filled(QSize(100, 50), white), marks, 1, 1));
        const QColor cyan = inkColor(Ink::blue);
        // A field's inside is 12 % ink over 88 % white. A channel of 0 gives 224.4, rounded to
        // 224, and a channel of 255 stays at 255.
        auto blend = [](int c) { return qRound(255 * 0.88 + c * 0.12); };
        QVERIFY(colorsNear(result.pixelColor(25, 25), QColor(blend(cyan.red()), blend(cyan.green()), blend(cyan.blue()))));
        QCOMPARE(result.pixelColor(75, 25), QColor(30, 200, 90));
    }

    // Marks are clipped to the image: a stroke along its bottom edge never
    // reaches the separator or the strip, and one along the right edge of a
    // picture that the legend made wider never reaches the white beside it.
    void marksClippedToImage_data()
    {
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<QList<QPointF>>("stroke");
        QTest::addColumn<QPoint>("inside");   // a pixel of the image under the stroke
        QTest::addColumn<QPoint>("beside");   // a pixel outside the image that the stroke would cover
        QTest::addColumn<QColor>("besideColor");
        // A stroke 30 wide reaches 15 pixels to both sides of its line. At y = 0, the bottom edge,
        // it would cover rows up to 64 if it were not clipped, so row 49 must be red while row 55
        // must still be paper.
        QTest::newRow("along the bottom edge")
            << QSize(200, 50) << QList<QPointF>{{0, 0}, {200, 0}} << QPoint(100, 49) << QPoint(100, 55)
            << Palette::paper();
        QTest::newRow("along the right edge, the legend wider than the image")
            << QSize(50, 40) << QList<QPointF>{{50, 0}, {50, 40}} << QPoint(49, 20) << QPoint(56, 20) << white;
    }
    void marksClippedToImage()
    {
        QFETCH(QSize, imageSize);
        QFETCH(QList<QPointF>, stroke);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, beside);
        QFETCH(QColor, besideColor);
        Mark wide = mark(Tool::pen, Ink::red, stroke);
        wide.width = 30;
        const QImage result = decode(Renderer::exportPng(filled(imageSize, white), {wide}, 1, 1));
        // The second case needs a legend that makes the picture wider than 56 columns. Otherwise
        // the pixel beside the image would not exist, and the colour check would say nothing about
        // clipping.
        QVERIFY(result.width() > beside.x());
        QVERIFY(colorsNear(result.pixelColor(inside), inkColor(Ink::red)));
        // This pixel is directly below the image's bottom right corner, within reach of both
        // strokes, and has to remain separator.
        QVERIFY(colorsNear(result.pixelColor(imageSize.width() - 1, imageSize.height()), separator));
        QVERIFY2(colorsNear(result.pixelColor(beside), besideColor),
                 qPrintable(result.pixelColor(beside).name()));
    }

    // A label wider than a narrow image is cut at the image's right edge.
    void overhangingLabelCut()
    {
        const Mark labelled = mark(Tool::rect, Ink::blue, {{2, 60}, {10, 70}}, QStringLiteral("sehr langer text"));
        Prefs::setLegend(false);
        const QImage image = filled(QSize(60, 100), QColor(0, 0, 0));
        const QImage result = decode(Renderer::exportPng(image, {labelled}, 1, 1));
        QCOMPARE(result.width(), 60);
        // Shows that the label really is wider than the picture. Without this check the width of
        // 60 above would also hold for a short label and prove nothing about cutting.
        QVERIFY(Renderer::labelBox(labelled, 1, QSizeF(60, 100)).width() > 60);
    }

    void transparencyShowsWhite()
    {
        QImage image = filled(QSize(20, 20), QColor(0, 0, 0, 0), QImage::Format_ARGB32);
        image.setPixelColor(5, 5, QColor(0, 0, 0, 128));
        const QImage result = decode(Renderer::exportPng(image, {}, 1, 1));
        QCOMPARE(result.pixelColor(10, 10), white);
        // Black at alpha 128 over white leaves 255 − 128 = 127 in each channel. The tolerance of 2
        // allows for rounding in the blend.
        QVERIFY(colorsNear(result.pixelColor(5, 5), QColor(127, 127, 127), 2));
        QVERIFY(!result.hasAlphaChannel());
    }

    void statedResolution_data()
    {
        QTest::addColumn<double>("d");
        QTest::addColumn<int>("dotsPerMeter");
        // A unit of 1 means 72 dots per inch, and PNG states dots per metre: 72 / 0.0254 = 2834.6,
        // rounded to 2835. For 1.5 it is 108 / 0.0254 = 4251.97, rounded to 4252.
        QTest::newRow("72 dpi") << 1.0 << 2835;
        QTest::newRow("144 dpi") << 2.0 << 5669;
        QTest::newRow("108 dpi") << 1.5 << 4252;
    }
    void statedResolution()
    {
        QFETCH(double, d);
        QFETCH(int, dotsPerMeter);
        const QImage result = decode(Renderer::exportPng(filled(QSize(40, 40), white), {}, d, d));
        QCOMPARE(result.dotsPerMeterX(), dotsPerMeter);
        QCOMPARE(result.dotsPerMeterY(), dotsPerMeter);
    }

    void colorSpace_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QColorSpace>("expected");
        QImage grey = filled(QSize(30, 30), QColor(100, 100, 100), QImage::Format_Grayscale8);
        QTest::newRow("greyscale becomes sRGB") << grey << QColorSpace(QColorSpace::SRgb);
        QTest::newRow("untagged becomes sRGB") << filled(QSize(30, 30), white) << QColorSpace(QColorSpace::SRgb);
        QImage p3 = filled(QSize(30, 30), white);
        // setColorSpace() only labels the image and leaves its pixel values alone, so this is
        // still plain white, now described as Display P3.
        p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        QTest::newRow("Display P3 kept") << p3 << QColorSpace(QColorSpace::DisplayP3);
        QImage adobe = filled(QSize(30, 30), white);
        adobe.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        QTest::newRow("Adobe RGB kept") << adobe << QColorSpace(QColorSpace::AdobeRgb);
    }
    void colorSpace()
    {
        QFETCH(QImage, image);
        QFETCH(QColorSpace, expected);
        const QImage result = decode(Renderer::exportPng(image, {mark(Tool::pen, Ink::blue, {{3, 3}})}, 1, 1));
        QCOMPARE(result.colorSpace(), expected);
        // Grey of 100 and white of 255 both pass, so one bound serves the four images. A corner
        // that came out black because of a failed conversion would not.
        QVERIFY(result.pixelColor(result.width() - 1, 0).value() > 90);
    }

    void greyscalePixelsKept()
    {
        const QImage grey = filled(QSize(30, 30), QColor(100, 100, 100), QImage::Format_Grayscale8);
        const QImage result = decode(Renderer::exportPng(grey, {}, 1, 1));
        QCOMPARE(result.pixelColor(10, 10), QColor(100, 100, 100));
    }

    void impossibleInputFails_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<double>("legendUnit");
        const QImage small = filled(QSize(10, 10), white);
        QTest::newRow("null image") << QImage() << 1.0;
        // At 26 rows per unit this strip would be 19,760,000 rows high. Infinity and not-a-number
        // follow because they cannot be turned into a usable size, and not-a-number also makes
        // every ordinary limit comparison false.
        QTest::newRow("absurd legend unit from a damaged file") << small << 760000.0;
        QTest::newRow("infinite legend unit") << small << qInf();
        QTest::newRow("not a number") << small << qQNaN();
        QTest::newRow("legend strip beyond the tallest picture") << filled(QSize(1, (1 << 20) - 20), white) << 1.0;
    }
    // A failure says why, so the editor can tell the user instead of closing as if cancelled.
    void impossibleInputFails()
    {
        QFETCH(QImage, image);
        QFETCH(double, legendUnit);
        // The red mark matters: with no marks there is no strip, and the legend unit would not add
        // to the height. The mark scale stays at 1, so the legend unit is the only unusual number
        // passed.
        const Outcome<QByteArray> png = Renderer::exportPng(image, {mark(Tool::pen, Ink::red, {{3, 3}})}, 1, legendUnit);
        QVERIFY(png.isFailed());
        QVERIFY(!png.isCancelled());
        QVERIFY(png.reason().contains(QStringLiteral("zu gross")));
    }

    // One definition of what can be exported, shared with the loader: a side
    // of at most a million pixels (what PNG readers accept), the strip and the
    // widest legend included, and no more pixels than the loader's budget.
    void exportableLimits_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("legendUnit");
        QTest::addColumn<bool>("exportable");
        QTest::newRow("small") << QSize(40, 30) << 1.0 << true;
        // 999,974 rows and a strip of 26 make exactly 1,000,000, which is still allowed. One row
        // more gives 1,000,001 and is refused.
        QTest::newRow("strip reaches a million rows") << QSize(1, 999974) << 1.0 << true;
        QTest::newRow("strip one row past") << QSize(1, 999975) << 1.0 << false;
        QTest::newRow("1 x 1048576") << QSize(1, 1048576) << 1.0 << false;
        QTest::newRow("d = 8: small") << QSize(16, 16) << 8.0 << true;
        // The strip adds 208 rows, which makes 300,208. The budget of 268,435,456 pixels then
        // allows no more than 894 columns, and the legend at this unit needs more, although the
        // image itself is one column wide.
        QTest::newRow("d = 8: widened by its legend past the budget") << QSize(1, 300000) << 8.0 << false;
        QTest::newRow("a million wide") << QSize(1000000, 1) << 1.0 << true;
        QTest::newRow("a pixel wider") << QSize(1000001, 1) << 1.0 << false;
        // 16384 × 16384 = 268,435,456 pixels, the whole budget, with the strip's 26 rows counted
        // in. The next case adds one row of 16384 pixels and fails.
        QTest::newRow("budget exactly, strip included") << QSize(16384, 16384 - 26) << 1.0 << true;
        QTest::newRow("one row over the budget") << QSize(16384, 16384 - 25) << 1.0 << false;
        QTest::newRow("the largest picture loaded, with a strip") << QSize(16384, 16384) << 1.0 << false;
        // The strip would be 614,172 rows high, which is under a million, but the minimum width
        // would be 472,440 columns. The number of pixels is what rules this out.
        QTest::newRow("absurd legend unit") << QSize(16, 16) << 23622.0 << false;
        QTest::newRow("legend unit not a number") << QSize(16, 16) << qQNaN() << false;
        QTest::newRow("empty") << QSize(0, 10) << 1.0 << false;
    }
    void exportableLimits()
    {
        QFETCH(QSize, size);
        QFETCH(double, legendUnit);
        QFETCH(bool, exportable);
        QCOMPARE(Renderer::exportable(size, legendUnit), exportable);
        // Holds in one direction only: whatever is exportable must also fit the loader's budget. A
        // picture within that budget may still be refused because of its strip, its width or its
        // legend unit.
        QVERIFY(qint64(size.width()) * size.height() <= ImageLoader::maxPixels || !exportable);
    }

    // The export agrees: what is exportable is exported with both inks, what
    // is not gives nothing (checked where the image is small enough to make).
    void exportAgreesWithLimits_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("legendUnit");
        QTest::newRow("strip one row past") << QSize(1, 999975) << 1.0;
        QTest::newRow("d = 8: widened past the budget") << QSize(1, 300000) << 8.0;
        QTest::newRow("a pixel wider than a million") << QSize(1000001, 1) << 1.0;
        QTest::newRow("absurd legend unit") << QSize(16, 16) << 23622.0;
        QTest::newRow("16 x 16 at d = 8") << QSize(16, 16) << 8.0;
        QTest::newRow("tall and narrow") << QSize(3, 200000) << 2.0;
    }
    void exportAgreesWithLimits()
    {
        QFETCH(QSize, size);
        QFETCH(double, legendUnit);
        // exportable() reckons with the widest legend, so both inks have to be present. With one
        // ink the legend would be narrower, and an export could succeed where the limit says no.
        const QList<Mark> marks{mark(Tool::pen, Ink::red, {{0, 0}, {1, 1}}), mark(Tool::pen, Ink::blue, {{0, 1}})};
        const Outcome<QByteArray> png = Renderer::exportPng(filled(size, white), marks, 1, legendUnit);
        QCOMPARE(png.isDone(), Renderer::exportable(size, legendUnit));
        if (!png.isDone())
            QVERIFY(png.isFailed() && !png.reason().isEmpty());
    }

    // A picture far taller than wide is drawn in tall bands, each with only the
    // marks that reach it; the result is the picture drawn whole.
    void tallPictureDrawnAsWhole()
    {
        const QSize size(4, 120000);
        QImage image = filled(size, white);
        // One pixel per row is coloured, in a column that moves with y, so a band placed one row
        // too high or too low differs from the reference.
        for (int y = 0; y < size.height(); ++y)
            image.setPixel(y % 4, y, qRgb(y % 251, 90, 200));
        QList<Mark> marks = SelfTestScene::marks(size);
        Mark zigzag = mark(Tool::pen, Ink::blue, {});
        // 301 points climb from y = 1000 to 1000 + 300 × 390 = 118,000, swinging between the
        // image's left and right sides. The stroke therefore passes through nearly the whole
        // height, and a band that drops it is noticed.
        for (int i = 0; i <= 300; ++i)
            zigzag.points.append(QPointF(i % 2 ? 3.5 : 0.5, 1000 + i * 390.0));
        marks.append(zigzag);
        // One curve much longer than a band.
        marks.append(mark(Tool::pen, Ink::red, {{0.5, 100}, {3.5, 60000}, {0.5, 119900}}));
        Prefs::setLegend(false);

        const QImage result = decode(Renderer::exportPng(image, marks, 1, 1));
        QCOMPARE(result.size(), QSize(20, size.height()));

        QImage whole(result.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::white);
        QPainter painter(&whole);
        painter.drawImage(0, 0, image);
        // Set before the flip, so the rectangle is in plain pixel rows and columns. The picture is
        // widened from 4 to 20 columns, and without the clip the reference would have marks on the
        // white part.
        painter.setClipRect(image.rect());
        // Together the two calls map a mark's y to row 120,000 − y: y = 1000 lands on row 119,000.
        // The translation has to come first, because after the scaling it would move the drawing
        // the other way.
        painter.translate(0, size.height());
        painter.scale(1, -1);
        painter.setRenderHint(QPainter::Antialiasing);
        Renderer::draw(painter, marks, 1, QSizeF(size));
        painter.end();

        const QImage decoded = result.convertToFormat(QImage::Format_RGB32);
        const QImage expected = whole.convertToFormat(QImage::Format_RGB32);
        int worst = 0;
        QPoint worstAt;
        for (int y = 0; y < size.height(); ++y) {
            const auto *got = reinterpret_cast<const QRgb *>(decoded.constScanLine(y));
            const auto *want = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
            for (int x = 0; x < result.width(); ++x) {
                // The largest difference of the three channels counts, so an error in a single
                // channel is not averaged away. The place of the first worst pixel is kept for the
                // failure message.
                const int d = std::max({std::abs(qRed(got[x]) - qRed(want[x])),
                                        std::abs(qGreen(got[x]) - qGreen(want[x])),
                                        std::abs(qBlue(got[x]) - qBlue(want[x]))});
                if (d > worst) {
                    worst = d;
                    worstAt = QPoint(x, y);
                }
            }
        }
        // Antialiased edges may round differently at a band's edge; a mark
        // missing from a band it reaches shows in full.
        QVERIFY2(worst <= 64, qPrintable(QStringLiteral("differs by %1 at (%2, %3)")
                                            .arg(worst).arg(worstAt.x()).arg(worstAt.y())));
    }

private:
    FreshSettings m_settings;
};

// Drawing the legend and labels needs fonts, which Qt offers only with a GUI application object.
// The guiless main of the other tests would not do here.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
