#include "editor/LabelField.h"

#include "core/LabelFont.h"
#include "core/Palette.h"
#include "core/WrappedText.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

bool hasUsableText(const QMimeData *source)
{
    return source && source->hasText() && !source->text().isEmpty();
}

} // namespace

LabelField::LabelField(QWidget *parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
    document()->setDocumentMargin(0);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, Palette::ink());
    QColor placeholder = Palette::ink();
    placeholder.setAlphaF(0.55);
    colours.setColor(QPalette::PlaceholderText, placeholder);
    setPalette(colours);
    setZoom(1);
}

QString LabelField::text() const
{
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw;
}

void LabelField::setBackground(const QColor &color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Base, color);
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
}

void LabelField::setZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    // The label font is sized in points of a 72 dpi device; on a widget one
    // point must come out as one view point, whatever the screen's dpi.
    QFont font = LabelFont::font(fontSizeInPoints, 0);
    font.setPointSizeF(fontSizeInPoints * zoom * 72.0 / logicalDpiY());
    setFont(font);
    const int x = qRound(marginX * zoom);
    const int y = qRound(marginY * zoom);
    setViewportMargins(x, y, x, y);
}

double LabelField::heightFor(const QString &text)
{
    // Measured at the width the text really wraps at: the field minus its margins.
    const QString measured = text.isEmpty() ? QStringLiteral("W") : text;
    const WrappedText laidOut(measured, LabelFont::font(fontSizeInPoints, 0), widthInPoints - 2 * marginX);
    return std::max(std::ceil(laidOut.size().height()) + 8, minimumHeightInPoints);
}

void LabelField::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && event->modifiers().testFlag(Qt::ShiftModifier)) {
        textCursor().insertText(QStringLiteral("\n"));
        return;
    }
    // Tab leaves the field as in any form: the editing ends.
    const bool leaves = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (isReturn || leaves || event->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LabelField::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // A context menu or another application taking the window's focus does not end
    // the editing; the field still has the focus within the window afterwards.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    emit closeRequested();
}

void LabelField::wheelEvent(QWheelEvent *event)
{
    if (!event->modifiers().testFlag(Qt::ControlModifier) || !parentWidget()) {
        QPlainTextEdit::wheelEvent(event);
        return;
    }
    // Handed on explicitly: a text edit's font zoom would break the label's
    // layout, and the canvas below is where zooming the picture is handled.
    const QPointF position = viewport()->mapTo(parentWidget(), event->position());
    QWheelEvent forwarded(position, event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                          event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source(),
                          event->pointingDevice());
    QCoreApplication::sendEvent(parentWidget(), &forwarded);
    event->setAccepted(forwarded.isAccepted());
}

bool LabelField::canInsertFromMimeData(const QMimeData *source) const
{
    return hasUsableText(source);
}

void LabelField::insertFromMimeData(const QMimeData *source)
{
    // Qt 6.4.2 crashes inside the base class when there is nothing to paste
    // (an empty clipboard, a middle click with no selection owner).
    if (!hasUsableText(source))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}
