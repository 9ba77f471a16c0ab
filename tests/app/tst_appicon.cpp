// Pelkan's icon is drawn at the size the tray asks for, not scaled from
// another size, so it stays sharp at the panel sizes and at a pixel ratio of 2.

#include "app/AppIcon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>

namespace {

// The square around everything not clear.
QRect drawnArea(const QImage &image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 16)
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

class TestAppIcon : public QObject
{
    Q_OBJECT

private slots:
    void drawnAtEverySize_data()
    {
        QTest::addColumn<int>("size");
        for (int size : {16, 22, 24, 32})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void drawnAtEverySize()
    {
        QFETCH(int, size);
        const QIcon icon = AppIcon::icon();
        QVERIFY(!icon.isNull());
        const QImage single = icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        const QPixmap doublePixmap = icon.pixmap(QSize(size, size), 2.0);
        QImage twice = doublePixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        twice.setDevicePixelRatio(1.0);
        QCOMPARE(single.size(), QSize(size, size));
        QCOMPARE(twice.size(), QSize(2 * size, 2 * size));
        QCOMPARE(doublePixmap.devicePixelRatio(), 2.0);
        // At twice the pixel ratio the pixels are those of a drawing at
        // twice the size, not the small picture blown up.
        const QImage large =
            icon.pixmap(QSize(2 * size, 2 * size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(twice, large);
        const QImage blownUp = single.scaled(2 * size, 2 * size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY(twice != blownUp);
        // The drawing uses the square it is given.
        const QRect area = drawnArea(single);
        QVERIFY2(area.width() >= size * 8 / 10 && area.height() >= size * 8 / 10,
                 qPrintable(QStringLiteral("drawn in %1 × %2").arg(area.width()).arg(area.height())));
    }
};

QTEST_MAIN(TestAppIcon)
#include "tst_appicon.moc"
