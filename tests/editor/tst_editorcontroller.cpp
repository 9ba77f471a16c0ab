// The editor window: how it opens, and that it hands the picture on exactly once.

#include "editor/CanvasView.h"
#include "editor/EditorController.h"
#include "tests/support/EditorFixture.h"
#include "editor/FlatButton.h"
#include "editor/LabelField.h"
#include "core/Export.h"
#include "core/Palette.h"
#include "core/Renderer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

// Opens editors, ends them by button, key, window close or direct call, and checks what the
// owner's callback receives. An EditorFixture usually keeps the editor and collects the outcomes;
// the tests whose owner deletes the editor hold it in a unique_ptr of their own. An editor ends
// once, with a finished picture or a cancel, and later calls then stay silent. A failed export is
// reported too but does not end the editor, so the owner can hear of several failures before the
// end.
class TestEditorController : public QObject
{
    Q_OBJECT

private slots:
    void unreadableFileGivesNoEditor_data();
    void unreadableFileGivesNoEditor();
    void windowIsSizedForThePicture_data();
    void windowIsSizedForThePicture();
    void windowIsAFixedDarkWindowOnTop();
    void finishHandsThePictureOnOnce_data();
    void finishHandsThePictureOnOnce();
    void escapeOnEmptyCanvasCancels();
    void escapeWithMarksKeepsTheEditorOpen();
    void cancelAfterFinishDoesNothing();
    void failedExportKeepsTheEditorOpen_data();
    void failedExportKeepsTheEditorOpen();
    void ownerMayDeleteTheEditorOnAFailedExport_data();
    void ownerMayDeleteTheEditorOnAFailedExport();
    void openLabelTextIsInTheExport();
    void ownerMayDeleteTheEditorInTheCallback_data();
    void ownerMayDeleteTheEditorInTheCallback();
    void canvasCallbacksOutliveTheEditorHarmlessly();
};

void TestEditorController::unreadableFileGivesNoEditor_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not an image") << QByteArray("just some text, no picture");
    // The literal contains zero bytes, at which a plain string would end, hence the explicit
    // length: 8 bytes of signature, 4 of chunk length and the 4 letters IHDR make 16. The file
    // starts like a PNG but has no picture in it.
    QTest::newRow("truncated PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
}

void TestEditorController::unreadableFileGivesNoEditor()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.png"));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    int calls = 0;
    // The failure shows only in the null return value; the owner's callback is not used for it.
    QVERIFY(EditorController::open(path, [&calls](const Outcome<QByteArray> &) { ++calls; }) == nullptr);
    // Gives a callback queued by open() the chance to run, so that the count of 0 covers late
    // calls too.
    QTest::qWait(10);
    QCOMPARE(calls, 0);
}

void TestEditorController::windowIsSizedForThePicture_data()
{
    QTest::addColumn<QSize>("points");
    QTest::addColumn<int>("pixelsPerPoint");

    QTest::newRow("small capture") << QSize(400, 300) << 1;
    QTest::newRow("two pixels per point") << QSize(400, 300) << 2;
    QTest::newRow("larger than the screen") << QSize(3000, 2000) << 1;
}

void TestEditorController::windowIsSizedForThePicture()
{
    QFETCH(QSize, points);
    QFETCH(int, pixelsPerPoint);

    EditorFixture f;
    QVERIFY(f.openShown(points, pixelsPerPoint));
    // The expected geometry depends on the screen, so the test picks the one under the mouse
    // pointer, or the primary screen when the pointer is on none.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const EditorGeometry expected = EditorGeometry::forImage(QSizeF(points), screen->availableGeometry());

    // legendUnit() follows the picture alone, while unit() below depends on the size of the
    // canvas. For the 3000 point picture legendUnit() stays 1, and unit() is 3000 divided by the
    // canvas width.
    QCOMPARE(f.editor->legendUnit(), double(pixelsPerPoint));
    QCOMPARE(f.editor->window()->size(), expected.content);
    QCOMPARE(f.editor->canvas()->size(), expected.canvas);
    // Picture pixels per canvas point: 400 points at 2 pixels each are 800 pixels, which on a
    // canvas 400 wide would give 2.
    QCOMPARE(f.editor->canvas()->unit(), double(points.width() * pixelsPerPoint) / expected.canvas.width());
    QCOMPARE(f.find<QScrollArea>("canvasScroll")->geometry(), expected.scrollArea);
    QCOMPARE(f.find<QWidget>("toolbar")->geometry(), expected.toolbar);
    QVERIFY(f.editor->window()->width() >= 1100);
    QCOMPARE(f.editor->window()->pos(), expected.windowOrigin);
}

void TestEditorController::windowIsAFixedDarkWindowOnTop()
{
    EditorFixture f;
    QVERIFY(f.open());
    QWidget *window = f.editor->window();
    QCOMPARE(window->windowTitle(), QStringLiteral("Pelkan"));
    QCOMPARE(window->palette().color(QPalette::Window), Palette::night2());
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes keep the user from resizing the window.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    // With this attribute Qt would delete the window on close by itself, but the finishing tests
    // still use the window after it has closed.
    QVERIFY(!window->testAttribute(Qt::WA_DeleteOnClose));
}

// Every way of finishing exports the picture and hands it on once, after
// the window is gone; finishing again does not call the owner again.
void TestEditorController::finishHandsThePictureOnOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("finish button") << "button";
    QTest::newRow("Return on the canvas") << "return";
    QTest::newRow("Enter on the keypad") << "enter";
    QTest::newRow("window's close button") << "close";
    QTest::newRow("finish()") << "call";
}

void TestEditorController::finishHandsThePictureOnOnce()
{
    QFETCH(QString, how);
    EditorFixture f;
    QVERIFY(f.openShown());
    CanvasView *canvas = f.editor->canvas();
    canvas->appendMark(Mark{Tool::rect, Ink::blue, {QPointF(20, 20), QPointF(120, 90)}, QStringLiteral("Größer"), 0, {}});
    // Exported beforehand from the same picture, marks and units, so that the outcome can be
    // compared byte for byte.
    const Outcome<QByteArray> expected =
        Renderer::exportPng(canvas->image(), canvas->marks(), canvas->unit(), f.editor->legendUnit());
    QVERIFY(expected.isDone());

    QWidget *window = f.editor->window();
    const auto finishOnce = [&] {
        if (how == "button")
            QTest::mouseClick(f.find<FlatButton>("finish"), Qt::LeftButton);
        else if (how == "return")
            QTest::keyClick(canvas, Qt::Key_Return);
        else if (how == "enter")
            QTest::keyClick(canvas, Qt::Key_Enter, Qt::KeypadModifier);
        else if (how == "close")
            window->close();
        else
            f.editor->finish();
    };
    finishOnce();

    QCOMPARE(f.calls().size(), 1);
    QVERIFY(f.calls().first().isDone());
    QCOMPARE(f.calls().first().value(), expected.value());
    // One entry for each call, taken during the callback: the window was already hidden when the
    // owner got the picture.
    QCOMPARE(f.windowVisibleAtCall(), QList<bool>{false});
    QVERIFY(!window->isVisible());
    QVERIFY(!f.editor->isOpen());

    f.editor->finish();
    f.editor->cancel();
    window->close();
    QCOMPARE(f.calls().size(), 1);
}

void TestEditorController::escapeOnEmptyCanvasCancels()
{
    EditorFixture f;
    QVERIFY(f.openShown());
    QTest::keyClick(f.editor->canvas(), Qt::Key_Escape);
    QCOMPARE(f.calls().size(), 1);
    QVERIFY(f.calls().first().isCancelled());
    QVERIFY(!f.editor->window()->isVisible());
    // The window's close button after a cancel does not deliver after all.
    f.editor->window()->close();
    f.editor->finish();
    QCOMPARE(f.calls().size(), 1);
}

void TestEditorController::escapeWithMarksKeepsTheEditorOpen()
{
    EditorFixture f;
    QVERIFY(f.openShown());
    f.editor->canvas()->appendMark(Mark{Tool::pen, Ink::red, {QPointF(5, 5), QPointF(50, 50)}, {}, 0, {}});
    QTest::keyClick(f.editor->canvas(), Qt::Key_Escape);
    QVERIFY(f.calls().isEmpty());
    QVERIFY(f.editor->window()->isVisible());
}

// The cancel comes first here and the finish second; the earlier one wins, so the only outcome is
// the cancel. The opposite order is part of finishHandsThePictureOnOnce().
void TestEditorController::cancelAfterFinishDoesNothing()
{
    EditorFixture f;
    QVERIFY(f.open());
    f.editor->cancel();
    f.editor->finish();
    QCOMPARE(f.calls().size(), 1);
    QVERIFY(f.calls().first().isCancelled());
}

void TestEditorController::failedExportKeepsTheEditorOpen_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("finish button") << "button";
    QTest::newRow("Return on the canvas") << "return";
    QTest::newRow("window's close button") << "close";
    QTest::newRow("finish()") << "call";
}

// A picture whose legend the export refuses (a resolution no file states,
// given in memory): every way of finishing keeps the window and the marks,
// tells the owner why, and shows the alert; the user may still cancel.
void TestEditorController::failedExportKeepsTheEditorOpen()
{
    QFETCH(QString, how);
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    EditorFixture f;
    // The picture itself is an ordinary one; only the huge second value makes the export refuse,
    // with a reason that contains "zu gross".
    QVERIFY(f.open(LoadedImage{image, 1e6}));
    QWidget *window = f.editor->window();
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    CanvasView *canvas = f.editor->canvas();
    canvas->appendMark(Mark{Tool::pen, Ink::red, {QPointF(5, 5), QPointF(50, 50)}, QStringLiteral("weg"), 0, {}});

    // close() returns false when the window refuses its close event, which is how the window
    // survives a failed export.
    const auto finishOnce = [&] {
        if (how == "button")
            QTest::mouseClick(f.find<FlatButton>("finish"), Qt::LeftButton);
        else if (how == "return")
            QTest::keyClick(canvas, Qt::Key_Return);
        else if (how == "close")
            QVERIFY(!window->close());
        else
            f.editor->finish();
    };
    // Takes the number of outcomes so far, since failures add up: 1, 2, 3, and then 4 with the
    // final cancel. A failed check leaves only this lambda, so the test asks currentTestFailed()
    // after each use.
    const auto checkFailedAndShown = [&](int calls) {
        QCOMPARE(f.calls().size(), calls);
        const Outcome<QByteArray> &outcome = f.calls().last();
        QVERIFY(outcome.isFailed());
        QVERIFY2(outcome.reason().contains(QStringLiteral("zu gross")), qPrintable(outcome.reason()));
        QVERIFY(f.editor->isOpen());
        QVERIFY(window->isVisible());
        QCOMPARE(canvas->marks().size(), 1);
        // The alert is still open after finishing has returned, so it cannot be run with exec(),
        // which would block until the user had answered.
        auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(alert);
        QCOMPARE(alert->parentWidget(), window);
        QCOMPARE(alert->text(), QStringLiteral("Export fehlgeschlagen"));
        QCOMPARE(alert->informativeText(), outcome.reason());
        // Polled because a dismissed message box may be deleted only when the event loop runs; a
        // second one left beside the first would fail here.
        QTRY_COMPARE(window->findChildren<QMessageBox *>().size(), 1);
    };

    finishOnce();
    checkFailedAndShown(1);
    if (QTest::currentTestFailed())
        return;
    // Finishing again while the alert is up tells the owner again, in the same alert.
    f.editor->finish();
    checkFailedAndShown(2);
    if (QTest::currentTestFailed())
        return;
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(window->isVisible());

    finishOnce();
    checkFailedAndShown(3);
    if (QTest::currentTestFailed())
        return;
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return);
    QTRY_VERIFY(!QApplication::activeModalWidget());

    // Three failures have not used up the ending: the editor can still be cancelled, and only now
    // hides its window.
    f.editor->cancel();
    QCOMPARE(f.calls().size(), 4);
    QVERIFY(f.calls().last().isCancelled());
    QVERIFY(!window->isVisible());
}

void TestEditorController::ownerMayDeleteTheEditorOnAFailedExport_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Return") << "return";
    QTest::newRow("close button") << "close";
}

// An owner that gives up on the picture when its export fails may drop the
// editor inside the callback, while the key press or close is still being
// delivered.
void TestEditorController::ownerMayDeleteTheEditorOnAFailedExport()
{
    QFETCH(QString, how);
    FreshSettings settings;
    QVERIFY(settings.renew());
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::unique_ptr<EditorController> editor;
    QList<bool> failed;
    // The lambda refers to the very pointer that open() fills. That works because the callback
    // runs only later, on finishing, when the assignment is done.
    editor = EditorController::open(LoadedImage{image, 1e6}, [&](const Outcome<QByteArray> &outcome) {
        failed.append(outcome.isFailed());
        // Destroys the controller while its own call to the owner is still on the stack, so it
        // must not touch its members afterwards. This is the last statement because the lambda may
        // be destroyed along with the editor.
        editor.reset();
    });
    QVERIFY(editor);
    // A QPointer turns null when its widget is deleted, so the deletion can be checked without a
    // dangling pointer.
    QPointer<QWidget> window = editor->window();
    QPointer<CanvasView> canvas = editor->canvas();
    canvas->appendMark(Mark{Tool::pen, Ink::red, {QPointF(5, 5), QPointF(50, 50)}, {}, 0, {}});
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));

    if (how == "return")
        QTest::keyClick(canvas, Qt::Key_Return);
    else
        window->close();
    QCOMPARE(failed, QList<bool>{true});
    QVERIFY(!editor);
    // The window goes only when the event loop runs, hence the retry; the canvas is deleted with
    // it, as the check right after shows.
    QTRY_VERIFY(!window);
    QVERIFY(!canvas);
}

// No key closes the field before finish(), so finishing itself has to move the typed text into the
// mark before it exports.
void TestEditorController::openLabelTextIsInTheExport()
{
    EditorFixture f;
    QVERIFY(f.openShown());
    CanvasView *canvas = f.editor->canvas();
    canvas->placeArrow(QPointF(100, 150));
    QVERIFY(canvas->field());
    QTRY_VERIFY(canvas->field()->hasFocus());
    QTest::keyClicks(canvas->field(), QStringLiteral("Hier tippen"));

    f.editor->finish();

    QCOMPARE(f.calls().size(), 1);
    QCOMPARE(canvas->marks().size(), 1);
    QCOMPARE(canvas->marks().first().text, QStringLiteral("Hier tippen"));
    QVERIFY(f.calls().first().isDone());
    // A second export without the text must differ; otherwise equal bytes would not prove that the
    // label was drawn.
    QList<Mark> withoutLabel = canvas->marks();
    withoutLabel.first().text.clear();
    const auto expected = Renderer::exportPng(canvas->image(), canvas->marks(), canvas->unit(), 1);
    const auto unlabelled = Renderer::exportPng(canvas->image(), withoutLabel, canvas->unit(), 1);
    QCOMPARE(f.calls().first().value(), expected.value());
    QVERIFY(f.calls().first().value() != unlabelled.value());
}

void TestEditorController::ownerMayDeleteTheEditorInTheCallback_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Return") << "return";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("finish button") << "button";
    QTest::newRow("close button") << "close";
}

// The owner forgets the editor inside the callback, while the key press,
// click or close that finished it is still being delivered to its widgets.
void TestEditorController::ownerMayDeleteTheEditorInTheCallback()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    FreshSettings settings;
    QVERIFY(settings.renew());
    std::unique_ptr<EditorController> editor;
    int calls = 0;
    editor = EditorController::open(writePicture(dir, QSize(400, 300)), [&](const Outcome<QByteArray> &) {
        ++calls;
        editor.reset();
    });
    QVERIFY(editor);
    QPointer<QWidget> window = editor->window();
    QPointer<CanvasView> canvas = editor->canvas();
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));

    // No mark was added, so Escape cancels here instead of keeping the editor open.
    if (how == "return")
        QTest::keyClick(canvas, Qt::Key_Return);
    else if (how == "escape")
        QTest::keyClick(canvas, Qt::Key_Escape);
    else if (how == "button")
        QTest::mouseClick(window->findChild<FlatButton *>(QStringLiteral("finish")), Qt::LeftButton);
    else
        window->close();
    QCOMPARE(calls, 1);
    QVERIFY(!editor);
    // Deleting the window at once would free it under the close event that
    // Qt is still delivering to it; it goes with the next turn of the event loop.
    QVERIFY(window);
    QVERIFY(!window->isVisible());
    QTRY_VERIFY(!window);
    QVERIFY(!canvas);
}

void TestEditorController::canvasCallbacksOutliveTheEditorHarmlessly()
{
    EditorFixture f;
    QVERIFY(f.open());
    QPointer<CanvasView> canvas = f.editor->canvas();
    // Copies of the canvas's callbacks. The window can outlive the controller until the event loop
    // runs, so its canvas could still call them when the controller is gone.
    const auto onFinish = canvas->onFinish;
    const auto onCancel = canvas->onCancel;
    const auto onInkChange = canvas->onInkChange;
    const auto onZoomKey = canvas->onZoomKey;
    const auto onEraseColor = canvas->onEraseColor;
    const auto onToolChange = canvas->onToolChange;
    // Dropping an editor that was never finished tells the owner nothing either, as the empty list
    // at the end shows.
    f.editor.reset();

    // Each callback has to notice by itself that the controller no longer exists and then do
    // nothing.
    onFinish();
    onCancel();
    onInkChange();
    onZoomKey(QStringLiteral("+"));
    onEraseColor(Qt::red);
    onToolChange();
    QVERIFY(f.calls().isEmpty());
}

QTEST_MAIN(TestEditorController)
#include "tst_editorcontroller.moc"
