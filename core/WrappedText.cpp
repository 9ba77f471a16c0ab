#include "core/WrappedText.h"

#include "core/LabelFont.h"

#include <QGlyphRun>
#include <QHash>
#include <QMutex>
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
    static QMutex mutex;
    static QHash<GlyphKey, QPainterPath> kept;
    const GlyphKey key{font.familyName(), font.styleName(), font.pixelSize(), glyph};
    {
        const QMutexLocker lock(&mutex);
        if (const auto found = kept.constFind(key); found != kept.constEnd())
            return *found;
    }
    const QPainterPath outline = font.pathForGlyph(glyph);
    const QMutexLocker lock(&mutex);
    if (kept.size() >= keptOutlines)
        kept.clear();
    kept.insert(key, outline);
    return outline;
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
    // Large text is filled as Qt would fill it, but one glyph at a time and
    // from kept outlines: Qt fills a whole line as one path, which its
    // rasteriser redoes again and again as its working memory runs out, and
    // takes every outline from the font anew.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QBrush ink = painter.pen().brush();
    for (const QGlyphRun &run : m_layout->glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            painter.fillPath(glyphOutline(font, glyphs[i]).translated(topLeft + positions[i]), ink);
    }
    painter.restore();
}
