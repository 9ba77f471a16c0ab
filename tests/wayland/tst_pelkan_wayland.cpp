// The pelkan program as a user runs it on a Wayland desktop: a headless sway
// with swaybar's tray, the real xdg-desktop-portal (Screenshot from
// xdg-desktop-portal-wlr, GlobalShortcuts from the test backend), a
// notification service, and XWayland's DISPLAY set as well. Driven from
// outside only: wtype for keys, a virtual pointer on the compositor's seat
// for drags, the tray menu over D-Bus, wl-paste for the clipboard, swaymsg
// for the windows.

#include "core/Palette.h"
#include "core/Prefs.h"
#include "editor/EditorGeometry.h"
#include "tests/support/DBusMenu.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaylandTestMain.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <memory>

using Portals = WaylandSession::Portals;

namespace {

const QString wlrFile = QStringLiteral("/tmp/out.png");
const QString captureItemPrefix = QStringLiteral("Screenshot markieren (");
// Space fixes a corner at the crosshair, Shift+arrows move it ten pixels,
// Space takes the region between, both corners' pixels included: 201 × 101
// pixels of the picture.
QStringList regionKeys()
{
    QStringList keys{"-k", "space", "-M", "shift"};
    for (int step = 0; step < 20; ++step)
        keys << "-k" << "Right";
    for (int step = 0; step < 10; ++step)
        keys << "-k" << "Down";
    return keys << "-m" << "shift" << "-k" << "space";
}

int dotsPerMeter(double scale)
{
    return int(std::lround(72.0 * scale / 0.0254));
}

// Pelkan's windows in the compositor's tree: how many, and how many fill
// their screen (the selection overlay does, the editor does not).
struct PelkanWindows {
    int all = 0;
    int fullScreen = 0;
    QPoint lastOrigin;  // where the last window that does not fill its screen begins
};

// The width of the captured part of a saved picture: the legend's label may
// make the picture wider, and the export fills what is beside the capture
// white; the empty desktop captured is dark.
int capturedWidth(const QImage &picture)
{
    int width = 0;
    while (width < picture.width() && picture.pixelColor(width, 0) != QColor(Qt::white))
        ++width;
    return width;
}

// How near a colour is to another, channel by channel.
bool near(QColor seen, QColor wanted, int tolerance = 40)
{
    return std::abs(seen.red() - wanted.red()) <= tolerance && std::abs(seen.green() - wanted.green()) <= tolerance &&
           std::abs(seen.blue() - wanted.blue()) <= tolerance;
}

// Whether some pixel within two pixels of a point has the colour.
bool colourAround(const QImage &picture, QPoint at, QColor wanted)
{
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (picture.rect().contains(p) && near(picture.pixelColor(p), wanted))
                return true;
        }
    }
    return false;
}

void countWindows(const QJsonObject &node, PelkanWindows &windows)
{
    if (node.value(QStringLiteral("app_id")).toString() == QLatin1String("pelkan")
        && node.value(QStringLiteral("visible")).toBool()) {
        ++windows.all;
        if (node.value(QStringLiteral("fullscreen_mode")).toInt() != 0) {
            ++windows.fullScreen;
        } else {
            // The window's own area: its frame's place plus the window's offset in it.
            const QJsonObject frame = node.value(QStringLiteral("rect")).toObject();
            const QJsonObject inner = node.value(QStringLiteral("window_rect")).toObject();
            windows.lastOrigin = QPoint(frame.value(QStringLiteral("x")).toInt() + inner.value(QStringLiteral("x")).toInt(),
                                        frame.value(QStringLiteral("y")).toInt() + inner.value(QStringLiteral("y")).toInt());
        }
    }
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : node.value(QString::fromLatin1(children)).toArray())
            countWindows(child.toObject(), windows);
    }
}

} // namespace

class TestPelkanWayland : public QObject
{
    Q_OBJECT

public:
    explicit TestPelkanWayland(WaylandSession &desktop) : m_desktop(desktop) {}

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_runtime.isValid() && m_temp.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(m_desktop.holdKeyboard(), qPrintable(m_desktop.failure()));
        QVERIFY2(m_desktop.holdPointer(), qPrintable(m_desktop.failure()));
        usePortals(Portals::desktop);
        QVERIFY2(m_desktop.startTray(), qPrintable(m_desktop.failure()));
        QVERIFY2(m_desktop.startNotifications(noticeLog()), qPrintable(m_desktop.failure()));
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_desktop.busAddress(), QStringLiteral("panel")));
        QVERIFY(m_bus->isConnected());
        startPelkan();
    }

    void cleanupTestCase()
    {
        quitPelkan();
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("panel"));
    }

    // The tray shows the key the desktop bound (the stored combination was
    // only the wish), and the one the user chose later in the desktop's
    // settings; the menu's capture item starts the overlay, Escape ends it.
    void trayMenuShowsTheDesktopsTrigger()
    {
        QTRY_COMPARE_WITH_TIMEOUT(captureItem().label(), QStringLiteral("Screenshot markieren (Strg+Umschalt+E)"),
                                  10000);
        QCOMPARE(control(QStringLiteral("ChangeTrigger"), {QStringLiteral("capture"), QStringLiteral("CTRL+ALT+k")})
                     .toUInt(),
                 1u);
        QTRY_COMPARE_WITH_TIMEOUT(captureItem().label(), QStringLiteral("Screenshot markieren (Strg+Alt+K)"), 10000);

        menu().click(captureItem().id);
        QTRY_COMPARE_WITH_TIMEOUT(windows().fullScreen, 1, 10000);
        QVERIFY(m_desktop.type({"-k", "Escape"}));
        QTRY_COMPARE_WITH_TIMEOUT(windows().all, 0, 10000);
        QVERIFY(!QFile::exists(wlrFile));
    }

    // The whole road: the request (the command, or the desktop's shortcut),
    // the overlay on the portal's picture, a region by keys or by a drag, the
    // editor, a field drawn with the pointer and labelled by keys, Return to
    // close the label and Return to finish. The picture is saved with the
    // output's scale and shows the field's ink where it was drawn, the
    // clipboard offers the same bytes to another program after the editor
    // closed, the desktop shows the notice, and the portal's file is gone.
    void captureToFolderAndClipboard_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("dragRegion");
        QTest::addColumn<QSize>("regionPixels");
        QTest::newRow("pelkan --capture, scale 1, region by keys") << "command" << 1 << false << QSize(201, 101);
        QTest::newRow("the desktop's shortcut, scale 2, region by drag") << "shortcut" << 2 << true << QSize(601, 401);
    }
    void captureToFolderAndClipboard()
    {
        QFETCH(QString, request);
        QFETCH(int, scale);
        QFETCH(bool, dragRegion);
        QFETCH(QSize, regionPixels);
        usePortals(Portals::desktop);
        const bool scaleChanges = QGuiApplication::primaryScreen()->devicePixelRatio() != qreal(scale);
        QVERIFY(m_desktop.setScale(scale));
        QTRY_COMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), qreal(scale));
        // Qt 6.4's Wayland client now and then never maps a window made after
        // the output's scale changed under the running program (about one
        // capture in six here, with every thread idle): Pelkan starts anew at
        // the new scale, as at the start of a session at that scale.
        if (scaleChanges) {
            quitPelkan();
            startPelkan();
        }
        QTest::qWait(500);
        const QStringList before = savedPictures();
        const int notices = noticeLines().size();

        if (request == QLatin1String("command"))
            QVERIFY(runPelkan({QStringLiteral("--capture")}));
        else
            QCOMPARE(control(QStringLiteral("Fire"), {QStringLiteral("capture")}).toUInt(), 1u);
        QTRY_COMPARE_WITH_TIMEOUT(windows().fullScreen, 1, 15000);
        QTest::qWait(300);
        // The crosshair starts where the pointer is; the overlay has the
        // pointer once the compositor has told it that the pointer entered.
        const QPoint corner(200, 150);
        QVERIFY(m_desktop.pointerTo(corner, layout()));
        QTest::qWait(300);
        if (dragRegion) {
            // Both corners' pixels belong to the region.
            const QPoint opposite = corner + QPoint(regionPixels.width() - 1, regionPixels.height() - 1) / scale;
            QVERIFY(m_desktop.drag(corner, opposite, layout()));
        } else {
            QVERIFY(m_desktop.type(regionKeys()));
        }
        // The editor: Pelkan's one window that does not fill the screen.
        QElapsedTimer waited;
        waited.start();
        PelkanWindows seen;
        while (!((seen = windows()).all == 1 && seen.fullScreen == 0) && waited.elapsed() < 15000)
            QTest::qWait(100);
        QVERIFY2(seen.all == 1 && seen.fullScreen == 0,
                 qPrintable(QStringLiteral("Pelkan's windows: %1, full-screen: %2; Pelkan said: %3")
                                .arg(seen.all)
                                .arg(seen.fullScreen)
                                .arg(errors())));
        QTest::qWait(300);
        const QRect field = drawField(regionPixels, scale);
        QVERIFY(!field.isEmpty());
        QTest::qWait(300);
        // Typing replaces the delete text: the field becomes a change, blue.
        QVERIFY(m_desktop.type({QStringLiteral("Weg")}));
        QVERIFY(m_desktop.type({"-k", "Return"}));
        QTest::qWait(300);
        QVERIFY(m_desktop.type({"-k", "Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(windows().all, 0, 15000);

        QStringList saved;
        QTRY_COMPARE_WITH_TIMEOUT((saved = newPictures(before)).size(), 1, 10000);
        QFile file(saved.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QImage picture = QImage::fromData(bytes, "PNG");
        QCOMPARE(capturedWidth(picture), regionPixels.width());
        QVERIFY2(picture.height() >= regionPixels.height(), qPrintable(QString::number(picture.height())));
        QCOMPARE(picture.dotsPerMeterX(), dotsPerMeter(scale));
        // The field's left edge has the change ink; the empty desktop beside
        // the field, outside its stroke, does not.
        const QColor blue = Palette::colors().at(Prefs::defaultChangeColor).color;
        const QPoint edge(field.left(), field.center().y());
        QVERIFY2(colourAround(picture, edge, blue),
                 qPrintable(QStringLiteral("%1 at the field's edge").arg(picture.pixelColor(edge).name())));
        QVERIFY(!colourAround(picture, QPoint(field.left() / 2, field.center().y()), blue));

        const WaylandSession::Run pasted =
            m_desktop.run(QStringLiteral("wl-paste"), {QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("image/png")});
        QVERIFY2(pasted.finished && pasted.exitCode == 0, pasted.errors.constData());
        QVERIFY2(pasted.output == bytes, qPrintable(QStringLiteral("wl-paste gave %1 bytes, the file has %2")
                                                        .arg(pasted.output.size())
                                                        .arg(bytes.size())));

        QTRY_COMPARE_WITH_TIMEOUT(noticeLines().size(), notices + 1, 5000);
        const QStringList notice = noticeLines().last().split(QLatin1Char('\t'));
        QCOMPARE(notice.value(0), QStringLiteral("✓ Gespeichert & kopiert – im Chat Strg+V drücken"));
        QCOMPARE(notice.value(1), QStringLiteral("2600"));
        QCOMPARE(notice.value(2), QStringLiteral("transient"));
        QVERIFY2(!QFile::exists(wlrFile), "the portal's file stayed behind");
    }

    // `pelkan --clipboard` reads what another program offers, although the
    // compositor hands the clipboard only to the focused program and Pelkan
    // in the tray has no focus: a picture opens in the editor, and text alone
    // is refused with the reason on the command's error output.
    void openClipboard_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("opens");
        QTest::newRow("a picture") << "image/png" << true;
        QTest::newRow("text only") << "text/plain;charset=utf-8" << false;
    }
    void openClipboard()
    {
        QFETCH(QString, type);
        QFETCH(bool, opens);
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QByteArray content = opens ? encodedImage(picture) : QByteArray("kein Bild");

        QProcess copy;
        copy.setProcessEnvironment(m_desktop.environment());
        copy.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), QStringLiteral("--type"), type});
        QVERIFY(copy.waitForStarted(5000));
        const auto stopCopy = qScopeGuard([&copy] {
            copy.kill();
            copy.waitForFinished(3000);
        });
        copy.write(content);
        copy.closeWriteChannel();
        const auto offered = [&] {
            return m_desktop.run(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")}).output.contains(
                type.toUtf8());
        };
        QTRY_VERIFY_WITH_TIMEOUT(offered(), 5000);

        QProcess second;
        second.setProcessEnvironment(pelkanEnvironment());
        second.start(QStringLiteral(PELKAN_BINARY), {QStringLiteral("--clipboard")});
        QVERIFY(second.waitForFinished(15000));
        const QString said = QString::fromUtf8(second.readAllStandardError());
        if (opens) {
            QVERIFY2(second.exitCode() == 0, qPrintable(said));
            QTRY_VERIFY_WITH_TIMEOUT(windows().all == 1 && windows().fullScreen == 0, 15000);
            QTest::qWait(300);
            QVERIFY(m_desktop.type({"-k", "Escape"}));
            QTRY_COMPARE_WITH_TIMEOUT(windows().all, 0, 10000);
        } else {
            QVERIFY(second.exitCode() != 0);
            QVERIFY2(said.contains(QStringLiteral("Kein Bild in der Zwischenablage")), qPrintable(said));
            QCOMPARE(windows().all, 0);
        }
    }

    // A portal that refuses: the alert names the failure and the portal's
    // reason; it goes with Return, and Pelkan is ready for the next capture.
    void refusingPortal()
    {
        usePortals(Portals::testScreenshot);
        control(QStringLiteral("SetScreenshotMode"), {QStringLiteral("refuse")});
        m_errors.clear();
        QVERIFY(runPelkan({QStringLiteral("--capture")}));
        QTRY_VERIFY_WITH_TIMEOUT(errors().contains(QStringLiteral("pelkan: Screenshot fehlgeschlagen: ")), 10000);
        QVERIFY2(errors().contains(QStringLiteral("abgelehnt")), qPrintable(errors()));
        QTRY_COMPARE_WITH_TIMEOUT(windows().all, 1, 10000);
        QVERIFY(m_desktop.type({"-k", "Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(windows().all, 0, 10000);

        control(QStringLiteral("SetScreenshotMode"), {QStringLiteral("cancel")});
        m_errors.clear();
        QVERIFY(runPelkan({QStringLiteral("--capture")}));
        QTest::qWait(1000);
        QCOMPARE(windows().all, 0); // a cancel is silent
        QVERIFY2(!errors().contains(QStringLiteral("fehlgeschlagen")), qPrintable(errors()));
    }

    // No Screenshot portal on the session bus: the alert says what to install.
    void missingPortal()
    {
        usePortals(Portals::none);
        m_errors.clear();
        QVERIFY(runPelkan({QStringLiteral("--capture")}));
        QTRY_VERIFY_WITH_TIMEOUT(errors().contains(QStringLiteral("pelkan: Für Bildschirmfotos fehlt das Desktop-Portal: ")),
                                 10000);
        for (const char *named : {"xdg-desktop-portal", "xdg-desktop-portal-gnome", "xdg-desktop-portal-kde",
                                  "xdg-desktop-portal-wlr"})
            QVERIFY2(errors().contains(QLatin1String(named)), named);
        QTRY_COMPARE_WITH_TIMEOUT(windows().all, 1, 10000);
        QVERIFY(m_desktop.type({"-k", "Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(windows().all, 0, 10000);
    }

    // A desktop without GlobalShortcuts (sway itself): nothing registered, a
    // notice at start says how to bind `pelkan --capture` in the desktop's
    // settings, and the menu names the command instead of a key.
    void noGlobalShortcuts()
    {
        quitPelkan();
        usePortals(Portals::noShortcuts);
        const int notices = noticeLines().size();
        startPelkan();
        QTRY_VERIFY_WITH_TIMEOUT(errors().contains(QStringLiteral("keine globalen Tastenkürzel")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(captureItem().label(), QStringLiteral("Screenshot markieren (pelkan --capture)"),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(noticeLines().size() > notices, 5000);
        QVERIFY2(noticeLines().last().contains(QStringLiteral("»pelkan --capture«")), qPrintable(noticeLines().last()));
    }

    // No tray when Pelkan starts: the notice says how to capture and quit
    // without it, and that Pelkan will not look for a tray again later.
    void noTray()
    {
        quitPelkan();
        QVERIFY(m_desktop.stopTray());
        const int notices = noticeLines().size();
        startPelkan(false);
        QTRY_VERIFY_WITH_TIMEOUT(noticeLines().size() > notices, 10000);
        const QString notice = noticeLines().at(notices);
        QVERIFY2(notice.startsWith(QStringLiteral("Kein Infobereich für das Pelkan-Symbol.")), qPrintable(notice));
        for (const char *said : {"»pelkan --capture«", "»pelkan --quit«", "nicht erneut", "neu starten"})
            QVERIFY2(notice.contains(QString::fromUtf8(said)), said);
        QVERIFY(errors().contains(QStringLiteral("pelkan: Kein Infobereich")));
        // Still there for the command.
        QVERIFY(runPelkan({QStringLiteral("--capture")}));
        QTRY_COMPARE_WITH_TIMEOUT(windows().fullScreen, 1, 15000);
        QVERIFY(m_desktop.type({"-k", "Escape"}));
        QTRY_COMPARE_WITH_TIMEOUT(windows().all, 0, 10000);
    }

private:
    // A rectangle (a right-button drag) over the middle of the editor's
    // canvas, which shows the picture at one point per logical pixel; the
    // field in picture pixels, or an empty one when the drag failed.
    QRect drawField(QSize pictureSize, int scale)
    {
        const QSize points = pictureSize / scale;
        const QRect screen(QPoint(), layout());
        const EditorGeometry editor = EditorGeometry::forImage(QSizeF(points), screen);
        if (editor.canvas != points)
            return {};
        const QPoint canvas = windows().lastOrigin + editor.scrollArea.topLeft();
        const QRect field(QPoint(points.width() / 5, points.height() / 4),
                          QPoint(points.width() * 4 / 5, points.height() * 3 / 4));
        if (!m_desktop.drag(canvas + field.topLeft(), canvas + field.bottomRight(), layout(), QStringLiteral("right")))
            return {};
        return QRect(field.topLeft() * scale, field.bottomRight() * scale);
    }

    // The compositor's one output in logical pixels, as this client sees it too.
    static QSize layout() { return QGuiApplication::primaryScreen()->size(); }

    void usePortals(Portals portals)
    {
        if (m_portals == portals)
            return;
        QVERIFY2(m_desktop.usePortals(portals), qPrintable(m_desktop.failure()));
        m_portals = portals;
    }

    QString noticeLog() const { return m_temp.filePath(QStringLiteral("notices.log")); }
    QStringList noticeLines() const
    {
        QFile log(noticeLog());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // As a user's session has it, with XWayland's DISPLAY set too; Pelkan's
    // own home, configuration and runtime folder (its socket).
    QProcessEnvironment pelkanEnvironment() const
    {
        QProcessEnvironment env = m_desktop.environment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        for (const char *name : {"QT_QPA_PLATFORM", "PELKAN_PLATFORM", "QT_QPA_PLATFORMTHEME", "LANG", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        return env;
    }

    void startPelkan(bool withTray = true)
    {
        m_errors.clear();
        m_pelkan = std::make_unique<QProcess>();
        m_pelkan->setProcessEnvironment(pelkanEnvironment());
        m_pelkan->start(QStringLiteral(PELKAN_BINARY), {});
        QVERIFY(m_pelkan->waitForStarted(5000));
        // Up once its icon is in the tray, or it has said there is none.
        if (withTray)
            QTRY_VERIFY_WITH_TIMEOUT(!trayItem().isEmpty(), 15000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(errors().contains(QStringLiteral("Kein Infobereich")), 15000);
    }

    void quitPelkan()
    {
        if (!m_pelkan || m_pelkan->state() == QProcess::NotRunning)
            return;
        runPelkan({QStringLiteral("--quit")});
        if (!m_pelkan->waitForFinished(10000)) {
            m_pelkan->kill();
            m_pelkan->waitForFinished(3000);
        }
        m_pelkan.reset();
    }

    // A second start of the program, which hands its command to the first.
    bool runPelkan(const QStringList &arguments)
    {
        QProcess second;
        second.setProcessEnvironment(pelkanEnvironment());
        second.start(QStringLiteral(PELKAN_BINARY), arguments);
        return second.waitForFinished(10000) && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
    }

    QString errors()
    {
        if (m_pelkan)
            m_errors += QString::fromUtf8(m_pelkan->readAllStandardError());
        return m_errors;
    }

    QStringList savedPictures() const
    {
        const QDir folder(m_home.filePath(QStringLiteral("Pictures/Pelkan")));
        QStringList files;
        for (const QString &name : folder.entryList({QStringLiteral("*.png")}, QDir::Files))
            files << folder.filePath(name);
        return files;
    }
    QStringList newPictures(const QStringList &before) const
    {
        QStringList files = savedPictures();
        files.removeIf([&](const QString &file) { return before.contains(file); });
        return files;
    }

    PelkanWindows windows() const
    {
        PelkanWindows found;
        const WaylandSession::Run tree =
            m_desktop.run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
        if (tree.finished && tree.exitCode == 0)
            countWindows(QJsonDocument::fromJson(tree.output).object(), found);
        return found;
    }

    // "service/path" of the one item the tray host shows.
    QString trayItem() const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("RegisteredStatusNotifierItems");
        const QDBusMessage reply = DBusMenu::callServing(*m_bus, get);
        const QStringList items = reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
        return items.size() == 1 ? items.first() : QString();
    }

    DBusMenu menu() const
    {
        const QString item = trayItem();
        const qsizetype slash = item.indexOf(QLatin1Char('/'));
        const QString service = item.left(slash);
        QDBusMessage get = QDBusMessage::createMethodCall(service, item.mid(slash),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        const QDBusMessage reply = DBusMenu::callServing(*m_bus, get);
        const QString path =
            reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        return DBusMenu(*m_bus, service, path);
    }

    DBusMenuItem captureItem() const
    {
        DBusMenu tray = menu();
        tray.aboutToShow();
        for (const DBusMenuItem &item : tray.layout().children) {
            if (item.label().startsWith(captureItemPrefix))
                return item;
        }
        return {};
    }

    QVariant control(const QString &method, const QVariantList &arguments = {})
    {
        return WaylandSession::controlTestBackend(method, arguments);
    }

    WaylandSession &m_desktop;
    std::optional<Portals> m_portals;
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
    QTemporaryDir m_temp;
    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<QProcess> m_pelkan;
    QString m_errors;
};

PELKAN_WAYLAND_TEST_MAIN(TestPelkanWayland)
#include "tst_pelkan_wayland.moc"
