// Screenshots and the global shortcut through the real xdg-desktop-portal on
// a headless sway: with xdg-desktop-portal-wlr, with a test backend whose
// Screenshot refuses, cancels or never answers, and with no backend at all.

#include "app/CaptureFlow.h"
#include "app/Delivery.h"
#include "platform/none/NoWindowSystem.h"
#include "platform/portal/PortalGlobalShortcut.h"
#include "platform/portal/PortalScreenshot.h"
#include "tests/support/WaylandTestMain.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace std::chrono_literals;
using Portals = WaylandSession::Portals;

namespace {

const QColor windowColour(200, 40, 40);
const QString wlrFile = QStringLiteral("/tmp/out.png");

// A full-screen window of one colour, so a screenshot shows whether it holds
// the screen's real contents.
class ColourWindow : public QRasterWindow
{
public:
    void setColour(QColor colour)
    {
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), m_colour); }

private:
    QColor m_colour = windowColour;
};

int dotsPerMeter(double scale)
{
    return int(std::lround(72.0 * scale / 0.0254));
}

} // namespace

class TestPortalWayland : public QObject
{
    Q_OBJECT

public:
    explicit TestPortalWayland(WaylandSession &desktop) : m_desktop(desktop) {}

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        QVERIFY2(m_desktop.holdKeyboard(), qPrintable(m_desktop.failure()));
        usePortals(Portals::desktop);
    }

    // The whole screen without a dialog, at the output's physical pixels,
    // shown in Pelkan's own overlay, where keys choose the region: Return the
    // whole screen, Space, Shift+arrows (ten pixels each) and Space a region.
    // The picture states the output's scale; wlr's file in /tmp does not stay.
    void screenshotSelectedInTheOverlay_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QSize>("size");
        const QStringList region{"-k", "space", "-M", "shift", "-k", "Right", "-k", "Right", "-k", "Right",
                                 "-k", "Down", "-k", "Down", "-m", "shift", "-k", "space"};
        QTest::newRow("scale 1, whole screen") << 1 << QStringList{"-k", "Return"} << QSize(1920, 1080);
        QTest::newRow("scale 2, whole screen") << 2 << QStringList{"-k", "Return"} << QSize(1920, 1080);
        QTest::newRow("scale 1, region") << 1 << region << QSize(31, 21);
        QTest::newRow("scale 2, region") << 2 << region << QSize(31, 21);
    }
    void screenshotSelectedInTheOverlay()
    {
        QFETCH(int, scale);
        QFETCH(QStringList, keys);
        QFETCH(QSize, size);
        usePortals(Portals::desktop);
        QVERIFY(m_desktop.setScale(scale));
        ColourWindow window;
        window.showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.screen()->devicePixelRatio(), qreal(scale));
        QTRY_COMPARE(window.screen()->virtualGeometry().width(), 1920 / scale);
        QTest::qWait(300); // the compositor shows the window's next frame

        PortalScreenshot capture;
        QCOMPARE(capture.access(), ScreenCapture::Access::granted);
        QSignalSpy received(&capture, &PortalScreenshot::pictureReceived);
        const QString target = targetFile();
        const QString ending = run(capture, target, keys);
        QVERIFY2(ending == QStringLiteral("captured"), qPrintable(ending + u' ' + m_reason + m_desktop.logTails()));

        const QImage picture(target);
        QCOMPARE(picture.size(), size);
        QCOMPARE(picture.dotsPerMeterX(), dotsPerMeter(scale));
        QCOMPARE(picture.dotsPerMeterY(), dotsPerMeter(scale));
        QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() / 2), windowColour);
        // Private: a screenshot may show secrets.
        QCOMPARE(QFile::permissions(target) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QVERIFY2(!QFile::exists(wlrFile), "the portal's file stayed behind");
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().at(1).toBool(), true);
        QCOMPARE(received.first().at(0).value<QImage>().size(), QSize(1920, 1080));
        QVERIFY(!capture.selection());
    }

    // The overlay kept from one capture shows the next capture's screen as it
    // is then, not the picture before.
    void keptOverlayShowsTheNewScreen()
    {
        usePortals(Portals::desktop);
        QVERIFY(m_desktop.setScale(1));
        ColourWindow window;
        window.showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
        PortalScreenshot capture;
        QCOMPARE(run(capture, targetFile(), {"-k", "Escape"}), QStringLiteral("cancelled"));
        QCOMPARE(capture.shelf().keptCount(), 1);

        const QColor now(30, 90, 200);
        window.setColour(now);
        QTest::qWait(300);
        const QString target = targetFile();
        QCOMPARE(run(capture, target, {"-k", "Return"}), QStringLiteral("captured"));
        const QImage picture(target);
        QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() / 2), now);
        // Taken from the shelf and put back: one overlay, not a second.
        QCOMPARE(capture.shelf().keptCount(), 1);
    }

    // Escape in the overlay cancels: no picture, nothing left behind.
    void overlayCancelled()
    {
        usePortals(Portals::desktop);
        PortalScreenshot capture;
        const QString target = targetFile();
        QCOMPARE(run(capture, target, {"-k", "Escape"}), QStringLiteral("cancelled"));
        QVERIFY(!QFile::exists(target));
        QVERIFY(!QFile::exists(wlrFile));
    }

    // Bound through the portal with the stored combination as the wish; the
    // desktop's answer is what shows; Activated reaches only the session it
    // belongs to; ShortcutsChanged brings the new key.
    void globalShortcut()
    {
        usePortals(Portals::desktop);
        // Another program's session on the same portal: its presses are not ours.
        QDBusConnection other = QDBusConnection::connectToBus(m_desktop.busAddress(), QStringLiteral("other"));
        PortalGlobalShortcut otherProgram(other);
        PortalGlobalShortcut shortcut;
        QSignalSpy shown(&shortcut, &PortalGlobalShortcut::triggerChanged);
        QSignalSpy failures(&shortcut, &PortalGlobalShortcut::bindFailed);
        QSignalSpy activated(&shortcut, &GlobalShortcut::activated);
        QSignalSpy otherShown(&otherProgram, &PortalGlobalShortcut::triggerChanged);
        QSignalSpy otherActivated(&otherProgram, &GlobalShortcut::activated);

        QCOMPARE(otherProgram.bind(HotKeyCombo{14, HotKeyCombo::ctrl | HotKeyCombo::alt, "E"}),
                 GlobalShortcut::Binding::bound);
        QCOMPARE(shortcut.bind(HotKeyCombo{}), GlobalShortcut::Binding::bound);
        QTRY_COMPARE(shown.count(), 1);
        QTRY_COMPARE(otherShown.count(), 1);
        QCOMPARE(failures.count(), 0);
        QCOMPARE(shortcut.trigger(), QStringLiteral("Strg+Umschalt+E"));
        QCOMPARE(otherProgram.trigger(), QStringLiteral("Strg+Alt+E"));

        QCOMPARE(control(QStringLiteral("Fire"), {QStringLiteral("capture")}).toUInt(), 2u);
        QTRY_COMPARE(activated.count(), 1);
        QTRY_COMPARE(otherActivated.count(), 1);
        control(QStringLiteral("Fire"), {QStringLiteral("something-else")});
        control(QStringLiteral("ChangeTrigger"), {QStringLiteral("capture"), QStringLiteral("CTRL+ALT+k")});
        QTRY_COMPARE(shortcut.trigger(), QStringLiteral("Strg+Alt+K"));
        QCOMPARE(activated.count(), 1);

        // Released: the session closes and presses no longer arrive.
        shortcut.release();
        QCOMPARE(shortcut.trigger(), QString());
        QTRY_COMPARE(control(QStringLiteral("SessionCount")).toUInt(), 1u);
        control(QStringLiteral("Fire"), {QStringLiteral("capture")});
        QTRY_COMPARE(otherActivated.count(), 2);
        QCOMPARE(activated.count(), 1);
        otherProgram.release();
    }

    // What the portal answers ends the capture in the matching outcome; a
    // refusal of the whole screen is asked again with the portal's dialog.
    void screenshotAnswers_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused") << "refuse" << "failed" << "abgelehnt";
        QTest::newRow("cancelled by the user") << "cancel" << "cancelled" << "";
        QTest::newRow("whole screen refused, dialog used") << "refuse-noninteractive" << "captured" << "";
        // Found out while the overlay is already on its way.
        QTest::newRow("pixels unreadable") << "broken" << "failed" << "nicht lesbar";
    }
    void screenshotAnswers()
    {
        QFETCH(QString, mode);
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        usePortals(Portals::testScreenshot);
        control(QStringLiteral("SetScreenshotMode"), {mode});
        PortalScreenshot capture;
        QSignalSpy received(&capture, &PortalScreenshot::pictureReceived);
        const QString target = targetFile();
        QCOMPARE(run(capture, target), outcome);
        if (outcome == QLatin1String("failed")) {
            QVERIFY2(m_reason.contains(reason), qPrintable(m_reason));
        } else if (outcome == QLatin1String("captured")) {
            // The portal's own selection, stated at the screen's scale.
            const QImage picture(target);
            QCOMPARE(picture.size(), QSize(40, 30));
            QCOMPARE(picture.pixelColor(5, 5), windowColour);
            const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
            QCOMPARE(picture.dotsPerMeterX(), dotsPerMeter(scale));
            QCOMPARE(received.count(), 1);
            QCOMPARE(received.first().at(1).toBool(), false);
        }
        if (outcome != QLatin1String("captured"))
            QVERIFY(!QFile::exists(target));
        QVERIFY(!capture.selection());
        QCOMPARE(QDir(m_desktop.screenshotFolder()).entryList(QDir::Files), QStringList());
    }

    // A portal that never answers ends the capture as failed after the time
    // limit, with the alert and its reason; the capture is no longer under
    // way, and the next one reaches the editor.
    void silentPortalTimesOut()
    {
        usePortals(Portals::testScreenshot);
        control(QStringLiteral("SetScreenshotMode"), {QStringLiteral("silent")});
        PortalScreenshot capture;
        capture.setTimeouts(1500ms, 1500ms);
        NoWindowSystem windows;
        Delivery delivery(windows);
        CaptureFlow flow(capture, windows, delivery);
        QStringList alerts;
        flow.onAlert = [&](const QString &message, const QString &reason) { alerts << message + ": " + reason; };
        QSignalSpy editorShown(&flow, &CaptureFlow::editorShown);
        QSignalSpy overlayShown(&capture, &PortalScreenshot::selectionShown);

        flow.startCapture();
        QVERIFY(flow.isCapturing());
        QTRY_VERIFY_WITH_TIMEOUT(!flow.isCapturing(), 10000);
        QCOMPARE(alerts.size(), 1);
        QVERIFY2(alerts.first().startsWith(QStringLiteral("Screenshot fehlgeschlagen: ")), qPrintable(alerts.first()));
        QVERIFY2(alerts.first().contains(QStringLiteral("nicht geantwortet")), qPrintable(alerts.first()));
        QVERIFY(flow.captureFile().isEmpty());

        control(QStringLiteral("SetScreenshotMode"), {QStringLiteral("ok")});
        flow.startCapture();
        QTRY_COMPARE_WITH_TIMEOUT(overlayShown.count(), 1, 10000);
        QVERIFY(m_desktop.type({"-k", "Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(editorShown.count(), 1, 10000);
        QCOMPARE(QImage(flow.captureFile()).size(), QSize(40, 30));
        QVERIFY(m_desktop.type({"-k", "Escape"}));
        QTRY_VERIFY(!flow.editor());
        QCOMPARE(alerts.size(), 1);
    }

    // No portal for screenshots or keys on this desktop: said so, never a hang.
    void missingPortals()
    {
        usePortals(Portals::none);
        PortalScreenshot capture;
        QCOMPARE(capture.access(), ScreenCapture::Access::missing);
        QVERIFY(capture.accessHint().contains(QStringLiteral("xdg-desktop-portal-wlr")));
        QCOMPARE(run(capture, targetFile()), QStringLiteral("failed"));
        QVERIFY2(m_reason.contains(QStringLiteral("kein passendes Desktop-Portal")), qPrintable(m_reason));

        PortalGlobalShortcut shortcut;
        QCOMPARE(shortcut.bind(HotKeyCombo{}), GlobalShortcut::Binding::unsupported);
    }

private:
    void usePortals(Portals portals)
    {
        if (m_portals == portals)
            return;
        QVERIFY2(m_desktop.usePortals(portals), qPrintable(m_desktop.failure()));
        m_portals = portals;
    }

    QString targetFile() { return m_temp.filePath(QStringLiteral("pelkan-%1.png").arg(++m_count)); }

    // Runs one capture to its end: "captured", "cancelled" or "failed" (the
    // reason kept in m_reason); "none" when no signal came.
    // keys go to the overlay once it is shown.
    QString run(PortalScreenshot &capture, const QString &target, const QStringList &keys = {})
    {
        QString ending = QStringLiteral("none");
        int endings = 0;
        m_reason.clear();
        QObject context;
        QObject::connect(&capture, &ScreenCapture::captured, &context, [&] { ending = QStringLiteral("captured"), ++endings; });
        QObject::connect(&capture, &ScreenCapture::cancelled, &context, [&] { ending = QStringLiteral("cancelled"), ++endings; });
        QObject::connect(&capture, &ScreenCapture::failed, &context, [&](const QString &reason) {
            ending = QStringLiteral("failed"), ++endings;
            m_reason = reason;
        });
        bool shown = false;
        QObject::connect(&capture, &PortalScreenshot::selectionShown, &context, [&] { shown = true; });
        capture.start(target);
        if (!keys.isEmpty()) {
            if (!QTest::qWaitFor([&] { return shown || endings > 0; }, 20000))
                return QStringLiteral("no overlay");
            if (shown && !m_desktop.type(keys))
                return QStringLiteral("wtype failed");
        }
        if (!QTest::qWaitFor([&] { return endings > 0; }, 20000))
            return ending;
        QTest::qWait(50); // a second ending would be a fault
        return endings == 1 ? ending : QStringLiteral("more than one ending");
    }

    QVariant control(const QString &method, const QVariantList &arguments = {})
    {
        return WaylandSession::controlTestBackend(method, arguments);
    }

    WaylandSession &m_desktop;
    std::optional<Portals> m_portals;
    QTemporaryDir m_temp;
    int m_count = 0;
    QString m_reason;
};

PELKAN_WAYLAND_TEST_MAIN(TestPortalWayland)
#include "tst_portal_wayland.moc"
