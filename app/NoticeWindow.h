#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

// One short notice near the top of the screen: a dark rounded panel with a
// line of white text. It never takes the focus and lets clicks through to
// what lies beneath; after its time it fades out and deletes itself.
class NoticeWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int marginX = 20;
    static constexpr int marginY = 12;
    static constexpr int gapBelowTop = 40;
    static constexpr double cornerRadius = 12;
    static constexpr double backgroundAlpha = 0.8;
    static constexpr int fullStrengthMs = 2200;
    static constexpr int fadeMs = 400;
    // The notice's time starts with its first frame on screen, at the latest
    // this long after it was shown.
    static constexpr int latestStartMs = 1000;

    explicit NoticeWindow(const QString &text);

    QString text() const { return m_text; }

    // The desktop's UI font, semibold at 15 pixels.
    static QFont noticeFont();
    // Where a notice whose text measures textSize goes: centred, its top
    // gapBelowTop below the top of the available area.
    static QRect frameFor(const QSize &textSize, const QRect &available);

    // Shows the notice on the screen under the pointer and starts its time.
    void present();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void startTimeOnScreen();
    void fadeOut();

    QString m_text;
    QSize m_textSize;
    bool m_timeStarted = false;
};
