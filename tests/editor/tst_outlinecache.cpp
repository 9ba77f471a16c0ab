// Kept outlines and bounds are those of the mark as it is now: a mark changed
// or replaced at the same place, another style, unit or picture size never
// finds the outlines or boxes of what was there before.

#include "editor/OutlineCache.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <functional>
#include <latch>
#include <thread>

namespace {

Mark stroke(Ink ink, QList<QPointF> points = {{10, 10}, {40, 30}, {80, 10}})
{
    return Mark{Tool::pen, ink, std::move(points), QString(), 0, std::nullopt};
}

RenderStyle style(double lineWidth = 3)
{
    return {lineWidth, QColor(220, 30, 30), QColor(30, 90, 220), true};
}

struct Drawing {
    Mark mark;
    double unit;
    RenderStyle style;
    QSizeF imageSize = QSizeF(400, 300);
};

} // namespace

using Change = std::function<void(Drawing &)>;
Q_DECLARE_METATYPE(Change)

class TestOutlineCache : public QObject
{
    Q_OBJECT

private slots:
    void fillsFollowTheMarkAndStyle_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("nothing") << Change([](Drawing &) {});
        QTest::newRow("another mark in its place")
            << Change([](Drawing &d) { d.mark = stroke(Ink::red, {{5, 5}, {90, 70}}); });
        QTest::newRow("ink turned blue") << Change([](Drawing &d) { d.mark.ink = Ink::blue; });
        QTest::newRow("a field instead of a stroke") << Change([](Drawing &d) { d.mark.tool = Tool::rect; });
        QTest::newRow("wider line in the settings") << Change([](Drawing &d) { d.style = style(6); });
        QTest::newRow("other red in the settings")
            << Change([](Drawing &d) { d.style.deleteColor = QColor(250, 120, 0); });
        QTest::newRow("another unit") << Change([](Drawing &d) { d.unit = 2; });
    }
    void fillsFollowTheMarkAndStyle()
    {
        QFETCH(Change, change);
        OutlineCache cache;
        Drawing drawing{stroke(Ink::red), 1, style()};
        cache.prepare(1, drawing.mark, drawing.unit, drawing.style);
        change(drawing);
        cache.prepare(1, drawing.mark, drawing.unit, drawing.style);
        QCOMPARE(cache.fills(1), Renderer::shapeFills(drawing.mark, drawing.unit, drawing.style));
    }

    void boundsFollowTheMarkStyleAndPicture_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("nothing") << Change([](Drawing &) {});
        QTest::newRow("another mark in its place")
            << Change([](Drawing &d) { d.mark = stroke(Ink::red, {{5, 5}, {90, 70}}); });
        QTest::newRow("longer label") << Change([](Drawing &d) { d.mark.text = QStringLiteral("Knopf entfernen, bitte"); });
        QTest::newRow("label removed") << Change([](Drawing &d) { d.mark.text.clear(); });
        QTest::newRow("ink turned blue, which heads the label") << Change([](Drawing &d) { d.mark.ink = Ink::blue; });
        QTest::newRow("wider line in the settings") << Change([](Drawing &d) { d.style = style(6); });
        QTest::newRow("another unit") << Change([](Drawing &d) { d.unit = 2; });
        QTest::newRow("a smaller picture, which moves the label in") << Change([](Drawing &d) { d.imageSize = QSizeF(60, 40); });
    }
    void boundsFollowTheMarkStyleAndPicture()
    {
        QFETCH(Change, change);
        OutlineCache cache;
        Mark labelled = stroke(Ink::red);
        labelled.text = QStringLiteral("Knopf");
        Drawing drawing{labelled, 1, style()};
        cache.bounds(1, drawing.mark, drawing.unit, drawing.style, drawing.imageSize);
        change(drawing);
        const OutlineCache::Bounds &bounds =
            cache.bounds(1, drawing.mark, drawing.unit, drawing.style, drawing.imageSize);
        QCOMPARE(bounds.shape, Renderer::shapeBounds(drawing.mark, drawing.unit, drawing.style));
        if (drawing.mark.text.isEmpty())
            QVERIFY(bounds.label.isNull());
        else
            QCOMPARE(bounds.label, Renderer::labelBox(drawing.mark, drawing.unit, drawing.imageSize));
    }

    void placeFreedByUndoTakesTheNextMark()
    {
        OutlineCache cache;
        cache.prepare(0, stroke(Ink::red), 1, style());
        cache.prepare(1, stroke(Ink::blue), 1, style());
        cache.keepFirst(1);
        const Mark next = stroke(Ink::red, {{0, 0}, {60, 60}});
        cache.prepare(1, next, 1, style());
        QCOMPARE(cache.fills(0), Renderer::shapeFills(stroke(Ink::red), 1, style()));
        QCOMPARE(cache.fills(1), Renderer::shapeFills(next, 1, style()));
    }

    // The canvas's two threads draw the same new outline when a mark spans
    // both their parts. A race inside Qt on a path's first fill freed memory
    // still in use; it shows rarely, as a crash, or as a leak or a use after
    // free in a build with the address sanitizer, so many fresh outlines are
    // drawn by two threads let go at the same moment.
    void freshFillsAreDrawnByTwoThreadsAtOnce()
    {
        QImage first(120, 80, QImage::Format_ARGB32_Premultiplied);
        QImage second(120, 80, QImage::Format_ARGB32_Premultiplied);
        first.fill(Qt::transparent);
        second.fill(Qt::transparent);
        for (int i = 0; i < 3000; ++i) {
            OutlineCache cache;
            cache.prepare(0, stroke(Ink::red, {{10, 10}, {40.0 + i % 50, 30}, {80, 10.0 + i % 30}}), 1, style());
            const QPainterPath path = cache.fills(0).first().path;
            std::latch start(2);
            const auto draw = [&](QImage &image) {
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                start.arrive_and_wait();
                painter.fillPath(path, Qt::red);
            };
            std::thread other([&] { draw(second); });
            draw(first);
            other.join();
        }
        QCOMPARE(first, second);
    }
};

QTEST_MAIN(TestOutlineCache)
#include "tst_outlinecache.moc"
