// The notice's panel on the offscreen platform: where it goes, how it looks,
// and that a new notice replaces the old at once. Its life on a real desktop
// (focus, clicks, time) is tested in e2e/.

#include "app/HUD.h"
#include "app/NoticeWindow.h"
#include "platform/Notifications.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

// A desktop's notification service that takes notices or turns them down.
class DesktopNotices : public Notifications
{
    Q_OBJECT

public:
    bool takes = true;
    QStringList posted;

    bool post(const QString &text) override
    {
        if (takes)
            posted << text;
        return takes;
    }
    void turnDown(const QString &text) { emit notShown(text); }
};

class TestNotice : public QObject
{
    Q_OBJECT

private slots:
    // Where the desktop shows notices, they go there, and only there.
    void desktopNoticesFirst();

    void frameIsCentredBelowTheTop_data()
    {
        QTest::addColumn<QSize>("text");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("frame");
        QTest::newRow("full screen") << QSize(200, 18) << QRect(0, 0, 1920, 1080) << QRect(840, 40, 240, 42);
        QTest::newRow("panel on top") << QSize(200, 18) << QRect(0, 30, 1920, 1050) << QRect(840, 70, 240, 42);
        QTest::newRow("second screen") << QSize(100, 20) << QRect(1920, 0, 1280, 1024)
                                       << QRect(1920 + 570, 40, 140, 44);
        QTest::newRow("wider than the screen") << QSize(1000, 18) << QRect(0, 0, 800, 600)
                                               << QRect(-120, 40, 1040, 42);
    }
    void frameIsCentredBelowTheTop()
    {
        QFETCH(QSize, text);
        QFETCH(QRect, available);
        QFETCH(QRect, frame);
        QCOMPARE(NoticeWindow::frameFor(text, available), frame);
    }

    void looksAsItShould()
    {
        HUD::show(QStringLiteral("✓ Gespeichert"));
        NoticeWindow *notice = HUD::current();
        QVERIFY(notice);
        const Qt::WindowFlags flags = notice->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowTransparentForInput));
        QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QCOMPARE(notice->font().pixelSize(), 15);
        QCOMPARE(notice->font().weight(), QFont::DemiBold);
        QCOMPARE(notice->font().family(), QApplication::font().family());

        const QSize text = QFontMetrics(notice->font()).size(Qt::TextSingleLine, notice->text());
        QCOMPARE(notice->size(), text + QSize(40, 24));
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(notice->geometry().top(), available.top() + 40);

        // Black at 0.8 inside, clear outside the rounded corners, white text.
        QImage picture(notice->size(), QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        notice->render(&picture);
        QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
        const QRgb inside = picture.pixel(notice->width() / 2, 3);
        QVERIFY(std::abs(qAlpha(inside) - 204) <= 1);
        QCOMPARE(qRed(inside), 0);
        int white = 0;
        for (int x = 20; x < 20 + text.width(); ++x)
            white += qRed(picture.pixel(x, notice->height() / 2)) > 200 ? 1 : 0;
        QVERIFY(white > 0);
    }

    void newNoticeReplacesTheOldAtOnce()
    {
        HUD::show(QStringLiteral("erste"));
        QPointer<NoticeWindow> first = HUD::current();
        QTest::qWait(300);
        HUD::show(QStringLiteral("zweite, etwas länger"));
        NoticeWindow *second = HUD::current();
        QVERIFY(second != first);
        QVERIFY(!first || !first->isVisible());
        QTRY_VERIFY(!first);
        QCOMPARE(second->text(), QStringLiteral("zweite, etwas länger"));
        // The second keeps its full time although the first one's would end now.
        QTest::qWait(NoticeWindow::fullStrengthMs - 300 + 100);
        QCOMPARE(HUD::current(), second);
        QCOMPARE(second->windowOpacity(), 1.0);
    }
};

void TestNotice::desktopNoticesFirst()
{
    DesktopNotices desktop;
    HUD::useDesktop(&desktop);
    HUD::show(QStringLiteral("vom Desktop"));
    QCOMPARE(desktop.posted, QStringList{QStringLiteral("vom Desktop")});
    QVERIFY(!HUD::current());

    // A notice the service turns down later, or one it cannot take, still shows.
    desktop.turnDown(QStringLiteral("abgelehnt"));
    QVERIFY(HUD::current());
    QCOMPARE(HUD::current()->text(), QStringLiteral("abgelehnt"));
    desktop.takes = false;
    HUD::show(QStringLiteral("ohne Dienst"));
    QVERIFY(HUD::current());
    QCOMPARE(HUD::current()->text(), QStringLiteral("ohne Dienst"));

    // The desktop taking the next one leaves no window of Pelkan's beside it.
    desktop.takes = true;
    HUD::show(QStringLiteral("wieder vom Desktop"));
    QVERIFY(!HUD::current());
    HUD::useDesktop(nullptr);
    HUD::show(QStringLiteral("ohne Desktop"));
    QCOMPARE(desktop.posted.size(), 2);
    QVERIFY(HUD::current());
}

QTEST_MAIN(TestNotice)
#include "tst_notice.moc"
