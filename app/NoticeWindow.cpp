#include "app/NoticeWindow.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

NoticeWindow::NoticeWindow(const QString &text)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                  | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint)
    , m_text(text)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    // The title carries the text for screen readers and window lists.
    setWindowTitle(text);
    setFont(noticeFont());
    m_textSize = QFontMetrics(font()).size(Qt::TextSingleLine, text);
}

QFont NoticeWindow::noticeFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    return font;
}

QRect NoticeWindow::frameFor(const QSize &textSize, const QRect &available)
{
    const QSize size(textSize.width() + 2 * marginX, textSize.height() + 2 * marginY);
    const int x = available.x() + (available.width() - size.width()) / 2;
    return QRect(QPoint(x, available.y() + gapBelowTop), size);
}

void NoticeWindow::present()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    setGeometry(frameFor(m_textSize, screen->availableGeometry()));
    setWindowOpacity(1.0);
    show();
    raise();
    // A window that is never drawn (nothing maps it) still goes in the end.
    QTimer::singleShot(latestStartMs, this, &NoticeWindow::startTimeOnScreen);
}

void NoticeWindow::startTimeOnScreen()
{
    // Counted from the first frame on screen rather than from show(): a busy
    // machine may map the window late, and the notice still gets its time.
    if (m_timeStarted)
        return;
    m_timeStarted = true;
    // A coarse timer may fire up to 5 % early; the notice gets its full time.
    QTimer::singleShot(fullStrengthMs, Qt::PreciseTimer, this, &NoticeWindow::fadeOut);
}

void NoticeWindow::fadeOut()
{
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(fadeMs);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, &QWidget::close);
    fade->start();
}

void NoticeWindow::paintEvent(QPaintEvent *)
{
    startTimeOnScreen();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(panel, QColor::fromRgbF(0, 0, 0, backgroundAlpha));
    painter.setPen(Qt::white);
    painter.drawText(QRect(QPoint(marginX, marginY), m_textSize), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     m_text);
}
