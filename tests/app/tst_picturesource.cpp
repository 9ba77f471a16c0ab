// Where an existing picture comes from: the clipboard's types in the order
// Pelkan prefers them, and the private file a pipe was written to, which is
// removed once read while nothing else ever is.

#include "app/CaptureFile.h"
#include "app/PictureSource.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Offers small pictures of a single colour to the clipboard reader and to the reader of piped
// files, and checks which are taken and which refused. The bytes come from here, 30 × 20 pixels in
// the given format, with a resolution set only when dotsPerMeter is not 0. Clipboard cases put
// pairs of type and bytes into a QMimeData and recognise the chosen entry by its colour. The
// stream cases place files inside and outside the private folder and check what is left of them.
QByteArray encoded(const QColor &colour, const char *format, int dotsPerMeter = 0)
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(colour);
    if (dotsPerMeter) {
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
    }
    return encodedImage(image, format);
}

using Entries = QList<QPair<QString, QByteArray>>;

} // namespace

class TestPictureSource : public QObject
{
    Q_OBJECT

private:
    // A member, so that the directory outlasts all the tests and is removed with the test object.
    QTemporaryDir m_runtime;

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        // Qt Test runs initTestCase() before the other tests, so they all see this temporary
        // directory in place of the user's own runtime directory.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    // The first type the loader can read wins, image/png before any other;
    // a type that lies about its bytes is passed over.
    void clipboardTypes_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QColor>("colour");  // none: refused
        QTest::addColumn<QString>("reason");
        const QByteArray redPng = encoded(Qt::red, "png");
        const QByteArray blueJpeg = encoded(Qt::blue, "jpeg");
        const QByteArray greenBmp = encoded(Qt::green, "bmp");
        QTest::newRow("PNG") << Entries{{"image/png", redPng}} << QColor(Qt::red) << QString();
        // The JPEG is entered first and red still has to win, which tells a preference for PNG
        // from simply taking the first entry.
        QTest::newRow("PNG offered after JPEG") << Entries{{"image/jpeg", blueJpeg}, {"image/png", redPng}}
                                                << QColor(Qt::red) << QString();
        QTest::newRow("JPEG only") << Entries{{"image/jpeg", blueJpeg}} << QColor(Qt::blue) << QString();
        // Fifty bytes cover the PNG signature and header chunk, 8 + 25 = 33 bytes, but not the
        // rest of the picture. The entry starts out right and still cannot be decoded.
        QTest::newRow("damaged PNG, good BMP") << Entries{{"image/png", redPng.left(50)}, {"image/bmp", greenBmp}}
                                               << QColor(Qt::green) << QString();
        QTest::newRow("BMP named PNG") << Entries{{"image/png", greenBmp}} << QColor(Qt::green) << QString();
        QTest::newRow("text only") << Entries{{"text/plain", "Hallo"}} << QColor()
                                   << PictureSource::emptyClipboardText();
        QTest::newRow("nothing") << Entries{} << QColor() << PictureSource::emptyClipboardText();
        // An image type is on offer here, so the reason is that it cannot be read, not that the
        // clipboard holds no picture. The same goes for the PNG entry without bytes.
        QTest::newRow("SVG only") << Entries{{"image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg'/>"}}
                                  << QColor() << QStringLiteral("nicht lesbar");
        QTest::newRow("empty PNG") << Entries{{"image/png", {}}} << QColor() << QStringLiteral("nicht lesbar");
    }
    void clipboardTypes()
    {
        QFETCH(Entries, entries);
        QFETCH(QColor, colour);
        QFETCH(QString, reason);
        QMimeData data;
        for (const auto &[type, bytes] : entries)
            data.setData(type, bytes);
        const Outcome<LoadedImage> picture = PictureSource::fromMimeData(&data, 1);
        // An invalid colour marks a row that expects a refusal. Returning here also keeps value()
        // from being asked of a failure.
        if (!colour.isValid()) {
            QVERIFY(picture.isFailed());
            QVERIFY2(picture.reason().contains(reason), qPrintable(picture.reason()));
            return;
        }
        QVERIFY2(picture.isDone(), qPrintable(picture.isFailed() ? picture.reason() : QString()));
        QCOMPARE(picture.value().image.size(), QSize(30, 20));
        // JPEG does not keep colours exactly, so each channel may be off by up to 7. Red, green
        // and blue differ from one another by 255 in two channels, so the wrong entry cannot slip
        // through.
        const QColor centre = picture.value().image.pixelColor(15, 10);
        QVERIFY2(qAbs(centre.red() - colour.red()) < 8 && qAbs(centre.green() - colour.green()) < 8
                     && qAbs(centre.blue() - colour.blue()) < 8,
                 qPrintable(centre.name()));
    }

    void noClipboardAtAll()
    {
        // A null pointer, unlike the row with no entries, which passes an empty QMimeData. Both
        // must give the same text.
        QCOMPARE(PictureSource::fromMimeData(nullptr, 1).reason(), PictureSource::emptyClipboardText());
    }

    // A clipboard picture without a stated resolution is taken at the scale
    // given; one that states it keeps its own.
    void clipboardUnit()
    {
        QMimeData silent;
        silent.setData(QStringLiteral("image/jpeg"), encoded(Qt::red, "jpeg"));
        QCOMPARE(PictureSource::fromMimeData(&silent, 2).value().legendUnit, 2.0);
        QMimeData stating;
        // 8504 dots per metre × 0.0254 is 216 dots per inch, and 216 / 72 = 3. The unit must be
        // that 3 and not the scale of 2 passed in.
        stating.setData(QStringLiteral("image/png"), encoded(Qt::red, "png", 8504));
        QCOMPARE(PictureSource::fromMimeData(&stating, 2).value().legendUnit, 3.0);
    }

    // The file written from a pipe is read and removed; anything else named
    // as such a file is neither read nor removed.
    void streamFiles_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("taken");
        QTest::newRow("capture file") << "capture" << true;
        QTest::newRow("user's picture") << "user" << false;
        QTest::newRow("other name in the private folder") << "other name" << false;
        QTest::newRow("link in the private folder") << "link" << false;
    }
    void streamFiles()
    {
        QFETCH(QString, where);
        QFETCH(bool, taken);
        const QByteArray png = encoded(Qt::red, "png");
        QTemporaryDir user;
        const QString userPicture = user.filePath(QStringLiteral("bild.png"));
        QFile userFile(userPicture);
        QVERIFY(userFile.open(QIODevice::WriteOnly));
        userFile.write(png);
        // Closed here so that the bytes are on disk before the file is copied, linked to or
        // measured.
        userFile.close();
        const Outcome<QString> folder = CaptureFile::privateFolder();
        QVERIFY(folder.isDone());
        QString path;
        if (where == QLatin1String("capture")) {
            path = CaptureFile::create().value();
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(png);
        } else if (where == QLatin1String("user")) {
            path = userPicture;
        } else if (where == QLatin1String("other name")) {
            path = folder.value() + QStringLiteral("/notes.png");
            QVERIFY(QFile::copy(userPicture, path));
        } else {
            // Named like a capture file, but a link to the user's picture.
            path = CaptureFile::create().value();
            // QFile::link() does not replace an existing file, so the name has to be free first.
            QFile::remove(path);
            QVERIFY(QFile::link(userPicture, path));
        }
        const Outcome<LoadedImage> picture = PictureSource::stream(path);
        QCOMPARE(picture.isDone(), taken);
        if (!taken)
            QCOMPARE(picture.reason(), PictureSource::unreadableText());
        // QFileInfo::exists() follows links, so the link itself is asked about too. The path may
        // be gone only in the row where the picture was taken.
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !taken);
        // Checked in each row: in the link row, a change made through the link would reach the
        // user's picture.
        QVERIFY(QFileInfo(userPicture).size() == png.size());
        // The rows share one private folder, so a file that was refused is cleared away before the
        // next row runs.
        QFile::remove(path);
    }
};

QTEST_MAIN(TestPictureSource)
#include "tst_picturesource.moc"
