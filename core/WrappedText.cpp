#include "core/WrappedText.h"

#include "core/KeptValues.h"
#include "core/LabelFont.h"
#include "core/PathFill.h"

#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {
// Width of an unwrapped line: wide enough for any text, well inside QTextLayout's fixed-point range.
constexpr double noWrapWidth = 1e6;

// From this many device pixels on, Qt no longer keeps a glyph's pixels in
// its glyph cache and fills the glyph's outline instead.
constexpr double largestCachedGlyph = 64;
// Outlines kept at most; a label's text needs a few dozen.
constexpr qsizetype keptOutlines = 4096;

struct GlyphKey {
    QString family;
    QString style;
    double pixelSize;
    quint32 glyph;

    bool operator==(const GlyphKey &) const = default;
};

size_t qHash(const GlyphKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.family, key.style, key.pixelSize, key.glyph);
}

// A glyph's outline in the font's pixels, kept for the process: large text
// asks for the same outlines at every frame. Safe from any thread.
QPainterPath glyphOutline(const QRawFont &font, quint32 glyph)
{
    static KeptValues<GlyphKey, QPainterPath> kept(keptOutlines);
    return kept.value(
        {font.familyName(), font.styleName(), font.pixelSize(), glyph},
        [&] { return font.pathForGlyph(glyph); }, [](const QPainterPath &) { return 1; });
}

// A large glyph's antialiased pixels in the ink, at one scale of the device,
// with the offset of the pixels' top-left corner from the device pixel of the
// glyph's origin.
struct GlyphPixels {
    QImage pixels;
    QPoint offset;
};

struct GlyphPixelsKey {
    GlyphKey glyph;
    double scaleX;
    double scaleY;
    double shiftX;
    double shiftY;
    QRgb ink;

    bool operator==(const GlyphPixelsKey &) const = default;
};

size_t qHash(const GlyphPixelsKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.glyph, key.scaleX, key.scaleY, key.shiftX, key.shiftY, key.ink);
}

// Pixels kept at most, across all glyphs: some dozens of glyphs at the two or
// three zooms a user moves between.
constexpr qsizetype keptGlyphPixels = qsizetype(4) << 20;

GlyphPixels renderedGlyph(const QRawFont &font, quint32 glyph, const QTransform &scale, const QColor &ink)
{
    const QPainterPath outline = scale.map(glyphOutline(font, glyph));
    const QRect bounds = outline.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    GlyphPixels rendered{QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied), bounds.topLeft()};
    if (rendered.pixels.isNull())
        return rendered;
    rendered.pixels.fill(Qt::transparent);
    QPainter painter(&rendered.pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-bounds.topLeft());
    PathFill::fill(painter, outline, ink);
    return rendered;
}

// Large text asks for the same glyphs at the same few scales frame after
// frame; filling their outlines each time costs far more than copying their
// pixels. Safe from any thread.
GlyphPixels glyphPixels(const QRawFont &font, quint32 glyph, const QTransform &scale, const QColor &ink)
{
    static KeptValues<GlyphPixelsKey, GlyphPixels> kept(keptGlyphPixels);
    const GlyphPixelsKey key{{font.familyName(), font.styleName(), font.pixelSize(), glyph},
                             scale.m11(),
                             scale.m22(),
                             scale.dx(),
                             scale.dy(),
                             ink.rgba()};
    return kept.value(
        key, [&] { return renderedGlyph(font, glyph, scale, ink); },
        [](const GlyphPixels &rendered) { return qsizetype(rendered.pixels.width()) * rendered.pixels.height(); });
}

// Whether Qt would fill the outlines of the font's glyphs on the painter. The
// layout's device is 72 dpi, so a point is a pixel there.
bool drawnAsOutlines(const QFont &font, const QPainter &painter)
{
    const double scale = std::sqrt(std::abs(painter.deviceTransform().determinant()));
    return font.pointSizeF() * scale >= largestCachedGlyph;
}

} // namespace

WrappedText::WrappedText(const QString &text, const QFont &font, double maxWidth)
{
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_layout = std::make_unique<QTextLayout>(laidOut, font, LabelFont::referenceDevice());
    QTextOption option;
    option.setWrapMode(std::isfinite(maxWidth) ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                               : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    if (!std::isfinite(maxWidth))
        option.setFlags(QTextOption::IncludeTrailingSpaces);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);

    double y = 0;
    double width = 0;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(std::isfinite(maxWidth) ? maxWidth : noWrapWidth);
        line.setLeadingIncluded(true);
        line.setPosition(QPointF(0, y));
        y += line.height();
        width = std::max(width, line.naturalTextWidth());
    }
    m_layout->endLayout();
    m_size = QSizeF(width, y);
}

void WrappedText::draw(QPainter &painter, QPointF topLeft) const
{
    if (!drawnAsOutlines(m_layout->font(), painter)) {
        m_layout->draw(&painter, topLeft);
        return;
    }
    const QTransform device = painter.deviceTransform();
    const QColor ink = painter.pen().color();
    if (device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0 &&
        painter.pen().style() == Qt::SolidLine && painter.pen().brush().style() == Qt::SolidPattern) {
        drawKeptGlyphs(painter, topLeft, device, ink);
        return;
    }
    // Large text is filled as Qt would fill it, but one glyph at a time and
    // from kept outlines: Qt fills a whole line as one path, which its
    // rasteriser redoes again and again as its working memory runs out, and
    // takes every outline from the font anew.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QBrush brush = painter.pen().brush();
    forEachGlyph([&](const QRawFont &font, quint32 glyph, QPointF origin) {
        painter.fillPath(glyphOutline(font, glyph).translated(topLeft + origin), brush);
    });
    painter.restore();
}

void WrappedText::forEachGlyph(const std::function<void(const QRawFont &, quint32, QPointF)> &use) const
{
    for (const QGlyphRun &run : m_layout->glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            use(font, glyphs[i], positions[i]);
    }
}

// Each glyph's pixels are kept for origins at halves of a device pixel, and
// copied to whole device pixels: the glyph lands within a quarter of a pixel
// of where Qt would fill it, which at these sizes does not show.
void WrappedText::drawKeptGlyphs(QPainter &painter, QPointF topLeft, const QTransform &device,
                                 const QColor &ink) const
{
    constexpr double steps = 2;
    // Rounded the same way at any distance from the device's origin, which
    // the canvas's kept layers move by whole pixels.
    const auto placedAt = [](double exact) { return std::floor(exact * steps + 0.5) / steps; };
    painter.save();
    // Undoes the device's own scale (its pixel ratio) too, so that a glyph's
    // pixels are copied one to one, whatever the clip.
    painter.resetTransform();
    const qreal ratio = painter.deviceTransform().m11();
    painter.scale(1 / ratio, 1 / ratio);
    const QTransform toPainter = painter.deviceTransform().inverted();
    forEachGlyph([&](const QRawFont &font, quint32 glyph, QPointF position) {
        const QPointF exact = device.map(topLeft + position);
        const QPointF placed(placedAt(exact.x()), placedAt(exact.y()));
        const QPoint origin(int(std::floor(placed.x())), int(std::floor(placed.y())));
        const QTransform scale(device.m11(), 0, 0, device.m22(), placed.x() - origin.x(), placed.y() - origin.y());
        const GlyphPixels kept = glyphPixels(font, glyph, scale, ink);
        painter.drawImage(toPainter.map(QPointF(origin + kept.offset)), kept.pixels);
    });
    painter.restore();
}
