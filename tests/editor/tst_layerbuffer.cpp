// A kept layer's memory: taken again for any layer that fits, grown only for
// a larger one, aligned for huge pages, and a usable image in every case.

#include "editor/LayerBuffer.h"

#include <QPainter>
#include <QTest>

#include <cstdint>

// Checks a buffer that hands out images over memory it keeps between calls. Asking for a layer
// gives a QImage of that size and ratio; the tests compare its address and the buffer's capacity
// with those of an earlier layer to see whether the memory was taken again or replaced. They also
// paint into a layer to show that it works as an ordinary image, and check that releasing brings
// the capacity back to zero.
class TestLayerBuffer : public QObject
{
    Q_OBJECT

private slots:
    void memoryIsReusedUntilALargerLayerComes_data()
    {
        QTest::addColumn<QSize>("first");
        QTest::addColumn<QSize>("second");
        QTest::addColumn<bool>("sameMemory");
        QTest::newRow("same size") << QSize(2000, 1200) << QSize(2000, 1200) << true;
        QTest::newRow("narrower and taller, fewer pixels") << QSize(2000, 1200) << QSize(1500, 1500) << true;
        // At 4 bytes a pixel the layers take 8,000,000 and 8,320,000 bytes. Rounded up to pages of
        // 2 MiB, both need four, 8,388,608 bytes.
        QTest::newRow("a few rows more, same huge page") << QSize(2000, 1000) << QSize(2000, 1040) << true;
        QTest::newRow("twice the pixels") << QSize(2000, 1200) << QSize(2000, 2400) << false;
    }
    void memoryIsReusedUntilALargerLayerComes()
    {
        QFETCH(QSize, first);
        QFETCH(QSize, second);
        QFETCH(bool, sameMemory);
        LayerBuffer buffer;
        // The image is gone after this statement. The address is kept for comparison and must not
        // be read through.
        const uchar *firstBits = buffer.layer(first, 1).constBits();
        const qsizetype firstCapacity = buffer.capacity();
        const QImage layer = buffer.layer(second, 1);
        QCOMPARE(layer.constBits() == firstBits, sameMemory);
        QCOMPARE(buffer.capacity() == firstCapacity, sameMemory);
        QVERIFY(buffer.capacity() >= layer.sizeInBytes());
    }

    void layerIsAnImageOfTheAskedSize_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("ratio 1") << QSize(300, 200) << qreal(1);
        QTest::newRow("ratio 2") << QSize(600, 400) << qreal(2);
        QTest::newRow("one pixel") << QSize(1, 1) << qreal(1);
        // At 14,745,600 bytes this is the one row above two huge pages, so the alignment check
        // below runs for it alone.
        QTest::newRow("a screen's worth") << QSize(2560, 1440) << qreal(1);
    }
    void layerIsAnImageOfTheAskedSize()
    {
        QFETCH(QSize, pixels);
        QFETCH(qreal, ratio);
        LayerBuffer buffer;
        QImage layer = buffer.layer(pixels, ratio);
        QCOMPARE(layer.size(), pixels);
        QCOMPARE(layer.devicePixelRatio(), ratio);
        QCOMPARE(layer.format(), QImage::Format_ARGB32_Premultiplied);
        // Huge pages, asked for from two on, need their start on a 2 MiB boundary.
        if (layer.sizeInBytes() >= 2 * PageMapping::hugePage)
            QCOMPARE(reinterpret_cast<std::uintptr_t>(layer.constBits()) % PageMapping::hugePage, std::uintptr_t(0));
        {
            // The scope ends the painter before the pixels are read.
            QPainter painter(&layer);
            // The painter works in logical units: 600 × 400 pixels at ratio 2 are filled by a
            // rectangle of 300 × 200.
            painter.fillRect(QRectF(QPointF(0, 0), QSizeF(pixels) / ratio), QColor(10, 20, 30));
        }
        QCOMPARE(layer.pixel(pixels.width() - 1, pixels.height() - 1), qRgb(10, 20, 30));
        // Painting into the layer never copied it away from the buffer's memory.
        QCOMPARE(layer.constBits(), buffer.layer(pixels, ratio).constBits());
    }

    void releaseGivesTheMemoryBack()
    {
        LayerBuffer buffer;
        buffer.layer(QSize(1000, 1000), 1);
        QVERIFY(buffer.capacity() >= 4'000'000);
        buffer.release();
        QCOMPARE(buffer.capacity(), qsizetype(0));
    }
};

QTEST_GUILESS_MAIN(TestLayerBuffer)
#include "tst_layerbuffer.moc"
