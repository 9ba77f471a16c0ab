#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

// A flat toolbar button: a coloured block, 24 high and as wide as its text
// plus 20, that never takes the keyboard focus, so that keys keep going to
// the canvas. It can be dimmed, framed, and carry a small raised key letter
// after its text.
class FlatButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int blockHeight = 24;
    static constexpr int textPadding = 20;
    static constexpr int keyLetterPadding = 24;
    static constexpr int keyLetterRaise = 3;

    FlatButton(const QString &text, const QColor &foreground, const QColor &background,
               QWidget *parent = nullptr);

    // The toolbar's text: the mono font at 10 with 0.6 letter spacing.
    static QFont textFont();
    static QFont keyLetterFont();

    QColor foreground() const { return m_foreground; }
    QColor background() const { return m_background; }
    void setBackground(const QColor &color);

    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

    int borderWidth() const { return m_borderWidth; }
    QColor borderColor() const { return m_borderColor; }
    void setBorder(int width, const QColor &color);

    QString keyLetter() const { return m_keyLetter; }
    void setKeyLetter(const QString &letter, const QColor &color);

    // A font of its own for the text, lowered by baselineShift pixels.
    void setTextFont(const QFont &font, int baselineShift);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont m_font;
    int m_baselineShift = 0;
    QColor m_foreground;
    QColor m_background;
    double m_opacity = 1;
    int m_borderWidth = 0;
    QColor m_borderColor;
    QString m_keyLetter;
    QColor m_keyLetterColor;
};
