// The capture flow between the request and the delivery, with a scripted
// capture and window system: what each end of a capture leaves behind.

#include "app/CaptureFlow.h"
#include "app/Delivery.h"
#include "app/PictureSource.h"
#include "core/Prefs.h"
#include "core/SettingsStore.h"
#include "editor/CanvasView.h"
#include "editor/EditorController.h"
#include "tests/support/ScriptedScreenCapture.h"
#include "tests/support/ScriptedWindowSystem.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Encoded afresh at each call. The tests compare files on disk with a second call's result, so the
// same image has to give the same bytes each time.
QByteArray png()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::green);
    return encodedImage(image);
}

// A file that cannot be opened gives an empty array, which never equals png(), so a deleted
// original fails the comparison like a changed one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The QFile goes out of scope on return, which flushes and closes it, so the caller finds the
// whole picture at the path. If the file could not be written, the path comes back all the same
// and the test stops where openPicture() is expected to be done.
QString writeOriginal(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("bild.png"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(png());
    return path;
}

// The member order matters: delivery takes a reference to windows, and flow takes capture, windows
// and delivery, so these must be constructed before it and destroyed after it. The callbacks hold
// this, so a Flow has to stay where it was made; each test keeps its own as a local.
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
        // The target counts as in front from the first check on, so a paste comes after the
        // shortest wait. Window 5 is the id that the tests expect in windows.activated.
        windows.frontFromCheck = 0;
        windows.target = 5;
        // Message and reason are joined by a bar so that one string comparison covers both, as in
        // "Screenshot fehlgeschlagen|kaputt".
        flow.onAlert = [this](const QString &message, const QString &reason) { alerts << message + u'|' + reason; };
        // Takes what flow.onAlert holds at this moment, so it has to follow the assignment above.
        // Alerts from both objects then land in one list.
        delivery.onAlert = flow.onAlert;
        delivery.onNotice = [this](const QString &text) { notices << text; };
        flow.onAccessMissing = [this] { ++accessAsked; };
    }
};

} // namespace

// Every test drives a Flow of its own through the scripted capture and window system, then looks
// at the files, the editor and the collected messages. Only the settings and the runtime folder
// are shared, and init() puts both in order before each test and each data row.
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
        // Set again before every test because noFolderForTheFile() removes the variable.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    // Each way a capture can end, and what stays: the file, the editor, a message.
    void endings_data()
    {
        QTest::addColumn<QString>("ending");
        // Stands for two results at once: an editor is open, and the capture file still exists.
        // The file lives as long as the editor needs it and is gone after any other ending.
        QTest::addColumn<bool>("editor");
        QTest::addColumn<bool>("alert");
        QTest::newRow("picture") << "picture" << true << false;
        QTest::newRow("cancelled") << "cancel" << false << false;
        QTest::newRow("failed") << "fail" << false << true;
        // The capture itself succeeds here, but its bytes are no image. The flow ends like a
        // cancelled one: no editor, no file and no alert.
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
        // The path is kept here because the file must be looked for again after the capture has
        // ended. It exists as soon as the capture has started, before the script writes any
        // content.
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
        // The whole list is compared, so a second alert for the same failure would fail the test
        // too.
        QCOMPARE(f.alerts, alert ? QStringList{QStringLiteral("Screenshot fehlgeschlagen|kaputt")} : QStringList());
        QVERIFY(f.notices.isEmpty());
        if (editor) {
            QVERIFY(f.flow.editor()->window()->isVisible());
            // focusWidget() of the window names the child that gets the keys once the window is
            // active, so the check does not depend on the test window really being activated.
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
        // Hidden first, so that being visible afterwards can only come from the second request.
        editor->window()->hide();
        f.flow.startCapture();
        QCOMPARE(f.capture.starts.size(), 1);
        // The same pointer means that the editor was not replaced, which is what keeps its marks.
        QCOMPARE(f.flow.editor(), editor);
        QVERIFY(editor->window()->isVisible());
        // Asked for before finish(), while the editor is still open and the flow has a capture
        // file to name.
        const QString file = f.flow.captureFile();
        editor->finish();
        QVERIFY(!f.flow.editor());
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(f.windows.activated, QList<WindowSystem::WindowId>{5});  // the window in front at the start
        // The notice comes only after the paste, about 0.35 s later: one check after 0.15 s and
        // the paste 0.2 s after it. The steps before it are done when finish() returns.
        QTRY_COMPARE(f.notices.size(), 1);
    }

    // Cancelling deletes the capture file as finishing does and activates the window that was in
    // front, but nothing is delivered, so there is no notice. All of it happens within cancel().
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
        // TMPDIR now names a plain file, and no folder can be made inside a file. With
        // XDG_RUNTIME_DIR gone as well, the flow has no place left for the capture file.
        qputenv("TMPDIR", QFile::encodeName(plain));
        Flow f;
        f.flow.startCapture();
        // Undone before the checks: a failing check returns from the function at once and would
        // leave the broken TMPDIR to the tests after it.
        qunsetenv("TMPDIR");
        QVERIFY(f.capture.starts.isEmpty());
        QVERIFY(!f.flow.isCapturing());
        QCOMPARE(f.alerts.size(), 1);
        QVERIFY(f.alerts.front().startsWith(QStringLiteral("Screenshot fehlgeschlagen|")));
    }

    // A picture that exists already: no window belongs to it, so with the
    // previous window as target there is none and the notice asks to paste in
    // the chat; a chat client as target is pasted into as after a capture.
    // The user's file is only read.
    void existingPictureIsDelivered_data()
    {
        QTest::addColumn<int>("pasteTarget");
        QTest::addColumn<bool>("chatRunning");
        QTest::addColumn<QList<WindowSystem::WindowId>>("activated");
        QTest::addColumn<QString>("notice");
        using Ids = QList<WindowSystem::WindowId>;
        QTest::newRow("previous window") << 0 << false << Ids{} << Delivery::pasteInChatText(true);
        // A running chat client changes nothing while the target is the previous window: the
        // setting decides, not what happens to run.
        QTest::newRow("previous window, chat running") << 0 << true << Ids{} << Delivery::pasteInChatText(true);
        QTest::newRow("Claude running") << 1 << true << Ids{5} << Delivery::pastedText();
        QTest::newRow("Claude not running") << 1 << false << Ids{} << Delivery::pasteInChatText(true);
        QTest::newRow("ChatGPT running") << 2 << true << Ids{5} << Delivery::pastedText();
    }
    void existingPictureIsDelivered()
    {
        QFETCH(int, pasteTarget);
        QFETCH(bool, chatRunning);
        QFETCH(QList<WindowSystem::WindowId>, activated);
        QFETCH(QString, notice);
        QTemporaryDir pictures;
        SettingsStore::shared().setValue(QLatin1String(Prefs::folderKey), pictures.filePath(QStringLiteral("out")));
        Prefs::setPasteTarget(pasteTarget);
        const QString original = writeOriginal(pictures);
        Flow f;
        // Target 0 is the previous window and has no client of its own, so its "chat running" row
        // borrows the class names of target 1.
        if (chatRunning)
            f.windows.windowClasses = Delivery::classNames(pasteTarget == 0 ? 1 : pasteTarget);
        QVERIFY(f.flow.openPicture([&original] { return PictureSource::file(original); }).isDone());
        QVERIFY(f.flow.editor());
        QVERIFY(f.flow.editor()->window()->isVisible());
        QCOMPARE(f.flow.editor()->window()->focusWidget(), f.flow.editor()->canvas());
        // An empty path shows that the flow does not take the user's file for a capture file,
        // which it would delete at the end.
        QVERIFY(f.flow.captureFile().isEmpty());
        QCOMPARE(f.windows.checks, 0);  // the window in front is not asked
        f.flow.editor()->finish();
        QVERIFY(!f.flow.editor());
        // Rows that paste get their notice only after the timed checks, hence the waiting
        // comparison. The list of activated windows is complete by then.
        QTRY_COMPARE(f.notices, QStringList{notice});
        QCOMPARE(f.windows.activated, activated);
        QCOMPARE(readAll(original), png());
        // Exactly one file in the save folder: the edited picture is written there and not over
        // the original.
        QCOMPARE(QDir(pictures.filePath(QStringLiteral("out"))).entryList(QDir::Files).size(), 1);
    }

    // Unlike a cancelled capture, this activates no window, since none was recorded when the
    // picture was opened. The folder listing shows that nothing was written beside the original
    // either.
    void cancelledPictureLeavesEverything()
    {
        QTemporaryDir pictures;
        const QString original = writeOriginal(pictures);
        Flow f;
        QVERIFY(f.flow.openPicture([&original] { return PictureSource::file(original); }).isDone());
        f.flow.editor()->cancel();
        QVERIFY(!f.flow.editor());
        QVERIFY(f.windows.activated.isEmpty());
        QVERIFY(f.notices.isEmpty());
        QCOMPARE(readAll(original), png());
        QCOMPARE(QDir(pictures.path()).entryList(QDir::Files), QStringList{QStringLiteral("bild.png")});
    }

    // While an editor is open or a capture runs, a picture is not even read:
    // the open editor comes forward with its marks, and the asker is told.
    void busyFlowReadsNoPicture_data()
    {
        // Both the choice of the case and the expected isCapturing() at the end, since the refused
        // request must not change the state.
        QTest::addColumn<bool>("capturing");
        QTest::newRow("editor open") << false;
        QTest::newRow("capture running") << true;
    }
    void busyFlowReadsNoPicture()
    {
        QFETCH(bool, capturing);
        Flow f;
        f.flow.startCapture();
        // Stays null while a capture runs, so the one comparison with flow.editor() below holds
        // for both rows: no editor appears, or the same one stays.
        EditorController *editor = nullptr;
        if (!capturing) {
            QVERIFY(f.capture.writeAndCapture(png()));
            editor = f.flow.editor();
            editor->window()->hide();
        }
        // Counts calls of the loader. Its own failure would also make openPicture() fail, so only
        // the zero here proves that the flow refused before reading.
        int loads = 0;
        const Status opened = f.flow.openPicture([&loads] {
            ++loads;
            return Outcome<LoadedImage>::failed(QStringLiteral("gelesen"));
        });
        QVERIFY(opened.isFailed());
        QVERIFY(!opened.reason().isEmpty());
        QCOMPARE(loads, 0);
        QCOMPARE(f.flow.editor(), editor);
        if (editor)
            QVERIFY(editor->window()->isVisible());
        QCOMPARE(f.flow.isCapturing(), capturing);
    }

    // An unreadable picture opens nothing and says so in the fixed words.
    void unreadablePictureOpensNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << QByteArray("kein Bild");
        QTest::newRow("empty") << QByteArray();
        // Signature and header chunk of a PNG take 8 + 25 = 33 bytes, so 60 bytes still state the
        // picture's size but lack the complete pixel data. A readable header must not be enough to
        // open an editor.
        QTest::newRow("truncated PNG") << png().left(60);
    }
    void unreadablePictureOpensNothing()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        Flow f;
        const Status opened = f.flow.openPicture([&path] { return PictureSource::file(path); });
        QVERIFY(opened.isFailed());
        QCOMPARE(opened.reason(), QStringLiteral("Bild nicht lesbar"));
        QVERIFY(!f.flow.editor());
        QVERIFY(QFileInfo::exists(path));
        f.flow.startCapture();  // the flow is free for the next picture
        QCOMPARE(f.capture.starts.size(), 1);
    }

    void missingAccessAsksAndStartsNothing()
    {
        Flow f;
        // Has to be set before startCapture(), which asks for the access first and then calls
        // onAccessMissing instead of creating a capture.
        f.capture.granted = ScreenCapture::Access::missing;
        f.flow.startCapture();
        QCOMPARE(f.accessAsked, 1);
        QVERIFY(f.capture.starts.isEmpty());
        QCOMPARE(f.windows.checks, 0);  // the window in front is not even asked
    }
};

// The editor is made of widgets and the delivery waits on timers, so the tests need the
// application object that this macro creates.
QTEST_MAIN(TestCaptureFlow)
#include "tst_captureflow.moc"
