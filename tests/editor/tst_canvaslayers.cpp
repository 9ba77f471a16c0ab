// What the canvas shows from its kept layers must equal, pixel for pixel,
// what it draws from scratch: after every kind of change, frame by frame as
// the user's screen paints them, at natural size and zoomed in, after the
// partial redraws of a stroke in progress, and after scrolling. The same
// program runs a second time at a device pixel ratio of 2.

#include "tests/support/CanvasFixture.h"
#include "core/Prefs.h"
#include "core/Renderer.h"

#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

namespace {

// The canvas alone, as painted by its own paint event (no label field).
QImage ownPixels(CanvasView &canvas)
{
    const qreal ratio = canvas.devicePixelRatioF();
    QImage image((QSizeF(canvas.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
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

// A picture in which every pixel differs from its neighbours, so that any
// difference in how it is scaled shows.
QImage noisyImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(size.width());
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = 0xff000000 | random.bounded(0x1000000u);
    }
    return image;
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
using Steps = QList<Change>;
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Ink)

class TestCanvasLayers : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_settings.renew()); }

    // Each step is followed by a frame from the layers, as the screen would
    // paint one between two of the user's actions.
    void changesShowAsFromScratch_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<bool>("showsOnScreen");
        const Change openRed = [](CanvasView &canvas) { QVERIFY(openLabel(canvas, 0)); };
        const Change openBlue = [](CanvasView &canvas) { QVERIFY(openLabel(canvas, 1)); };
        const Change close = [](CanvasView &canvas) { canvas.endText(); };
        const Change typeX = [](CanvasView &canvas) {
            QTest::keyClick(canvas.field(), Qt::Key_X);
            QCOMPARE(canvas.marks().first().ink, Ink::blue);
        };
        const Change newMark = [](CanvasView &canvas) {
            canvas.appendMark({Tool::rect, Ink::red, {{20, 20}, {90, 90}}, "neu", 0, {}});
        };
        const Change longLabelledMark = [](CanvasView &canvas) {
            canvas.appendMark({Tool::rect, Ink::red, {{20, 20}, {90, 90}}, "neu und viel länger", 0, {}});
        };
        // In the same place, with a label inside the undone one's box.
        const Change shorterMark = [](CanvasView &canvas) {
            canvas.appendMark({Tool::rect, Ink::red, {{20, 20}, {90, 90}}, "x", 0, {}});
        };
        const Change undo = [](CanvasView &canvas) { canvas.undo(); };
        const Change stroke = [](CanvasView &canvas) {
            canvas.setInk(Ink::blue);
            const QPoint label = widgetPosOfImage(canvas, QPointF(110, 80));
            dragStroke(canvas, Qt::LeftButton, {label - QPoint(60, 0), label, label + QPoint(60, 5)});
        };
        const Change release = [](CanvasView &canvas) {
            QTest::mouseRelease(&canvas, Qt::LeftButton, {}, widgetPosOfImage(canvas, QPointF(110, 80)));
            QVERIFY(canvas.field());
        };
        // At 20 % the picture is scaled from a halved copy of itself (twice
        // halved at a device pixel ratio of 1).
        for (double zoom : {0.2, 1.0, 4.0}) {
            auto row = [zoom](const char *name) -> QTestData & {
                return QTest::addRow("at %d %%: %s", int(zoom * 100), name) << zoom;
            };
            row("nothing") << Steps{} << false;
            row("a new mark") << Steps{newMark} << true;
            row("a new mark undone") << Steps{newMark, undo} << false;
            row("a shorter label where an undone one was") << Steps{longLabelledMark, undo, shorterMark} << true;
            row("undo of a mark of the scene") << Steps{undo} << true;
            row("a mark in progress under the labels") << Steps{stroke} << true;
            row("a stroke finished, its label open") << Steps{stroke, release} << true;
            row("a label opened, typed into and closed") << Steps{openBlue, [](CanvasView &canvas) {
                canvas.field()->setPlainText(QStringLiteral("kleiner"));
            }, close} << true;
            row("a label opened and closed unchanged") << Steps{openRed, close} << false;
            row("a label opened, typing turns its red mark blue") << Steps{openRed, typeX} << true;
            row("the blue label closed") << Steps{openRed, typeX, close} << true;
            row("undo while a label is open") << Steps{openBlue, undo} << true;
            row("line width set elsewhere") << Steps{[](CanvasView &) { Prefs::setLineWidth(9); }} << true;
            row("delete colour set elsewhere") << Steps{[](CanvasView &) { Prefs::setDeleteColor(3); }} << true;
            row("change colour set elsewhere") << Steps{[](CanvasView &) { Prefs::setChangeColor(4); }} << true;
            row("zoomed to 200 %") << Steps{[](CanvasView &canvas) { setZoom(canvas, 2); }} << true;
            row("zoomed to 150 %") << Steps{[](CanvasView &canvas) { setZoom(canvas, 1.5); }} << true;
            row("memory given back before an export")
                << Steps{[](CanvasView &canvas) { canvas.releaseMemory(); }, newMark} << true;
        }
    }
    void changesShowAsFromScratch()
    {
        QFETCH(double, zoom);
        QFETCH(Steps, steps);
        QFETCH(bool, showsOnScreen);
        // Odd sides leave a last halved row and column of their own.
        auto canvas = shownCanvas(noisyImage(QSize(801, 601)));
        QVERIFY(canvas);
        setZoom(*canvas, zoom);
        addScene(*canvas);
        const QImage before = ownPixels(*canvas);  // fills the layers
        QCOMPARE(differingPixels(before, fromScratch(*canvas)), 0);

        QImage after = before;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            steps[i](*canvas);
            if (QTest::currentTestFailed())
                return;
            after = ownPixels(*canvas);
            QVERIFY2(differingPixels(after, fromScratch(*canvas)) == 0,
                     qPrintable(QStringLiteral("after step %1: %2 pixels differ")
                                    .arg(i + 1)
                                    .arg(differingPixels(after, fromScratch(*canvas)))));
        }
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

    // Scrolling keeps what stays in view and draws what comes into it; a mark
    // added and undone there afterwards shows as drawn from scratch too.
    void scrollingShowsAsFromScratch_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QList<QPoint>>("positions");
        QTest::newRow("steps down within the kept margin") << 3.0 << QList<QPoint>{{500, 300}, {500, 340}, {500, 380}};
        QTest::newRow("steps down past the kept margin")
            << 3.0 << QList<QPoint>{{500, 300}, {500, 340}, {500, 380}, {500, 420}, {500, 460}, {500, 500}, {500, 540}};
        QTest::newRow("steps up past the kept margin")
            << 3.0 << QList<QPoint>{{500, 540}, {500, 460}, {500, 380}, {500, 300}, {500, 220}, {500, 140}};
        QTest::newRow("steps sideways past the kept margin")
            << 3.0 << QList<QPoint>{{300, 300}, {380, 300}, {460, 300}, {540, 300}, {620, 300}, {540, 300}, {100, 300}};
        QList<QPoint> downAndUp;
        for (int y = 100; y <= 1000; y += 40)
            downAndUp << QPoint(500, y);
        for (int y = 960; y >= 500; y -= 40)
            downAndUp << QPoint(500, y);
        // Back down into what the steps up kept below the view.
        downAndUp << QPoint(500, 620) << QPoint(500, 700);
        QTest::newRow("a long way down, up and down again") << 4.0 << downAndUp;
        QTest::newRow("a jump beyond the kept area") << 3.0 << QList<QPoint>{{0, 0}, {800, 600}};
        QTest::newRow("diagonally at 400 %")
            << 4.0 << QList<QPoint>{{600, 400}, {640, 440}, {680, 480}, {900, 700}, {860, 660}};
    }
    void scrollingShowsAsFromScratch()
    {
        QFETCH(double, zoom);
        QFETCH(QList<QPoint>, positions);
        QScrollArea area;
        auto *canvas = new CanvasView(noisyImage(QSize(800, 600)), QSizeF(400, 300));
        area.setWidget(canvas);
        area.resize(300, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        addScene(*canvas);
        setZoom(*canvas, zoom);
        QImage previous;
        auto showsAsFromScratch = [&] {
            const QImage layered = onScreen(area);
            canvas->setLayersEnabled(false);
            const QImage scratch = onScreen(area);
            canvas->setLayersEnabled(true);
            previous = layered;
            return differingPixels(layered, scratch);
        };
        for (const QPoint &position : positions) {
            const QImage before = previous;
            area.horizontalScrollBar()->setValue(position.x());
            area.verticalScrollBar()->setValue(position.y());
            QCOMPARE(QPoint(area.horizontalScrollBar()->value(), area.verticalScrollBar()->value()), position);
            QCOMPARE(showsAsFromScratch(), 0);
            QVERIFY(before.isNull() || differingPixels(previous, before) > 0);
        }
        const QPointF inView = canvas->imagePoint(canvas->mapFrom(area.viewport(), QPoint(150, 100)));
        canvas->appendMark({Tool::rect, Ink::blue, {inView, inView + QPointF(30, 20)}, "hier", 0, {}});
        QCOMPARE(showsAsFromScratch(), 0);
        canvas->undo();
        QCOMPARE(showsAsFromScratch(), 0);
    }

    // A picture with clear parts (a window's shadow, a cut-out) shows white
    // there, as its export does, whatever was on the screen before: the
    // canvas paints every pixel, from its layers and from scratch alike, at
    // every zoom and after a zoom step over old layers.
    void clearPartsOfThePictureShowWhite_data()
    {
        QTest::addColumn<bool>("layers");
        QTest::newRow("from the layers") << true;
        QTest::newRow("from scratch") << false;
    }
    void clearPartsOfThePictureShowWhite()
    {
        QFETCH(bool, layers);
        QImage picture(QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width() / 2; ++x)
                picture.setPixel(x, y, qPremultiply(qRgba(200, 40, 40, (x + y) % 256)));
        }
        auto canvas = shownCanvas(picture, QSizeF(400, 300));
        QVERIFY(canvas);
        canvas->setLayersEnabled(layers);
        for (double zoom : {1.0, 2.0, 0.4}) {
            setZoom(*canvas, zoom);
            const auto paintedOver = [&](QColor background) {
                QImage image((QSizeF(canvas->size()) * canvas->devicePixelRatioF()).toSize(),
                             QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(canvas->devicePixelRatioF());
                image.fill(background);
                canvas->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
                return image;
            };
            const QImage overBlack = paintedOver(Qt::black);
            QCOMPARE(differingPixels(overBlack, paintedOver(Qt::green)), 0);
            if (layers)
                QCOMPARE(differingPixels(overBlack, fromScratch(*canvas)), 0);
            const QPoint clearPart(overBlack.width() * 3 / 4, overBlack.height() / 2);
            QCOMPARE(overBlack.pixel(clearPart), qRgb(255, 255, 255));
        }
    }

private:
    FreshSettings m_settings;
};

QTEST_MAIN(TestCanvasLayers)
#include "tst_canvaslayers.moc"
