#pragma once

#include <QColor>
#include <QPlainTextEdit>

// The in-place editor of a mark's label: a frameless, word-wrapping text edit
// in the mark's colour with fixed inner margins. Return, Escape and Tab ask to
// close it (the text is kept either way), Shift+Return breaks the line, and
// losing the focus to something else also asks to close it. Ctrl+wheel is the
// canvas's zoom, not a change of the field's font size.
class LabelField : public QPlainTextEdit
{
    Q_OBJECT

public:
    // Inner margins in view points, while shown and while editing.
    static constexpr double marginX = 6;
    static constexpr double marginY = 3;
    static constexpr double widthInPoints = 240;
    static constexpr double minimumHeightInPoints = 22;
    static constexpr double fontSizeInPoints = 12;

    explicit LabelField(QWidget *parent = nullptr);

    // The text as typed, line breaks as "\n". Unlike toPlainText(), which
    // turns non-breaking spaces into plain ones, so a label would wrap there.
    QString text() const;
    void setBackground(const QColor &color);
    // Scales font and margins so the field looks the same at every zoom.
    void setZoom(double zoom);
    // Height in view points that fits text (one line when empty).
    static double heightFor(const QString &text);

signals:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    double m_zoom = 0;
};
