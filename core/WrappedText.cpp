#include "core/WrappedText.h"

#include "core/LabelFont.h"

#include <QTextOption>

#include <algorithm>

namespace {
// Width of an unwrapped line: wide enough for any text, well inside QTextLayout's fixed-point range.
constexpr double noWrapWidth = 1e6;
}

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
    m_layout->draw(&painter, topLeft);
}
