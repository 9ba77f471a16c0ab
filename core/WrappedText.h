#pragma once

#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QRawFont>
#include <QTextLayout>

#include <functional>
#include <limits>
#include <memory>

// A text laid out once, wrapped at word boundaries within a maximum width
// (breaking inside a word only when the word alone is too wide), with the
// font's leading between lines. "\n" starts a new line. Unwrapped text keeps
// trailing spaces in its width (the legend pads its chips with them).
// Measuring and drawing use the same layout, so a box sized by size() fits the
// drawn text exactly.
class WrappedText
{
public:
    static constexpr double unbounded = std::numeric_limits<double>::infinity();

    WrappedText(const QString &text, const QFont &font, double maxWidth = unbounded);

    // Bounding size of the laid-out lines.
    QSizeF size() const { return m_size; }
    // Draws with the painter's pen; topLeft is in the painter's (y-down) coordinates.
    void draw(QPainter &painter, QPointF topLeft) const;

private:
    void drawKeptGlyphs(QPainter &painter, QPointF topLeft, const QTransform &device, const QColor &ink) const;
    // Each laid-out glyph with its font and its origin in the layout.
    void forEachGlyph(const std::function<void(const QRawFont &, quint32, QPointF)> &use) const;

    std::unique_ptr<QTextLayout> m_layout;
    QSizeF m_size;
};
