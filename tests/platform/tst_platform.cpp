// The choice of desktop backend and the answers of the "none" backend.

#include "platform/Platform.h"
#include "platform/none/NoScreenCapture.h"

#include <QSignalSpy>
#include <QTest>

using Kind = Platform::Kind;
Q_DECLARE_METATYPE(Platform::Kind)

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void chooses_data()
    {
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("session");
        QTest::addColumn<bool>("x11Display");
        QTest::addColumn<bool>("waylandDisplay");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("X11 session") << QString() << "x11" << true << false << Kind::x11;
        // XWayland sets DISPLAY too, but its windows cannot grab keys or see others.
        QTest::newRow("Wayland session with XWayland") << "" << "wayland" << true << true << Kind::portal;
        QTest::newRow("X11 session without display") << QString() << "x11" << false << false << Kind::none;
        QTest::newRow("bare X server") << "" << "" << true << false << Kind::x11;
        QTest::newRow("bare Wayland compositor") << "" << "" << false << true << Kind::portal;
        QTest::newRow("tty") << "" << "tty" << false << false << Kind::none;
        QTest::newRow("nothing") << "" << "" << false << false << Kind::none;
        QTest::newRow("override none") << "none" << "x11" << true << false << Kind::none;
        QTest::newRow("override x11") << "X11" << "wayland" << true << true << Kind::x11;
        QTest::newRow("override portal") << "portal" << "x11" << true << false << Kind::portal;
        QTest::newRow("unknown override ignored") << "mir" << "x11" << true << false << Kind::x11;
    }
    void chooses()
    {
        QFETCH(QString, override);
        QFETCH(QString, session);
        QFETCH(bool, x11Display);
        QFETCH(bool, waylandDisplay);
        QFETCH(Kind, kind);
        QCOMPARE(Platform::choose(override, session, x11Display, waylandDisplay), kind);
    }

    // Nothing pretends: no capture, no keys, no windows, each with a reason.
    void noneAnswersHonestly()
    {
        const auto platform = Platform::none();
        QCOMPARE(platform->capture().access(), ScreenCapture::Access::unsupported);
        QCOMPARE(platform->shortcut().bind(HotKeyCombo()), GlobalShortcut::Binding::unsupported);
        QVERIFY(!platform->windows().canPostInput());
        QVERIFY(!platform->windows().frontWindow());
        const Status paste = platform->windows().postPaste();
        QVERIFY(paste.isFailed());
        QVERIFY(!paste.reason().isEmpty());
        QVERIFY(platform->windows().activate(1).isFailed());

        QSignalSpy failed(&platform->capture(), &ScreenCapture::failed);
        QSignalSpy captured(&platform->capture(), &ScreenCapture::captured);
        platform->capture().start(QStringLiteral("/nonexistent/x.png"));
        QVERIFY(failed.wait(1000));
        QCOMPARE(failed.first().first().toString(), NoScreenCapture::reason());
        QCOMPARE(captured.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
