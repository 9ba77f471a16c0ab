// The editor window on a real X server with a window manager, driven from the
// outside with xdotool and wmctrl as a user's input and window manager would.

#include "editor/CanvasView.h"
#include "tests/support/EditorFixture.h"
#include "editor/LabelField.h"
#include "core/Renderer.h"
#include "tests/support/DesktopTestMain.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// xdotool runs while this process keeps handling events, as a user's input would arrive.
void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    while (process.state() != QProcess::NotRunning)
        QTest::qWait(10);
    QTest::qWait(50);
}

QString windowId(QWidget *window)
{
    return QString::number(window->winId());
}

} // namespace

class TestEditorX11 : public QObject
{
    Q_OBJECT

private slots:
    // Floating above normal windows, fixed in size, closable only.
    void windowKindAsTheWindowManagerSeesIt()
    {
        EditorFixture fixture;
        QVERIFY(fixture.openShown());
        QTest::qWait(200);
        const QString properties = run(QStringLiteral("xprop"),
                                       {QStringLiteral("-id"), windowId(fixture.editor->window()),
                                        QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_ALLOWED_ACTIONS"),
                                        QStringLiteral("WM_NAME"), QStringLiteral("_MOTIF_WM_HINTS"), QStringLiteral("WM_NORMAL_HINTS")});
        QVERIFY2(properties.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(properties));
        QVERIFY2(properties.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(properties));
        for (const char *action : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ"})
            QVERIFY2(!properties.contains(QLatin1String(action)), qPrintable(properties));
        QVERIFY(properties.contains(QStringLiteral("\"Pelkan\"")));
        // The title bar gets neither a minimise (0x20) nor a maximise (0x40) button.
        const QRegularExpression motif(QStringLiteral("_MOTIF_WM_HINTS\\S* = (\\w+), (\\w+), (\\w+)"));
        const QRegularExpressionMatch hints = motif.match(properties);
        QVERIFY2(hints.hasMatch(), qPrintable(properties));
        QCOMPARE(hints.captured(3).toUInt(nullptr, 16) & 0x60u, 0u);
    }

    // A stroke dragged with the real pointer, a label typed on the keyboard,
    // Return to close the label and Return to finish.
    void markUpAndFinishWithRealInput()
    {
        EditorFixture fixture;
        QVERIFY(fixture.openShown());
        CanvasView *canvas = fixture.editor->canvas();
        const QPoint from = canvas->mapToGlobal(QPoint(60, 80));
        const QPoint to = canvas->mapToGlobal(QPoint(300, 90));
        auto xy = [](QPoint p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
        xdotool(QStringList{QStringLiteral("mousemove")} + xy(from));
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int step = 1; step <= 6; ++step)
            xdotool(QStringList{QStringLiteral("mousemove")} + xy(from + (to - from) * step / 6));
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        QTRY_COMPARE(canvas->marks().size(), 1);
        QVERIFY(canvas->marks().first().points.size() > 2);
        QTRY_VERIFY(canvas->field() && canvas->field()->hasFocus());

        xdotool({QStringLiteral("type"), QStringLiteral("Knopf weg")});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_VERIFY(!canvas->field());
        QCOMPARE(canvas->marks().first().text, QStringLiteral("Knopf weg"));
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_COMPARE(fixture.calls().size(), 1);
        QVERIFY(fixture.calls().first().isDone());
        QImage picture;
        QVERIFY(picture.loadFromData(fixture.calls().first().value(), "png"));
        QCOMPARE(picture.height(), 300 + 26);  // the delete ink's legend strip
    }

    // The window manager's close button hands the picture on, like finishing.
    void closeButtonFinishes()
    {
        EditorFixture fixture;
        QVERIFY(fixture.openShown());
        fixture.editor->canvas()->appendMark(
            Mark{Tool::rect, Ink::blue, {{20, 20}, {120, 90}}, QStringLiteral("x"), 0, std::nullopt});
        QTest::qWait(200);
        run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), windowId(fixture.editor->window())});
        QTRY_COMPARE(fixture.calls().size(), 1);
        QVERIFY(fixture.calls().first().isDone());
        QVERIFY(!fixture.editor->window()->isVisible());
    }
};

PELKAN_DESKTOP_TEST_MAIN(TestEditorX11)

#include "tst_editor_x11.moc"
