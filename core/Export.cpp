// The export half of the renderer: the finished picture with its legend, as PNG.

#include "LabelFont.h"
#include "Palette.h"
#include "PngWriter.h"
#include "Prefs.h"
#include "Renderer.h"
#include "WrappedText.h"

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
constexpr int bandRows = 64;
constexpr int maxSide = 1 << 20;       // rows drawn at a time: small enough to stay in cache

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

void copyRgb(const QImage &band, int rows, PngWriter &png, int firstRow)
{
    const int width = band.width();
    for (int y = 0; y < rows; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(band.constScanLine(y));
        uint8_t *out = png.row(firstRow + y);
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = in[x];  // opaque: premultiplied equals straight
            out[3 * x] = uint8_t(qRed(pixel));
            out[3 * x + 1] = uint8_t(qGreen(pixel));
            out[3 * x + 2] = uint8_t(qBlue(pixel));
        }
    }
}

// Draws output rows [top, top + rows) of the picture part: white, the image,
// and the marks clipped to the image.
void drawPictureBand(QImage &band, int top, int rows, const QImage &image, const QList<Mark> &marks,
                     double unit)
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
    draw(painter, marks, unit, imageSize);
}

bool drawPictureRows(int begin, int end, const QImage &image, const QList<Mark> &marks, double unit,
                     PngWriter &png)
{
    QImage band(png.size().width(), bandRows, QImage::Format_ARGB32_Premultiplied);
    if (band.isNull())
        return false;
    for (int top = begin; top < end; top += bandRows) {
        const int rows = std::min(bandRows, end - top);
        drawPictureBand(band, top, rows, image, marks, unit);
        copyRgb(band, rows, png, top);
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

std::optional<QByteArray> exportPng(const QImage &image, const QList<Mark> &marks, double unit,
                                    double legendUnit)
{
    const double d = legendUnit;
    const Legend legend = legendText(legendInks(marks), d);
    const QSizeF legendSize = legend.size();
    if (!std::isfinite(d) || d < 1 || d > maxSide)
        return std::nullopt;
    const int strip = legend.inks.isEmpty() ? 0 : int(std::ceil(legendStripHeight * d));
    const double margin = legendMargin * d;
    const double minimumWidth = std::ceil(2 * margin + legendSize.width());
    // A legend unit read from a damaged file can be absurd; no picture beats an overflow.
    if (image.isNull() || !(minimumWidth < maxSide) || image.height() + strip > maxSide)
        return std::nullopt;
    const int width = std::max(image.width(), int(minimumWidth));
    const int height = image.height() + strip;

    PngWriter png(QSize(width, height), 72 * d, exportColorSpace(image));
    if (!png.isValid())
        return std::nullopt;

    // Two halves drawn side by side on two cores; the main thread only waits
    // for the other, so the settings the drawing reads cannot change meanwhile.
    const int split = (image.height() / 2 + bandRows - 1) / bandRows * bandRows;
    bool upperDrawn = false;
    std::thread upper([&] { upperDrawn = drawPictureRows(0, split, image, marks, unit, png); });
    const bool lowerDrawn = drawPictureRows(split, image.height(), image, marks, unit, png);
    upper.join();
    if (!upperDrawn || !lowerDrawn)
        return std::nullopt;
    if (strip > 0) {
        QImage stripImage(width, strip, QImage::Format_ARGB32_Premultiplied);
        if (stripImage.isNull())
            return std::nullopt;
        drawLegendStrip(stripImage, legend, d);
        copyRgb(stripImage, strip, png, image.height());
    }
    return png.encode();
}

} // namespace Renderer
