// The PNG a capture writes: exactly the chosen pixels, with the stated
// resolution that gives the editor the screen's device pixel ratio back.

#include "core/ImageLoader.h"
#include "platform/x11/X11ScreenCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Has X11ScreenCapture::writePicture write pictures into a temporary directory and checks what
// ends up on disk. One test paints a known pattern, sets a device pixel ratio and reads the file
// back through ImageLoader. The other passes a link and a name without a file, and expects both
// calls to fail. The file must exist before the call, so the first test creates it empty.
class TestCapturePicture : public QObject
{
    Q_OBJECT

private slots:
    void writtenExactly_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("ratio");
        QTest::newRow("one pixel") << QSize(1, 1) << 1.0;
        QTest::newRow("region at ratio 1") << QSize(201, 101) << 1.0;
        QTest::newRow("region at ratio 2") << QSize(402, 202) << 2.0;
        QTest::newRow("region at ratio 1.5") << QSize(300, 150) << 1.5;
    }
    void writtenExactly()
    {
        QFETCH(QSize, size);
        QFETCH(double, ratio);
        QImage picture(size, QImage::Format_RGB32);
        // Each channel follows the position in its own way, so a shifted or mirrored picture shows
        // up: pixel 40,30 gets red 280 % 256 = 24, green 330 % 256 = 74 and blue 40 ^ 30 = 54.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x ^ y) % 256));
        picture.setDevicePixelRatio(ratio);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("capture.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const Status written = X11ScreenCapture::writePicture(picture, path);
        QVERIFY2(written.isDone(), qPrintable(written.isFailed() ? written.reason() : QString()));

        const auto loaded = ImageLoader::load(path);
        QVERIFY(loaded);
        QCOMPARE(loaded->image.size(), size);
        // Brings the loaded picture to the format of the painted one, so that pixel values compare
        // directly.
        const QImage back = loaded->image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (back.pixel(x, y) != picture.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 instead of %4").arg(x).arg(y)
                                         .arg(back.pixel(x, y), 8, 16).arg(picture.pixel(x, y), 8, 16)));
        // QCOMPARE grants doubles only a tiny relative difference, so 1.5 must come back as 1.5
        // even though PNG states resolution in whole pixels per metre.
        QCOMPARE(loaded->legendUnit, ratio);
    }

    // The capture goes only into the file made for it, never through a link.
    void refusesLinkAndMissingFile()
    {
        QTemporaryDir dir;
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QFile other(elsewhere);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("keep");
        other.close();
        const QString link = dir.filePath(QStringLiteral("link.png"));
        QVERIFY(QFile::link(elsewhere, link));
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(X11ScreenCapture::writePicture(picture, link).isFailed());
        QVERIFY(X11ScreenCapture::writePicture(picture, dir.filePath(QStringLiteral("missing.png"))).isFailed());
        // Reads the link's target itself: opening the link for writing would have emptied it, even
        // if the call had failed later.
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("keep"));
    }
};

QTEST_MAIN(TestCapturePicture)
#include "tst_capturepicture.moc"
