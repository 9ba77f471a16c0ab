// The road of a capture on a real X server with openbox: the overlay driven
// with xdotool, the editor, and the delivery to the folder, the clipboard
// (read by xclip, another program) and the paste target (programs the test
// starts). Built three times: one screen, two screens, and a device pixel
// ratio of 2.

#include "app/CaptureFlow.h"
#include "app/Delivery.h"
#include "app/PictureFolder.h"
#include "core/Prefs.h"
#include "core/SettingsStore.h"
#include "editor/CanvasView.h"
#include "editor/EditorController.h"
#include "platform/ScreenSelection.h"
#include "platform/SelectionOverlay.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11WindowSystem.h"
#include "tests/support/DesktopProcesses.h"
#include "tests/support/PelkanProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XWindows.h"
#include "tests/support/XvfbSession.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonValue>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#ifndef PELKAN_TEST_SCREENS
#define PELKAN_TEST_SCREENS "1920x1080x24"
#endif
#ifndef PELKAN_TEST_SCALE
#define PELKAN_TEST_SCALE 1
#endif

namespace {

constexpr int scale = PELKAN_TEST_SCALE;

// xdotool runs while this process keeps handling events, as a user's input would arrive.
void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    while (process.state() != QProcess::NotRunning)
        QTest::qWait(10);
    QTest::qWait(60);
}

void key(const QString &name)
{
    xdotool({QStringLiteral("key"), name});
}

// Moves the pointer to a point of the first screen (device pixels).
void moveTo(QPoint p)
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--screen"), QStringLiteral("0"), QString::number(p.x()),
             QString::number(p.y())});
}

// A point of a widget in the X server's pixels.
QPoint nativeAt(QWidget *widget, QPoint local)
{
    return widget->mapToGlobal(local) * scale;
}

// The clipboard as another program sees it.
QByteArray xclip(const QString &target)
{
    QProcess process;
    process.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                            QStringLiteral("-t"), target, QStringLiteral("-o")});
    while (process.state() != QProcess::NotRunning)
        QTest::qWait(10);
    return process.readAllStandardOutput();
}

// A program the test starts as another application: it prints "ready <id>"
// once its window is mapped, then one line per thing it saw.
class OtherProgram
{
public:
    bool start(const QString &program, const QStringList &arguments = {})
    {
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            QTest::qWait(20);
            m_output += m_process.readAllStandardOutput();
            const QRegularExpressionMatch ready = QRegularExpression(QStringLiteral("ready (\\d+)")).match(QString::fromUtf8(m_output));
            if (ready.hasMatch()) {
                m_window = ready.captured(1).toULongLong();
                QTest::qWait(300);  // framed and focused by the window manager
                return true;
            }
        }
        return false;
    }
    ~OtherProgram()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
    QString output()
    {
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output);
    }
    quint64 window() const { return m_window; }

private:
    QProcess m_process;
    QByteArray m_output;
    quint64 m_window = 0;
};

// The capture road with its real X11 parts, alerts and notices written down.
struct Road {
    X11ScreenCapture capture;
    X11WindowSystem windows;
    Delivery delivery{windows};
    CaptureFlow flow{capture, windows, delivery};
    QStringList notices;
    QStringList alerts;

    Road()
    {
        delivery.onNotice = [this](const QString &text) { notices << text; };
        delivery.onAlert = [this](const QString &message, const QString &) { alerts << message; };
        flow.onAlert = [this](const QString &message, const QString &reason) { alerts << message + u':' + reason; };
    }

    bool startAndWaitForOverlay()
    {
        QSignalSpy shown(&capture, &X11ScreenCapture::selectionShown);
        flow.startCapture();
        return !shown.isEmpty() || shown.wait(10000);
    }
};

QStringList captureFiles()
{
    return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pelkan")).entryList(QDir::Files);
}

} // namespace

class TestCaptureX11 : public QObject
{
    Q_OBJECT

private:
    FreshSettings m_settings;
    QTemporaryDir m_pictures;
    QString m_folder;

    void useFolder(const QString &folder)
    {
        m_folder = folder;
        SettingsStore::shared().setValue(QLatin1String(Prefs::folderKey), folder);
    }

    // A region dragged with the real pointer from one corner to the other
    // (X server pixels; the pixels under both corners belong to the region).
    void dragRegion(QPoint from, QPoint to)
    {
        moveTo(from);
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        moveTo((from + to) / 2);
        moveTo(to);
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    // A field drawn with the right button in the editor, a label typed,
    // Return to close the label and Return to finish.
    void markAndFinish(EditorController *editor)
    {
        CanvasView *canvas = editor->canvas();
        moveTo(nativeAt(canvas, QPoint(10, 10)));
        xdotool({QStringLiteral("mousedown"), QStringLiteral("3")});
        moveTo(nativeAt(canvas, QPoint(60, 40)));
        xdotool({QStringLiteral("mouseup"), QStringLiteral("3")});
        xdotool({QStringLiteral("type"), QStringLiteral("Knopf")});
        key(QStringLiteral("Return"));
        key(QStringLiteral("Return"));
    }

private slots:
    void init()
    {
        QVERIFY(m_settings.renew());
        Prefs::setSaveFile(true);
        Prefs::setAutoPaste(true);
        Prefs::setPasteTarget(0);
        useFolder(m_pictures.filePath(QStringLiteral("Bilder/Pelkan-%1").arg(QTest::currentDataTag()).replace(u' ', u'_')
                                      + QString::fromLatin1(QTest::currentTestFunction())));
        QTest::qWait(100);
    }

    // The whole road into the window that was in front: the editor shows
    // exactly the dragged pixels, the file and the clipboard hold the same
    // PNG, and the window pastes it.
    void regionIntoThePreviousWindow()
    {
        OtherProgram target;
        QVERIFY(target.start(QStringLiteral(PELKAN_PASTE_WINDOW)));
        QScreen *screen = QGuiApplication::primaryScreen();
        const QImage before = screen->grabWindow(0).toImage();

        Road road;
        QVERIFY(road.startAndWaitForOverlay());
        QCOMPARE(captureFiles().size(), 1);
        // A second start while the selection is up does nothing.
        road.flow.startCapture();
        QVERIFY(road.flow.isCapturing());
        QSignalSpy editorShown(&road.flow, &CaptureFlow::editorShown);
        const QRect region(QPoint(320, 330), QPoint(520, 430));
        dragRegion(region.topLeft(), region.bottomRight());
        QVERIFY2(!editorShown.isEmpty() || editorShown.wait(10000), qPrintable(road.alerts.join(u'|') + (road.flow.isCapturing() ? " capturing" : "")));

        EditorController *editor = road.flow.editor();
        QVERIFY(editor);
        const QImage shown = editor->canvas()->image().convertToFormat(QImage::Format_RGB32);
        const QImage expected = before.copy(region).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pixelDifference(shown, expected), QString());
        QCOMPARE(editor->legendUnit(), double(scale));
        QVERIFY(editor->window()->focusWidget() == editor->canvas());
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() == editor->canvas(), 3000);

        markAndFinish(editor);
        QTRY_COMPARE_WITH_TIMEOUT(road.notices, QStringList{Delivery::pastedText()}, 5000);
        QVERIFY(road.alerts.isEmpty());
        QVERIFY(!road.flow.editor());
        QVERIFY(captureFiles().isEmpty());

        const QStringList saved = QDir(m_folder).entryList(QDir::Files);
        QCOMPARE(saved.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^Screenshot_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.png$"))
                     .match(saved.front()).hasMatch(), qPrintable(saved.front()));
        QFile file(QDir(m_folder).filePath(saved.front()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray png = file.readAll();
        const QImage picture = QImage::fromData(png, "PNG");
        QCOMPARE(picture.width(), expected.width());
        QVERIFY(picture.height() > expected.height());  // the legend strip below
        QCOMPARE(qRound(picture.dotsPerMeterX() * 0.0254), 72 * scale);

        const QStringList targets = QString::fromUtf8(xclip(QStringLiteral("TARGETS"))).split(u'\n', Qt::SkipEmptyParts);
        const qsizetype pngAt = targets.indexOf(QStringLiteral("image/png"));
        const qsizetype tiffAt = targets.indexOf(QStringLiteral("image/tiff"));
        QVERIFY2(pngAt >= 0 && tiffAt > pngAt, qPrintable(targets.join(u' ')));
        for (qsizetype i = 0; i < pngAt; ++i)
            QVERIFY2(!targets[i].startsWith(QLatin1String("image/")), qPrintable(targets.join(u' ')));
        QCOMPARE(xclip(QStringLiteral("image/png")), png);
        QTRY_VERIFY_WITH_TIMEOUT(target.output().contains(QStringLiteral("pasted %1x%2").arg(picture.width()).arg(picture.height())), 5000);
    }

    // Giving up during the selection leaves nothing: no file, no editor, no
    // message; the next capture starts as usual.
    void cancelDuringSelection_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("right click") << "right";
        QTest::newRow("Escape after a fixed corner") << "corner";
    }
    void cancelDuringSelection()
    {
        QFETCH(QString, how);
        Road road;
        QVERIFY(road.startAndWaitForOverlay());
        moveTo(QPoint(400, 400));
        if (how == QLatin1String("right"))
            xdotool({QStringLiteral("click"), QStringLiteral("3")});
        else {
            if (how == QLatin1String("corner"))
                key(QStringLiteral("space"));
            key(QStringLiteral("Escape"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!road.flow.isCapturing(), 5000);
        QVERIFY(!road.flow.editor());
        QVERIFY(captureFiles().isEmpty());
        QVERIFY(road.notices.isEmpty());
        QVERIFY(road.alerts.isEmpty());
        QVERIFY(road.startAndWaitForOverlay());
        key(QStringLiteral("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(!road.flow.isCapturing(), 5000);
    }

    // The keyboard alone chooses a region: arrows by one pixel, with Shift by
    // ten, Space for each corner; Space twice takes a single pixel; Return
    // without a corner takes the whole screen.
    void regionByKeyboard_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QRect>("region");  // from the pointer at 100,100
        QTest::newRow("corner, shift and plain arrows, corner")
            << QStringList{"space", "shift+Right", "shift+Right", "Right", "shift+Down", "space"}
            << QRect(QPoint(100, 100), QPoint(121, 110));
        QTest::newRow("a single pixel") << QStringList{"Left", "space", "space"} << QRect(99, 100, 1, 1);
        QTest::newRow("the whole screen") << QStringList{"Return"} << QRect();
    }
    void regionByKeyboard()
    {
        QFETCH(QStringList, keys);
        QFETCH(QRect, region);
        moveTo(QPoint(100, 100));
        QScreen *screen = QGuiApplication::primaryScreen();
        const QImage before = screen->grabWindow(0).toImage();
        Road road;
        QVERIFY(road.startAndWaitForOverlay());
        QSignalSpy editorShown(&road.flow, &CaptureFlow::editorShown);
        for (const QString &name : keys)
            key(name);
        QVERIFY(!editorShown.isEmpty() || editorShown.wait(10000));
        const QRect pixels = region.isNull() ? before.rect() : region;
        QCOMPARE(pixelDifference(road.flow.editor()->canvas()->image().convertToFormat(QImage::Format_RGB32),
                                 before.copy(pixels).convertToFormat(QImage::Format_RGB32)),
                 QString());
        road.flow.editor()->cancel();
        QVERIFY(captureFiles().isEmpty());
    }

    // A click without dragging takes the window under the pointer with the
    // frame the window manager draws around it.
    void clickTakesWindow()
    {
        OtherProgram window;
        QVERIFY(window.start(QStringLiteral(PELKAN_KEYLOG_WINDOW),
                             {QStringLiteral("--class"), QStringLiteral("Fenster"), QStringLiteral("--geometry"),
                              QStringLiteral("700,250,300,200")}));
        // The client's place (xwininfo) and what the window manager draws
        // around it (_NET_FRAME_EXTENTS: left, right, top, bottom).
        auto output = [](const QString &program, const QStringList &arguments) {
            QProcess process;
            process.start(program, arguments);
            process.waitForFinished(5000);
            return QString::fromUtf8(process.readAllStandardOutput());
        };
        const QString id = QString::number(window.window());
        const QString info = output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        auto number = [&info](const char *label) {
            return QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info).captured(1).toInt();
        };
        const QRect client(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
        const QString extentsText = output(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
        const QRegularExpressionMatch extents =
            QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extentsText);
        QVERIFY2(extents.hasMatch(), qPrintable(extentsText));
        const QRect frame = client.adjusted(-extents.captured(1).toInt(), -extents.captured(3).toInt(),
                                            extents.captured(2).toInt(), extents.captured(4).toInt());
        QVERIFY2(frame.height() > client.height(), qPrintable(extentsText));  // a title bar

        const QImage before = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        Road road;
        QVERIFY(road.startAndWaitForOverlay());
        QSignalSpy editorShown(&road.flow, &CaptureFlow::editorShown);
        moveTo(frame.center());
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
        QVERIFY(!editorShown.isEmpty() || editorShown.wait(10000));
        QCOMPARE(pixelDifference(road.flow.editor()->canvas()->image().convertToFormat(QImage::Format_RGB32),
                                 before.copy(frame).convertToFormat(QImage::Format_RGB32)),
                 QString());
        road.flow.editor()->cancel();
    }

    // Cancelling the editor gives the focus back to the window that was in
    // front and leaves the clipboard as it was.
    void cancelInEditor()
    {
        OtherProgram previous;
        QVERIFY(previous.start(QStringLiteral(PELKAN_PASTE_WINDOW)));
        QGuiApplication::clipboard()->setText(QStringLiteral("unberührt"));
        X11WindowSystem windows;
        QTRY_COMPARE_WITH_TIMEOUT(windows.frontWindow(), std::optional<WindowSystem::WindowId>(previous.window()), 5000);
        Road road;
        QVERIFY(road.startAndWaitForOverlay());
        QSignalSpy editorShown(&road.flow, &CaptureFlow::editorShown);
        key(QStringLiteral("Return"));
        QVERIFY(!editorShown.isEmpty() || editorShown.wait(10000));
        QTRY_VERIFY_WITH_TIMEOUT(windows.frontWindow() != std::optional<WindowSystem::WindowId>(previous.window()), 5000);
        key(QStringLiteral("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(!road.flow.editor(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(windows.frontWindow(), std::optional<WindowSystem::WindowId>(previous.window()), 5000);
        QCOMPARE(QString::fromUtf8(xclip(QStringLiteral("UTF8_STRING"))), QStringLiteral("unberührt"));
        QVERIFY(road.notices.isEmpty());
        QVERIFY(captureFiles().isEmpty());
        QVERIFY(QDir(m_folder).entryList(QDir::Files).isEmpty());
    }

    // The delivery of a finished picture to each kind of target, on the real
    // window manager, with the targets as separate programs.
    void deliveryTargets_data()
    {
        QTest::addColumn<int>("pasteTarget");
        QTest::addColumn<QString>("running");  // "claude", "claude-no-focus", "paste", ""
        QTest::addColumn<bool>("autoPaste");
        QTest::addColumn<bool>("writableFolder");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<bool>("alert");
        QTest::newRow("Claude found by its class") << 1 << "claude" << true << true << Delivery::pastedText() << true << false;
        QTest::newRow("Claude not running") << 1 << "" << true << true << Delivery::pasteInChatText(true) << false << false;
        QTest::newRow("automatic paste off") << 1 << "claude" << false << true << Delivery::pressToPasteText(true) << false << false;
        QTest::newRow("target never in front") << 1 << "claude-no-focus" << true << true << Delivery::copiedText() << false << false;
        QTest::newRow("previous window, folder unwritable") << 0 << "paste" << true << false << Delivery::pastedText() << true << true;
        QTest::newRow("no previous window, folder unwritable") << 0 << "" << true << false << Delivery::pasteInChatText(false) << false << true;
    }
    void deliveryTargets()
    {
        QFETCH(int, pasteTarget);
        QFETCH(QString, running);
        QFETCH(bool, autoPaste);
        QFETCH(bool, writableFolder);
        QFETCH(QString, notice);
        QFETCH(bool, pasted);
        QFETCH(bool, alert);
        Prefs::setPasteTarget(pasteTarget);
        Prefs::setAutoPaste(autoPaste);
        if (!writableFolder) {
            const QString file = m_pictures.filePath(QStringLiteral("a-file"));
            QFile plain(file);
            QVERIFY(plain.open(QIODevice::WriteOnly));
            useFolder(file + QStringLiteral("/Pelkan"));
        }
        OtherProgram target;
        if (running == QLatin1String("paste"))
            QVERIFY(target.start(QStringLiteral(PELKAN_PASTE_WINDOW)));
        else if (!running.isEmpty()) {
            QStringList arguments = {QStringLiteral("--class"), QStringLiteral("Claude")};
            if (running.endsWith(QLatin1String("no-focus")))
                arguments << QStringLiteral("--no-focus");
            QVERIFY(target.start(QStringLiteral(PELKAN_KEYLOG_WINDOW), arguments));
        }
        // Another window in front, so that the target must be brought forward.
        OtherProgram other;
        QVERIFY(other.start(QStringLiteral(PELKAN_KEYLOG_WINDOW), {QStringLiteral("--class"), QStringLiteral("Anderes")}));

        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));

        Road road;
        const std::optional<WindowSystem::WindowId> previous =
            running == QLatin1String("paste") ? std::optional<WindowSystem::WindowId>(target.window()) : std::nullopt;
        road.delivery.deliver(png, previous);
        QTRY_COMPARE_WITH_TIMEOUT(road.notices, QStringList{notice}, 4000);
        QCOMPARE(road.alerts, alert ? QStringList{QStringLiteral("Speichern fehlgeschlagen")} : QStringList());
        QCOMPARE(xclip(QStringLiteral("image/png")), png);
        QCOMPARE(QDir(m_folder).entryList(QDir::Files).size(), writableFolder ? 1 : 0);
        QTest::qWait(300);
        const QString output = target.output();
        if (running == QLatin1String("paste"))
            QCOMPARE(output.contains(QStringLiteral("pasted 64x48")), pasted);
        else
            QCOMPARE(output.contains(QStringLiteral("key v ctrl")), pasted);
        QVERIFY(!other.output().contains(QStringLiteral("key v")));
    }

    // Two pictures in the same second both stay.
    void twoInOneSecond()
    {
        Prefs::setAutoPaste(false);
        Road road;
        road.delivery.deliver("first", std::nullopt);
        road.delivery.deliver("second", std::nullopt);
        const QStringList saved = QDir(m_folder).entryList(QDir::Files, QDir::Name);
        QCOMPARE(saved.size(), 2);
        QStringList contents;
        for (const QString &name : saved) {
            QFile file(QDir(m_folder).filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            contents << QString::fromLatin1(file.readAll());
        }
        QVERIFY(contents.contains(QStringLiteral("first")) && contents.contains(QStringLiteral("second")));
    }
    // A modifier the user still holds (Shift of the hot key) does not turn
    // the paste into Ctrl+Shift+V, and is held again afterwards.
    void heldModifierDuringPaste()
    {
        Prefs::setPasteTarget(1);
        OtherProgram target;
        QVERIFY(target.start(QStringLiteral(PELKAN_KEYLOG_WINDOW), {QStringLiteral("--class"), QStringLiteral("Claude")}));
        Road road;
        xdotool({QStringLiteral("keydown"), QStringLiteral("shift")});
        road.delivery.deliver("picture", std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(road.notices, QStringList{Delivery::pastedText()}, 4000);
        key(QStringLiteral("a"));
        xdotool({QStringLiteral("keyup"), QStringLiteral("shift")});
        QTRY_VERIFY_WITH_TIMEOUT(target.output().contains(QStringLiteral("key a shift")), 3000);
        const QString output = target.output();
        QVERIFY2(output.contains(QStringLiteral("key v ctrl\n")), qPrintable(output));
    }

    // With two screens each has its overlay; the keyboard follows the pointer
    // to the second screen and the region is taken from that screen's picture.
    void regionOnSecondScreen()
    {
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (screens.size() < 2)
            QSKIP("this run has one screen");
        const QImage before = screens[1]->grabWindow(0).toImage();
        Road road;
        QVERIFY(road.startAndWaitForOverlay());
        QCOMPARE(road.capture.selection()->overlays().size(), screens.size());
        QSignalSpy editorShown(&road.flow, &CaptureFlow::editorShown);
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--screen"), QStringLiteral("1"), QStringLiteral("200"),
                 QStringLiteral("150")});
        QTest::qWait(200);
        for (const char *name : {"space", "shift+Right", "shift+Down", "Right", "space"})
            key(QString::fromLatin1(name));
        QVERIFY(!editorShown.isEmpty() || editorShown.wait(10000));
        QCOMPARE(pixelDifference(road.flow.editor()->canvas()->image().convertToFormat(QImage::Format_RGB32),
                                 before.copy(QRect(QPoint(200, 150), QPoint(211, 160))).convertToFormat(QImage::Format_RGB32)),
                 QString());
        road.flow.editor()->cancel();
    }

    // Pelkan quit with the editor open leaves no capture file behind.
    void quitWithEditorOpen()
    {
        QString file;
        {
            Road road;
            QVERIFY(road.startAndWaitForOverlay());
            QSignalSpy editorShown(&road.flow, &CaptureFlow::editorShown);
            key(QStringLiteral("Return"));
            QVERIFY(!editorShown.isEmpty() || editorShown.wait(10000));
            file = road.flow.captureFile();
            QVERIFY(QFileInfo::exists(file));
        }
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(captureFiles().isEmpty());
    }

    // The program itself, started by "pelkan --capture" or from the first
    // item of its status menu in a real tray: Return takes the screen, Return
    // in the editor finishes; the picture is in the pictures folder and,
    // after the editor has closed, on the clipboard for another program,
    // byte for byte.
    void programCapture_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("pelkan --capture") << false;
        QTest::newRow("status menu") << true;
    }
    void programCapture()
    {
        QFETCH(bool, fromMenu);
        moveTo(QPoint(100, 100));  // the whole screen taken is the one under the pointer
        PelkanUser user;
        QVERIFY(user.isValid());
        PelkanProcess pelkan(user);
        XWindows windows(qgetenv("DISPLAY"));
        TrayPanel panel;
        if (fromMenu) {
            QVERIFY(panel.start());
            QVERIFY(pelkan.start());
            std::optional<XWindow> icon;
            QTRY_VERIFY_WITH_TIMEOUT((icon = windows.dockedIcon("pelkan")).has_value(), 10000);
            moveTo(icon->geometry.center());
            xdotool({QStringLiteral("click"), QStringLiteral("1")});
            QTRY_VERIFY_WITH_TIMEOUT(windows.openMenu("pelkan").has_value(), 5000);
            key(QStringLiteral("Down"));
            key(QStringLiteral("Return"));
        } else {
            QVERIFY(pelkan.start({QStringLiteral("--capture")}));
        }
        const QSize screen = QGuiApplication::primaryScreen()->size() * scale;
        auto overlayShown = [&windows, screen] {
            for (const XWindow &window : windows.all())
                if (window.viewable && window.overrideRedirect && window.instance == "pelkan"
                    && window.geometry.size() == screen)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(overlayShown(), 15000);
        QTest::qWait(300);
        key(QStringLiteral("Return"));
        auto editorShown = [&windows] {
            for (const XWindow &window : windows.all())
                if (window.viewable && !window.overrideRedirect && window.instance == "pelkan"
                    && window.name.contains(QStringLiteral("Pelkan")) && window.geometry.width() > 200)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(editorShown(), 15000);
        QTest::qWait(500);
        key(QStringLiteral("Return"));
        const QString folder = user.home() + QStringLiteral("/Pictures/Pelkan");
        QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList(QDir::Files).size(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!editorShown(), 5000);
        QFile file(QDir(folder).filePath(QDir(folder).entryList(QDir::Files).front()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray png = file.readAll();
        QCOMPARE(QImage::fromData(png, "PNG").size(), screen);
        QCOMPARE(xclip(QStringLiteral("image/png")), png);
        QVERIFY(QDir(user.runtimeFolder() + QStringLiteral("/pelkan")).entryList(QDir::Files).isEmpty());
        QVERIFY(pelkan.isRunning());
    }
};

int main(int argc, char **argv)
{
    XvfbSession desktop(QString::fromLatin1(PELKAN_TEST_SCREENS).split(u','));
    if (!desktop.isRunning()) {
        std::fputs("Xvfb and openbox are needed (test.sh installs them)\n", stderr);
        return 1;
    }
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("DISPLAY", desktop.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (scale != 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    QApplication app(argc, argv);
    TestCaptureX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_capture_x11.moc"
