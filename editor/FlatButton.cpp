/*
 * Paints a button entirely by itself, from colours, fonts and an optional frame and key letter
 * kept as fields. Setters store a value and schedule a repaint; those that can change the width
 * also call updateGeometry, so that the layout asks sizeHint again. sizeHint and paintEvent
 * measure with the same fonts, which keeps the text inside the block.
 */
#include "editor/FlatButton.h"

#include "core/LabelFont.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

FlatButton::FlatButton(const QString &text, const QColor &foreground, const QColor &background,
                       QWidget *parent)
    : QAbstractButton(parent), m_font(textFont()), m_foreground(foreground), m_background(background)
{
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    // Fixed in both directions, so a layout holds the button at its size hint and gives spare room
    // to others.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont FlatButton::textFont()
{
    QFont font = LabelFont::font(10, 0.6);
    font.setPixelSize(10);  // logical pixels on screen, whatever the screen's dpi
    return font;
}

QFont FlatButton::keyLetterFont()
{
    QFont font = LabelFont::font(8, 0);
    font.setPixelSize(8);
    return font;
}

void FlatButton::setBackground(const QColor &color)
{
    m_background = color;
    update();
}

void FlatButton::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

// A width of 0 removes the frame.
void FlatButton::setBorder(int width, const QColor &color)
{
    m_borderWidth = width;
    m_borderColor = color;
    update();
}

// An empty letter removes it, along with the room kept for it.
void FlatButton::setKeyLetter(const QString &letter, const QColor &color)
{
    m_keyLetter = letter;
    m_keyLetterColor = color;
    updateGeometry();
    update();
}

void FlatButton::setTextFont(const QFont &font, int baselineShift)
{
    m_font = font;
    m_baselineShift = baselineShift;
    updateGeometry();
    update();
}

QSize FlatButton::sizeHint() const
{
    const double textWidth = QFontMetricsF(m_font).horizontalAdvance(text());
    double width = textWidth + textPadding;
    if (!m_keyLetter.isEmpty()) {
        const double keyWidth = QFontMetricsF(keyLetterFont()).horizontalAdvance(m_keyLetter);
        // With a text 30 wide and a letter 6 wide this gives 30 + 6 + 24 = 60, against 50 for the
        // text alone.
        width = std::max(width, textWidth + keyWidth + keyLetterPadding);
    }
    // Rounded up, as rounding down could cut into the padding: 50.4 becomes 51.
    return QSize(int(std::ceil(width)), blockHeight);
}

void FlatButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Set before any drawing, so block, frame and text all fade together.
    painter.setOpacity(m_opacity);
    painter.fillRect(rect(), m_background);
    if (isDown())
        painter.fillRect(rect(), QColor(0, 0, 0, 60));  // the only sign of a press on a flat block

    // The frame lies inside the block, so a framed button keeps its size.
    if (m_borderWidth > 0) {
        // A pen is centred on its path, so half its width is taken off each side: a frame of 3 is
        // drawn 1.5 inside and covers pixels 0 to 3.
        const double inset = m_borderWidth / 2.0;
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }

    const QFontMetricsF metrics(m_font);
    const QFontMetricsF keyMetrics(keyLetterFont());
    const double textWidth = metrics.horizontalAdvance(text());
    const double keyWidth = m_keyLetter.isEmpty() ? 0 : keyMetrics.horizontalAdvance(m_keyLetter);
    // Text and letter are centred as one unit: in a width of 60, 30 + 6 leaves 12 on either side.
    const double left = (width() - textWidth - keyWidth) / 2;
    // Centres the span from ascent to descent: with height 24, ascent 10 and descent 2 the
    // baseline is at 16, leaving 6 above and below.
    const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2 + m_baselineShift;

    painter.setPen(m_foreground);
    painter.setFont(m_font);
    painter.drawText(QPointF(left, baseline), text());
    if (!m_keyLetter.isEmpty()) {
        painter.setPen(m_keyLetterColor);
        painter.setFont(keyLetterFont());
        painter.drawText(QPointF(left + textWidth, baseline - keyLetterRaise), m_keyLetter);
    }
}
