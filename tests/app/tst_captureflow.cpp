// The capture flow between the request and the delivery, with a scripted
// capture and window system: what each end of a capture leaves behind.

#include "app/CaptureFlow.h"
#include "app/Delivery.h"
#include "editor/CanvasView.h"
#include "editor/EditorController.h"
#include "tests/support/ScriptedScreenCapture.h"
#include "tests/support/ScriptedWindowSystem.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray png()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Flow {
    ScriptedScreenCapture capture;
    ScriptedWindowSystem windows;
    Delivery delivery{windows};
    CaptureFlow flow{capture, windows, delivery};
    QStringList alerts;
    QStringList notices;
    int accessAsked = 0;
    Flow()
    {
        windows.frontFromCheck = 0;
        windows.target = 5;
        flow.onAlert = [this](const QString &message, const QString &reason) { alerts << message + u'|' + reason; };
        delivery.onAlert = flow.onAlert;
        delivery.onNotice = [this](const QString &text) { notices << text; };
        flow.onAccessMissing = [this] { ++accessAsked; };
    }
};

} // namespace

class TestCaptureFlow : public QObject
{
    Q_OBJECT

private:
    FreshSettings m_settings;
    QTemporaryDir m_runtime;

private slots:
    void init()
    {
        QVERIFY(m_settings.renew());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    // Each way a capture can end, and what stays: the file, the editor, a message.
    void endings_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("editor");
        QTest::addColumn<bool>("alert");
        QTest::newRow("picture") << "picture" << true << false;
        QTest::newRow("cancelled") << "cancel" << false << false;
        QTest::newRow("failed") << "fail" << false << true;
        QTest::newRow("not a picture") << "garbage" << false << false;
    }
    void endings()
    {
        QFETCH(QString, ending);
        QFETCH(bool, editor);
        QFETCH(bool, alert);
        Flow f;
        f.flow.startCapture();
        QCOMPARE(f.capture.starts.size(), 1);
        const QString file = f.capture.starts.front();
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(f.flow.isCapturing());
        f.flow.startCapture();  // ignored while the selection is up
        QCOMPARE(f.capture.starts.size(), 1);

        if (ending == QLatin1String("picture"))
            QVERIFY(f.capture.writeAndCapture(png()));
        else if (ending == QLatin1String("garbage"))
            QVERIFY(f.capture.writeAndCapture("no picture"));
        else if (ending == QLatin1String("cancel"))
            f.capture.cancel();
        else
            f.capture.fail(QStringLiteral("kaputt"));

        QVERIFY(!f.flow.isCapturing());
        QCOMPARE(f.flow.editor() != nullptr, editor);
        QCOMPARE(QFileInfo::exists(file), editor);
        QCOMPARE(f.alerts, alert ? QStringList{QStringLiteral("Screenshot fehlgeschlagen|kaputt")} : QStringList());
        QVERIFY(f.notices.isEmpty());
        if (editor) {
            QVERIFY(f.flow.editor()->window()->isVisible());
            QCOMPARE(f.flow.editor()->window()->focusWidget(), f.flow.editor()->canvas());
        }
    }

    // With the editor open a request brings it forward, marks kept, and
    // starts nothing; finishing deletes the file and delivers.
    void editorOpenThenFinish()
    {
        Flow f;
        f.flow.startCapture();
        QVERIFY(f.capture.writeAndCapture(png()));
        EditorController *editor = f.flow.editor();
        QVERIFY(editor);
        editor->window()->hide();
        f.flow.startCapture();
        QCOMPARE(f.capture.starts.size(), 1);
        QCOMPARE(f.flow.editor(), editor);
        QVERIFY(editor->window()->isVisible());
        const QString file = f.flow.captureFile();
        editor->finish();
        QVERIFY(!f.flow.editor());
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(f.windows.activated, QList<WindowSystem::WindowId>{5});  // the window in front at the start
        QTRY_COMPARE(f.notices.size(), 1);
    }

    void cancelInEditorReturnsFocus()
    {
        Flow f;
        f.flow.startCapture();
        QVERIFY(f.capture.writeAndCapture(png()));
        const QString file = f.flow.captureFile();
        f.flow.editor()->cancel();
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(f.windows.activated, QList<WindowSystem::WindowId>{5});
        QVERIFY(f.notices.isEmpty());
    }

    // No private folder for the capture file: the alert, and no capture.
    void noFolderForTheFile()
    {
        QTemporaryDir dir;
        const QString plain = dir.filePath(QStringLiteral("file"));
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(plain));
        Flow f;
        f.flow.startCapture();
        qunsetenv("TMPDIR");
        QVERIFY(f.capture.starts.isEmpty());
        QVERIFY(!f.flow.isCapturing());
        QCOMPARE(f.alerts.size(), 1);
        QVERIFY(f.alerts.front().startsWith(QStringLiteral("Screenshot fehlgeschlagen|")));
    }

    void missingAccessAsksAndStartsNothing()
    {
        Flow f;
        f.capture.granted = ScreenCapture::Access::missing;
        f.flow.startCapture();
        QCOMPARE(f.accessAsked, 1);
        QVERIFY(f.capture.starts.isEmpty());
        QCOMPARE(f.windows.checks, 0);  // the window in front is not even asked
    }
};

QTEST_MAIN(TestCaptureFlow)
#include "tst_captureflow.moc"
