// What the canvas shows from its kept layers must equal, pixel for pixel,
// what it draws from scratch: after every kind of change, and after the
// partial redraws of a stroke in progress.

#include "tests/support/CanvasFixture.h"
#include "core/Prefs.h"
#include "core/Renderer.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

namespace {

// The canvas alone, as painted by its own paint event (no label field).
QImage ownPixels(CanvasView &canvas)
{
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    canvas.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

QImage fromScratch(CanvasView &canvas)
{
    canvas.setLayersEnabled(false);
    QImage image = ownPixels(canvas);
    canvas.setLayersEnabled(true);
    return image;
}

// What the window really shows: its backing store, after the pending
// (possibly partial) redraws.
QImage onScreen(QWidget &window)
{
    QCoreApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column)
            count += p[column] != q[column];
    }
    return count;
}

void addScene(CanvasView &canvas)
{
    canvas.appendMark({Tool::pen, Ink::red, {{100, 100}, {160, 180}, {240, 120}, {300, 200}}, "weg", 0, {}});
    canvas.appendMark({Tool::rect, Ink::blue, {{350, 300}, {600, 450}}, "größer\nbitte", 0, {}});
    canvas.appendMark({Tool::arrow, Ink::red, {{700, 100}, {560, 220}}, "das", 0, {}});
    canvas.appendMark({Tool::pen, Ink::erase, {{50, 500}, {300, 520}}, {}, 24, QColor(244, 243, 238)});
    canvas.appendMark({Tool::pen, Ink::blue, {{420, 80}, {440, 82}, {470, 60}}, {}, 5, {}});
}

void dragStroke(CanvasView &canvas, Qt::MouseButton button, QList<QPoint> path)
{
    QTest::mousePress(&canvas, button, {}, path.first());
    for (qsizetype i = 1; i < path.size(); ++i) {
        QTest::mouseMove(&canvas, path[i]);
        QCoreApplication::processEvents();
    }
}

// Opens the label of the mark with the given index by a click on it.
bool openLabel(CanvasView &canvas, int index)
{
    const QRectF box = Renderer::labelBox(canvas.marks()[index], canvas.unit(), canvas.imageSize());
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, widgetPosOfImage(canvas, box.center()));
    return canvas.field() != nullptr;
}

} // namespace

// Something done to a canvas that has the scene on it.
using Change = std::function<void(CanvasView &)>;
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Ink)

class TestCanvasLayers : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_settings.renew()); }

    void changesShowAsFromScratch_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("showsOnScreen");
        QTest::newRow("nothing") << Change([](CanvasView &) {}) << false;
        QTest::newRow("a new mark") << Change([](CanvasView &canvas) {
            canvas.appendMark({Tool::rect, Ink::red, {{20, 20}, {90, 90}}, "neu", 0, {}});
        }) << true;
        QTest::newRow("a mark in progress under the labels") << Change([](CanvasView &canvas) {
            canvas.setInk(Ink::blue);
            const QPoint label = widgetPosOfImage(canvas, QPointF(110, 80));
            dragStroke(canvas, Qt::LeftButton, {label - QPoint(60, 0), label, label + QPoint(60, 5)});
        }) << true;
        QTest::newRow("a label's text") << Change([](CanvasView &canvas) {
            QVERIFY(openLabel(canvas, 1));
            canvas.field()->setPlainText(QStringLiteral("kleiner"));
            canvas.endText();
        }) << true;
        QTest::newRow("a label open for editing")
            << Change([](CanvasView &canvas) { QVERIFY(openLabel(canvas, 0)); }) << true;
        QTest::newRow("a red mark turned blue by typing") << Change([](CanvasView &canvas) {
            QVERIFY(openLabel(canvas, 0));
            QTest::keyClick(canvas.field(), Qt::Key_X);
            QCOMPARE(canvas.marks().first().ink, Ink::blue);
        }) << true;
        QTest::newRow("undo") << Change([](CanvasView &canvas) { canvas.undo(); }) << true;
        QTest::newRow("line width set elsewhere") << Change([](CanvasView &) { Prefs::setLineWidth(9); }) << true;
        QTest::newRow("delete colour set elsewhere") << Change([](CanvasView &) { Prefs::setDeleteColor(3); })
                                                     << true;
        QTest::newRow("change colour set elsewhere") << Change([](CanvasView &) { Prefs::setChangeColor(4); })
                                                     << true;
        QTest::newRow("zoom 2") << Change([](CanvasView &canvas) { setZoom(canvas, 2); }) << true;
        QTest::newRow("zoom 1.5") << Change([](CanvasView &canvas) { setZoom(canvas, 1.5); }) << true;
    }
    void changesShowAsFromScratch()
    {
        QFETCH(Change, change);
        QFETCH(bool, showsOnScreen);
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        addScene(*canvas);
        const QImage before = ownPixels(*canvas);  // fills the layers
        QCOMPARE(differingPixels(before, fromScratch(*canvas)), 0);

        change(*canvas);
        if (QTest::currentTestFailed())
            return;
        const QImage after = ownPixels(*canvas);
        QCOMPARE(differingPixels(after, fromScratch(*canvas)), 0);
        QCOMPARE(differingPixels(after, before) != 0, showsOnScreen);
    }

    void partialRedrawsOfAStrokeShowAsFromScratch_data()
    {
        QTest::addColumn<Ink>("ink");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<double>("lineWidth");
        QTest::newRow("pen zigzag") << Ink::red << Qt::LeftButton << 3.0;
        QTest::newRow("thick pen zigzag") << Ink::blue << Qt::LeftButton << 12.0;
        QTest::newRow("eraser") << Ink::erase << Qt::LeftButton << 3.0;
        QTest::newRow("field") << Ink::blue << Qt::RightButton << 3.0;
    }
    void partialRedrawsOfAStrokeShowAsFromScratch()
    {
        QFETCH(Ink, ink);
        QFETCH(Qt::MouseButton, button);
        QFETCH(double, lineWidth);
        Prefs::setLineWidth(lineWidth);
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        addScene(*canvas);
        canvas->setInk(ink);
        const QImage beforeStroke = onScreen(*canvas);

        // Sharp turns, a crossing and a pass under a label.
        QList<QPoint> path;
        for (int i = 0; i < 40; ++i)
            path.append(QPoint(40 + i * 8, i % 2 ? 40 : 140));
        path.append({QPoint(200, 20), QPoint(60, 260), QPoint(380, 250), QPoint(50, 240)});
        dragStroke(*canvas, button, path);
        QVERIFY(canvas->current());

        const QImage partial = onScreen(*canvas);
        QVERIFY(differingPixels(partial, beforeStroke) > 500);
        canvas->setLayersEnabled(false);
        const QImage whole = onScreen(*canvas);
        canvas->setLayersEnabled(true);
        QCOMPARE(differingPixels(partial, whole), 0);
    }

    void zoomedInAScrollArea()
    {
        QScrollArea area;
        auto *canvas = new CanvasView(quarteredImage(QSize(800, 600)), QSizeF(400, 300));
        area.setWidget(canvas);
        area.resize(300, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        addScene(*canvas);
        setZoom(*canvas, 3);
        area.horizontalScrollBar()->setValue(500);
        area.verticalScrollBar()->setValue(300);
        const QImage before = onScreen(area);
        area.verticalScrollBar()->setValue(420);  // a scroll exposes a strip outside the kept area
        const QImage layered = onScreen(area);
        QVERIFY(differingPixels(layered, before) > 0);
        canvas->setLayersEnabled(false);
        QCOMPARE(differingPixels(layered, onScreen(area)), 0);
    }

private:
    FreshSettings m_settings;
};

QTEST_MAIN(TestCanvasLayers)
#include "tst_canvaslayers.moc"
