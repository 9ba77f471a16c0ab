// The choice of desktop backend and the answers of the "none" backend.

#include "platform/Platform.h"
#include "platform/none/NoScreenCapture.h"
#include "platform/portal/PortalGlobalShortcut.h"
#include "platform/portal/PortalRequest.h"
#include "platform/portal/PortalScreenshot.h"
#include "platform/wayland/WlPasteClipboardReader.h"

#include <QSignalSpy>
#include <QTest>

using Kind = Platform::Kind;
// Test rows travel as QVariant values, so the enum has to be a known metatype before addColumn and
// QFETCH can carry it. The macro must stand at namespace scope, outside the class that uses it.
Q_DECLARE_METATYPE(Platform::Kind)

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds the four inputs of Platform::choose and the backend it must give. Together
    // they fix a precedence: a known override wins, then a Wayland display means the portal, then
    // an X11 display means X11, and with neither the answer is none. The session string never
    // outweighs the displays in these rows.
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
        // The session type alone is not enough: "x11" without a display to connect to still ends
        // in none.
        QTest::newRow("X11 session without display") << QString() << "x11" << false << false << Kind::none;
        QTest::newRow("bare X server") << "" << "" << true << false << Kind::x11;
        QTest::newRow("bare Wayland compositor") << "" << "" << false << true << Kind::portal;
        QTest::newRow("tty") << "" << "tty" << false << false << Kind::none;
        QTest::newRow("nothing") << "" << "" << false << false << Kind::none;
        // An override beats a display that would work: without it, this row equals the first one
        // and would give x11.
        QTest::newRow("override none") << "none" << "x11" << true << false << Kind::none;
        // The capital X shows that the override is matched without regard to case. It also beats
        // the Wayland display, which would otherwise lead to the portal.
        QTest::newRow("override x11") << "X11" << "wayland" << true << true << Kind::x11;
        QTest::newRow("override portal") << "portal" << "x11" << true << false << Kind::portal;
        // An override that names no backend counts as absent, so the X11 display decides and no
        // error is raised.
        QTest::newRow("unknown override ignored") << "mir" << "x11" << true << false << Kind::x11;
        // A compositor started from a text console keeps the console's session type.
        QTest::newRow("Wayland from a console") << "" << "tty" << false << true << Kind::portal;
        QTest::newRow("XWayland, no session type") << "" << "" << true << true << Kind::portal;
        // A Wayland display outranks both the session type and the X11 display, even where those
        // two agree with each other.
        QTest::newRow("Wayland socket in an X11 session") << "" << "x11" << true << true << Kind::portal;
        QTest::newRow("override x11 on Wayland") << "x11" << "" << true << true << Kind::x11;
        // Spaces around the override are dropped and case is ignored, so " None " still switches
        // the backend off.
        QTest::newRow("override none on Wayland") << " None " << "wayland" << false << true << Kind::none;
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

    // The portal derives the Request path from the caller's unique name.
    void predictsRequestPath_data()
    {
        // The path ends in the caller's unique bus name and a token. The leading colon is dropped
        // and dots become underscores, so ":1.42" with token "t1" ends in "1_42/t1".
        QTest::addColumn<QString>("uniqueName");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << ":1.42" << "/org/freedesktop/portal/desktop/request/1_42/t1";
        // Every dot has to be replaced, not just the first, because a dot is not allowed in a
        // D-Bus object path.
        QTest::newRow("many dots") << ":1.2.3" << "/org/freedesktop/portal/desktop/request/1_2_3/t1";
    }
    void predictsRequestPath()
    {
        QFETCH(QString, uniqueName);
        QFETCH(QString, path);
        // The prediction must match the portal's own path exactly: a client that listens there
        // before it calls cannot miss a quick response, while a wrong path would leave it waiting.
        QCOMPARE(PortalRequest::predictedPath(uniqueName, QStringLiteral("t1")), path);
    }

    // The key the desktop reports, shown as Pelkan shows keys where it can.
    void showsTheDesktopsTrigger_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shown");
        // Modifiers take their German names and a single letter becomes upper case, so "e" is
        // shown as "E".
        QTest::newRow("portal syntax") << "CTRL+SHIFT+e" << "Strg+Umschalt+E";
        QTest::newRow("all modifiers") << "CTRL+ALT+SHIFT+LOGO+k" << "Strg+Alt+Umschalt+Super+K";
        QTest::newRow("spaces around") << " ALT+F5 " << "Alt+F5";
        QTest::newRow("desktop's own words") << "Strg+Umschalt+E" << "Strg+Umschalt+E";
        // One unknown part leaves the whole text as it came: CTRL is not turned into Strg when the
        // key after it cannot be named.
        QTest::newRow("unknown key kept") << "CTRL+XF86Foo" << "CTRL+XF86Foo";
        QTest::newRow("none yet") << "" << "";
    }
    void showsTheDesktopsTrigger()
    {
        QFETCH(QString, description);
        QFETCH(QString, shown);
        QCOMPARE(PortalGlobalShortcut::displayTrigger(description), shown);
    }

    // A whole-screen picture states the scale its width shows against the
    // desktop's logical width; without widths the screens' scale counts.
    void picturesScale_data()
    {
        QTest::addColumn<int>("pictureWidth");
        QTest::addColumn<int>("desktopWidth");
        QTest::addColumn<double>("screenScale");
        QTest::addColumn<double>("scale");
        QTest::newRow("scale 1") << 1920 << 1920 << 1.0 << 1.0;
        QTest::newRow("scale 2") << 1920 << 960 << 2.0 << 2.0;
        // The widths give 3840 / 2560 = 1.5, and that measured value wins over the 2.0 the screen
        // reports.
        QTest::newRow("fractional, Qt rounds up") << 3840 << 2560 << 2.0 << 1.5;
        // A picture width of 0 means that no width is known for the comparison, so the screen's
        // scale of 2.0 is the answer.
        QTest::newRow("region") << 0 << 960 << 2.0 << 2.0;
        // A desktop width of 0 cannot be divided by, so here too the screen's scale is returned.
        QTest::newRow("no screen") << 1920 << 0 << 1.0 << 1.0;
        // 800 / 1920 is about 0.42, but a scale below 1 is not accepted and the result is 1.0.
        QTest::newRow("smaller than logical") << 800 << 1920 << 1.0 << 1.0;
    }
    void picturesScale()
    {
        QFETCH(int, pictureWidth);
        QFETCH(int, desktopWidth);
        QFETCH(double, screenScale);
        QFETCH(double, scale);
        QCOMPARE(PortalScreenshot::pictureScale(pictureWidth, desktopWidth, screenScale), scale);
    }

    // What wl-paste lists decides which types are read, and only picture
    // types ever reach its command line.
    void readsOnlyPictureTypes_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QStringList>("types");
        // PNG moves to the front although BMP is listed before it, and the other picture types
        // keep their listed order. The application type is dropped even though its name contains
        // "image".
        QTest::newRow("Qt's offer, PNG first") << QByteArray("application/x-qt-image\nimage/bmp\nimage/png\nimage/jpeg\n")
                                              << QStringList{"image/png", "image/bmp", "image/jpeg"};
        QTest::newRow("text only") << QByteArray("text/plain;charset=utf-8\nUTF8_STRING\n") << QStringList();
        QTest::newRow("empty") << QByteArray() << QStringList();
        // Lines are trimmed before they are compared, so the carriage return does not make the two
        // JPEG lines differ and the type is returned once.
        QTest::newRow("twice, with spaces and CR") << QByteArray(" image/jpeg\r\nimage/jpeg\n") << QStringList{"image/jpeg"};
        // A type has to begin the line: "-t image/png" contains a picture type but starts as an
        // option, and passing it on would change what wl-paste does.
        QTest::newRow("an option in disguise") << QByteArray("--help\n-t image/png\nimage/png\n")
                                               << QStringList{"image/png"};
    }
    void readsOnlyPictureTypes()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QStringList, types);
        QCOMPARE(WlPasteClipboardReader::pictureTypes(listing), types);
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

        // Both spies are attached before start(), so that neither outcome can slip by unrecorded.
        QSignalSpy failed(&platform->capture(), &ScreenCapture::failed);
        QSignalSpy captured(&platform->capture(), &ScreenCapture::captured);
        platform->capture().start(QStringLiteral("/nonexistent/x.png"));
        // wait() only counts a signal that arrives while it runs, so the failure has to come from
        // the event loop after start() has returned. A signal emitted inside start() would let
        // this time out.
        QVERIFY(failed.wait(1000));
        QCOMPARE(failed.first().first().toString(), NoScreenCapture::reason());
        QCOMPARE(captured.count(), 0);
    }
};

// No window is created here, so a core application is enough and the tests need no display.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
