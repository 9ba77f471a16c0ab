// The editor window on a real X server with a window manager, whose title bar
// and border make the window larger than its content.

#include "editor/CanvasView.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/DesktopTestMain.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

class TestEditorDesktop : public QObject
{
    Q_OBJECT

private slots:
    void windowIsCentredWithItsFrame_data();
    void windowIsCentredWithItsFrame();
};

void TestEditorDesktop::windowIsCentredWithItsFrame_data()
{
    QTest::addColumn<QSize>("points");
    QTest::newRow("small capture") << QSize(400, 300);
    QTest::newRow("larger than the screen") << QSize(3000, 2000);
}

void TestEditorDesktop::windowIsCentredWithItsFrame()
{
    QFETCH(QSize, points);
    EditorFixture f;
    QVERIFY(f.open(points));
    QWidget *window = f.editor->window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The window manager has framed it: the frame is taller than the content.
    QTRY_VERIFY(window->frameGeometry().height() > window->height());

    const QRectF available = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_VERIFY2(std::abs(QRectF(window->frameGeometry()).center().y() - available.center().y()) <= 1,
                 qPrintable(QStringLiteral("frame at %1, height %2")
                                .arg(window->frameGeometry().y()).arg(window->frameGeometry().height())));
    QVERIFY(std::abs(QRectF(window->frameGeometry()).center().x() - available.center().x()) <= 1);
    QCOMPARE(window->size(), f.editor->geometry().content);
}

PELKAN_DESKTOP_TEST_MAIN(TestEditorDesktop)

#include "tst_editordesktop.moc"
