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
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbSession.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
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

// Moves the pointer to a point of the X server (device pixels).
void moveTo(QPoint p)
{
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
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
        while (timer.elapsed() < 10000) {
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

// Empty when both pictures have the same pixels, else where they differ first.
QString pixelDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel %1,%2: %3 and %4").arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16);
    return QString();
}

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
        QVERIFY(QApplication::focusWidget() == editor->canvas());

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
