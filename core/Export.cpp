// The export half of the renderer: the finished picture with its legend, as PNG.

#include "core/Export.h"
#include "core/ImageLoader.h"
#include "core/LabelFont.h"
#include "core/Palette.h"
#include "core/PngWriter.h"
#include "core/Prefs.h"
#include "core/Renderer.h"
#include "core/WrappedText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <thread>

namespace Renderer {

namespace {

constexpr double legendFontSize = 10;
constexpr double legendLetterSpacing = 0.6;
constexpr double legendStripHeight = 26;
constexpr double legendMargin = 10;
constexpr int separatorGrey = 18;  // white level 0.07
constexpr int bandRows = 64;         // rows drawn at a time: few enough to stay in cache
constexpr int bandPixels = 1 << 18;  // but at least this many pixels
// libpng, and with it Qt and most programs that read PNG, refuses a side over a
// million pixels unless told otherwise: a longer picture could not be opened again.
constexpr int maxSide = 1000000;

// Rows drawn at a time. Every band sets up a painter and draws (and lays out
// the labels of) the marks that reach it, so a band holds enough pixels to be
// worth it: a picture one pixel wide and a million high would otherwise take
// fifteen thousand bands.
int bandHeight(int width)
{
    return std::max(bandRows, bandPixels / std::max(width, 1));
}

QString legendEntry(Ink ink)
{
    return ink == Ink::red ? QStringLiteral("  LÖSCHEN  ") : QStringLiteral("  ÄNDERN  ");
}

QFont legendFont(double unit)
{
    return LabelFont::font(legendFontSize * unit, legendLetterSpacing * unit);
}

QList<Ink> legendInks(const QList<Mark> &marks)
{
    if (!Prefs::legend())
        return {};
    QList<Ink> inks;
    for (Ink ink : {Ink::red, Ink::blue}) {
        if (std::any_of(marks.begin(), marks.end(), [ink](const Mark &m) { return m.ink == ink; }))
            inks.append(ink);
    }
    return inks;
}

QColorSpace exportColorSpace(const QImage &image)
{
    // Qt describes only RGB colour spaces; anything else arrives as invalid.
    return image.colorSpace().isValid() ? image.colorSpace() : QColorSpace(QColorSpace::SRgb);
}

// Hands the first rows of a drawn band to the PNG writer. The band is opaque:
// premultiplied equals straight.
void appendRows(const QImage &band, int rows, PngWriter::RowStream &out)
{
    for (int y = 0; y < rows; ++y)
        out.append(reinterpret_cast<const QRgb *>(band.constScanLine(y)));
}

// Draws output rows [top, top + rows) of the picture part: white, the image,
// and the marks clipped to the image.
void drawPictureBand(QImage &band, int top, int rows, const QImage &image, const QList<Mark> &marks,
                     double unit, const RenderStyle &style)
{
    QPainter painter(&band);
    if (image.hasAlphaChannel() || band.width() > image.width())
        painter.fillRect(0, 0, band.width(), rows, Qt::white);
    painter.drawImage(QPoint(0, 0), image, QRect(0, top, image.width(), rows));

    const QSizeF imageSize = image.size();
    painter.setClipRect(QRect(0, 0, image.width(), rows));
    painter.translate(0, imageSize.height() - top);
    painter.scale(1, -1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    draw(painter, marks, unit, imageSize, style);
}

// Where each mark can paint, its label included, in image pixels (y up).
QList<QRectF> markReaches(const QList<Mark> &marks, double unit, QSizeF imageSize, const RenderStyle &style)
{
    QList<QRectF> reaches;
    reaches.reserve(marks.size());
    for (const Mark &mark : marks) {
        QRectF reach = shapeBounds(mark, unit, style);
        if (!mark.text.isEmpty())
            reach |= labelBox(mark, unit, imageSize);
        // Antialiased edges and glyphs may spill a little past their geometry.
        const double spill = 2 + 2 * unit;
        reaches.append(reach.adjusted(-spill, -spill, spill, spill));
    }
    return reaches;
}

// The marks that can paint image rows [low, high) (y up), in their order.
QList<Mark> marksReaching(const QList<Mark> &marks, const QList<QRectF> &reaches, double low, double high)
{
    QList<Mark> reaching;
    for (qsizetype i = 0; i < marks.size(); ++i) {
        if (reaches[i].top() < high && reaches[i].bottom() > low)
            reaching.append(marks[i]);
    }
    return reaching;
}

// A band draws only the marks that reach it: drawing a mark costs the same in
// every band, however little of it shows there.
bool drawPictureRows(int begin, int end, const QImage &image, const QList<Mark> &marks,
                     const QList<QRectF> &reaches, double unit, const RenderStyle &style, PngWriter &png)
{
    const int height = bandHeight(png.size().width());
    QImage band(png.size().width(), height, QImage::Format_ARGB32_Premultiplied);
    if (band.isNull())
        return false;
    // A band no mark reaches is the image's own rows: an opaque picture as
    // wide as the export goes to the writer without a copy through the painter.
    const bool copyUnmarked = image.format() == QImage::Format_RGB32 && image.width() == png.size().width();
    PngWriter::RowStream out(png, begin);
    for (int top = begin; top < end; top += height) {
        const int rows = std::min(height, end - top);
        const double low = image.height() - top - rows;
        const QList<Mark> reaching = marksReaching(marks, reaches, low, low + rows);
        if (reaching.isEmpty() && copyUnmarked) {
            for (int y = top; y < top + rows; ++y)
                out.append(reinterpret_cast<const QRgb *>(image.constScanLine(y)));
            continue;
        }
        drawPictureBand(band, top, rows, image, reaching, unit, style);
        appendRows(band, rows, out);
    }
    return true;
}

// The strip under the picture: paper, the separator line along its top, and
// the legend right-aligned and centred vertically.
void drawLegendStrip(QImage &strip, const Legend &legend, double d)
{
    const double width = strip.width();
    const double height = strip.height();
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(strip.rect(), Palette::paper());
    painter.fillRect(QRectF(0, 0, width, d), QColor(separatorGrey, separatorGrey, separatorGrey));
    const QSizeF size = legend.size();
    painter.translate(width - legendMargin * d - size.width(), (height - size.height()) / 2);
    legend.draw(painter);
}

QString tooLarge()
{
    return QStringLiteral("Das Bild ist mit seiner Legende zu gross für den Export.");
}

QString outOfMemory()
{
    return QStringLiteral("Für das fertige Bild reicht der Arbeitsspeicher nicht.");
}

struct PictureLayout {
    QSize size;
    int strip = 0;  // height of the legend strip under the image
    Legend legend;
};

// The picture's size: the image, the strip below it when there is a legend,
// and at least the legend's width with its margins. It fails when the picture
// would exceed the largest side or the pixel budget.
Outcome<PictureLayout> layOutPicture(QSize image, const QList<Ink> &inks, double d)
{
    // A legend unit read from a damaged file can be absurd; no picture beats an overflow.
    if (image.isEmpty() || image.width() > maxSide || !std::isfinite(d) || d < 1
        || image.height() + legendStripHeight * d > maxSide)
        return Outcome<PictureLayout>::failed(tooLarge());
    PictureLayout layout{{}, 0, legendText(inks, d)};
    const double minimumWidth = std::ceil(2 * legendMargin * d + layout.legend.size().width());
    if (!(minimumWidth < maxSide))
        return Outcome<PictureLayout>::failed(tooLarge());
    layout.strip = inks.isEmpty() ? 0 : int(std::ceil(legendStripHeight * d));
    layout.size = QSize(std::max(image.width(), int(minimumWidth)), image.height() + layout.strip);
    if (qint64(layout.size.width()) * layout.size.height() > ImageLoader::maxPixels)
        return Outcome<PictureLayout>::failed(tooLarge());
    return Outcome<PictureLayout>::done(layout);
}

} // namespace

QSizeF Legend::size() const
{
    double width = 0, height = 0;
    for (Ink ink : inks) {
        const QSizeF entry = WrappedText(legendEntry(ink), legendFont(unit)).size();
        width += entry.width();
        height = std::max(height, entry.height());
    }
    return QSizeF(width, height);
}

void Legend::draw(QPainter &painter) const
{
    double x = 0;
    painter.save();
    painter.setPen(Palette::ink());
    for (Ink ink : inks) {
        const WrappedText entry(legendEntry(ink), legendFont(unit));
        painter.fillRect(QRectF(QPointF(x, 0), entry.size()), inkColor(ink));
        entry.draw(painter, QPointF(x, 0));
        x += entry.size().width();
    }
    painter.restore();
}

Legend legendText(const QList<Ink> &inks, double unit)
{
    return Legend{inks, unit};
}

bool exportable(QSize imageSize, double legendUnit)
{
    // Both inks make the widest legend and the strip; without them the picture is smaller.
    return layOutPicture(imageSize, {Ink::red, Ink::blue}, legendUnit).isDone();
}

Outcome<QByteArray> exportPng(const QImage &image, const QList<Mark> &marks, double unit, double legendUnit)
{
    const Outcome<PictureLayout> laidOut = layOutPicture(image.size(), legendInks(marks), legendUnit);
    if (!laidOut.isDone())
        return Outcome<QByteArray>::failed(laidOut.reason());
    const PictureLayout *layout = &laidOut.value();
    PngWriter png(layout->size, 72 * legendUnit, exportColorSpace(image));
    if (!png.isValid())
        return Outcome<QByteArray>::failed(outOfMemory());

    // Two halves drawn side by side on two cores, with the settings read once
    // here. The label font is registered here, once, before any thread needs it.
    const RenderStyle style = RenderStyle::fromSettings();
    LabelFont::family();
    const QList<QRectF> reaches = markReaches(marks, unit, image.size(), style);
    const int rows = bandHeight(layout->size.width());
    const int split = (image.height() / 2 + rows - 1) / rows * rows;
    bool upperDrawn = false;
    std::thread upper([&] { upperDrawn = drawPictureRows(0, split, image, marks, reaches, unit, style, png); });
    const bool lowerDrawn = drawPictureRows(split, image.height(), image, marks, reaches, unit, style, png);
    upper.join();
    if (!upperDrawn || !lowerDrawn)
        return Outcome<QByteArray>::failed(outOfMemory());

    if (layout->strip > 0) {
        QImage strip(layout->size.width(), layout->strip, QImage::Format_ARGB32_Premultiplied);
        if (strip.isNull())
            return Outcome<QByteArray>::failed(outOfMemory());
        drawLegendStrip(strip, layout->legend, legendUnit);
        PngWriter::RowStream out(png, image.height());
        appendRows(strip, layout->strip, out);
    }
    std::optional<QByteArray> encoded = png.encode();
    if (!encoded)
        return Outcome<QByteArray>::failed(QStringLiteral("Das Bild liess sich nicht als PNG speichern."));
    return Outcome<QByteArray>::done(std::move(*encoded));
}

} // namespace Renderer
