// The program run as a user runs it: `pelkan --selftest IMAGE OUTDIR` and the
// other command lines, as a separate process.

#include "core/Palette.h"
#include "tests/support/FileScene.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program; without a display it is as on a machine without any desktop.
Run pelkan(const QStringList &arguments, const QString &display = {}, const QString &workingDirectory = {})
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir::tempPath() + QStringLiteral("/pelkan-selftest-config"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PELKAN_BINARY), arguments);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

int countNear(const QImage &image, QRect area, const QColor &color)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += colorsNear(image.pixelColor(x, y), color) ? 1 : 0;
    return count;
}

} // namespace

class TestSelfTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A 2× capture: 800 × 500 pixels stated at 144 dpi.
        QImage capture(800, 500, QImage::Format_RGB32);
        capture.fill(QColor(240, 240, 240));
        capture.setDotsPerMeterX(5669);
        capture.setDotsPerMeterY(5669);
        m_image = m_dir.filePath(QStringLiteral("capture.png"));
        QVERIFY(capture.save(m_image));
    }

    void writesBothPictures_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("fellBack");  // the X server could not be reached
        QTest::newRow("no display") << QString() << false;
        QTest::newRow("X11 desktop") << QStringLiteral("xvfb") << false;
        QTest::newRow("display named but gone") << QStringLiteral(":4242") << true;
    }
    void writesBothPictures()
    {
        QFETCH(QString, desktop);
        QFETCH(bool, fellBack);
        std::unique_ptr<XvfbSession> server;
        QString display = desktop;
        if (desktop == QStringLiteral("xvfb")) {
            server = std::make_unique<XvfbSession>();
            QVERIFY2(server->isRunning(), "Xvfb and openbox are needed (test.sh installs them)");
            display = server->display();
        }
        QTemporaryDir out;
        const Run run = pelkan({QStringLiteral("--selftest"), m_image, out.path()}, display);
        QCOMPARE(run.out, QStringLiteral("ok\n"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err.contains(QStringLiteral("could not connect to display")), fellBack);

        const QImage window(out.filePath(QStringLiteral("selftest_fenster.png")));
        QVERIFY(!window.isNull());
        QVERIFY(window.width() >= 1100);

        const QImage exported(out.filePath(QStringLiteral("selftest_export.png")));
        QCOMPARE(exported.size(), QSize(800, 500 + 52));
        // Readable by others as far as the umask allows, like any saved picture.
        const mode_t umask = ::umask(0);
        ::umask(umask);
        for (const char *name : {"selftest_fenster.png", "selftest_export.png"})
            QCOMPARE(lstatOf(out.filePath(QLatin1String(name))).st_mode & 0777, 0644 & ~umask);
        QCOMPARE(exported.dotsPerMeterX(), 5669);
        checkScene(exported);
    }

    // The erase stroke, the labels in their inks and both legend chips, where
    // the scene puts them.
    void checkScene(const QImage &picture)
    {
        const double w = 800, h = 500;
        // Erase stroke from (0.15, 0.72) to (0.3, 0.7), 40 pixels wide, orange.
        const QPoint erase(int(0.22 * w), int(h - 0.71 * h));
        QVERIFY(colorsNear(picture.pixelColor(erase), QColor(255, 128, 0)));
        // Legend: the delete chip left of the change chip, in the strip.
        const QRect strip(0, 500 + 2, 800, 50);
        QVERIFY(countNear(picture, strip, inkColor(Ink::red)) > 200);
        QVERIFY(countNear(picture, strip, inkColor(Ink::blue)) > 200);
        // The red arrow's label "Logo raus" and the blue labels: boxes of the ink colours
        // in the picture part (the erase stroke and the background are neither).
        const QRect picturePart(0, 0, 800, 500);
        QVERIFY(countNear(picture, picturePart, inkColor(Ink::red)) > 1000);
        QVERIFY(countNear(picture, picturePart, inkColor(Ink::blue)) > 3000);
    }

    // Operands that look like options of the toolkit are still the picture and the folder.
    void operandsAreNeverToolkitOptions()
    {
        QTemporaryDir out;
        const QString named = out.filePath(QStringLiteral("-reverse"));
        QVERIFY(QFile::copy(m_image, named));
        const Run run = pelkan({QStringLiteral("--selftest"), QStringLiteral("-reverse"), QStringLiteral(".")}, {},
                               out.path());
        QCOMPARE(run.out, QStringLiteral("ok\n"));
        const QImage window(out.filePath(QStringLiteral("selftest_fenster.png")));
        QVERIFY(!window.isNull());
        // Left to right: the finish button is at the right end of the toolbar.
        const QPoint finish(window.width() - 12 - 5, window.height() - 20);
        QVERIFY(colorsNear(window.pixelColor(finish), Palette::paper()));
    }

    void unreadableImage_data()
    {
        QTest::addColumn<QString>("image");
        QTest::newRow("missing") << QStringLiteral("does-not-exist.png");
        QTest::newRow("not an image") << QStringLiteral("text.png");
    }
    void unreadableImage()
    {
        QFETCH(QString, image);
        QFile text(m_dir.filePath(QStringLiteral("text.png")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("kein Bild");
        text.close();
        QTemporaryDir out;
        const Run run = pelkan({QStringLiteral("--selftest"), m_dir.filePath(image), out.path()});
        QCOMPARE(run.out, QStringLiteral("Bild nicht lesbar\n"));
        QCOMPARE(run.exitCode, 1);
        QVERIFY(QDir(out.path()).isEmpty());
    }

    // A picture that cannot be written is named on standard error with the
    // reason, the other one is still written, and the run fails. What stands
    // at the picture's name is left as it was.
    void unwritablePicture_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QString>("reason");  // part of the message
        QTest::newRow("FIFO") << Entry::fifo << "Pipe";
        QTest::newRow("folder") << Entry::folder << "Ordner";
        QTest::newRow("dangling link") << Entry::danglingLink << "ins Leere";
        QTest::newRow("link to a FIFO") << Entry::linkToFifo << "Pipe";
        QTest::newRow("folder missing") << Entry::inMissingFolder << "gibt es nicht";
        QTest::newRow("folder is a regular file") << Entry::underAFile << "gibt es nicht";
    }
    void unwritablePicture()
    {
        QFETCH(Entry, entry);
        QFETCH(QString, reason);
        FileScene scene;
        const QString exportPath = scene.make(entry, "kein Bild", makedev(1, 3), QStringLiteral("selftest_export.png"));
        QVERIFY(!exportPath.isEmpty());
        const QString folder = QFileInfo(exportPath).path();
        const bool folderExists = QFileInfo(folder).isDir();
        const QStringList entries = scene.entries();
        const QList<Identity> identities = scene.identities();

        const Run run = pelkan({QStringLiteral("--selftest"), m_image, folder});

        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains(QStringLiteral("selftest_export.png nicht geschrieben: ")), qPrintable(run.err));
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
        QCOMPARE(run.err.contains(QStringLiteral("selftest_fenster.png nicht geschrieben")), !folderExists);
        const QString window = QDir(folder).filePath(QStringLiteral("selftest_fenster.png"));
        QCOMPARE(!QImage(window).isNull(), folderExists);
        QStringList entriesAfter = scene.entries();
        entriesAfter.removeOne(QStringLiteral("selftest_fenster.png"));
        QCOMPARE(entriesAfter, entries);
        if (folderExists)
            QCOMPARE(identityOf(exportPath), identities.at(entries.indexOf(QStringLiteral("selftest_export.png"))));
    }

    // A picture's name may be a link to a regular file elsewhere (a picture
    // kept in the documentation): the link stays, the file it names is
    // replaced whole, and a reader that had the old file open keeps reading
    // the old one, never a half-written picture.
    void linkedPictureIsReplacedWhole()
    {
        QTemporaryDir out;
        QTemporaryDir elsewhere;
        const QString kept = elsewhere.filePath(QStringLiteral("kept.png"));
        const QByteArray before(200000, 'o');
        QVERIFY(writeAllTo(kept, before));
        const QString link = out.filePath(QStringLiteral("selftest_export.png"));
        QVERIFY(QFile::link(kept, link));
        QFile reader(kept);
        QVERIFY(reader.open(QIODevice::ReadOnly));

        const Run run = pelkan({QStringLiteral("--selftest"), m_image, out.path()});

        QCOMPARE(run.out, QStringLiteral("ok\n"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(identityOf(link).type, mode_t(S_IFLNK));
        QCOMPARE(QFileInfo(link).symLinkTarget(), kept);
        QCOMPARE(QImage(kept).size(), QSize(800, 500 + 52));
        QCOMPARE(reader.readAll(), before);
    }

    // Anything but exactly "--selftest IMAGE OUTDIR" is the normal start, which
    // does not exist yet and says so.
    void otherCommandLinesStartNormally_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("too few") << QStringList{QStringLiteral("--selftest"), QStringLiteral("x.png")};
        QTest::newRow("too many") << QStringList{QStringLiteral("--selftest"), QStringLiteral("a"),
                                                  QStringLiteral("b"), QStringLiteral("c")};
        QTest::newRow("letter case") << QStringList{QStringLiteral("--SelfTest"), QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("single dash") << QStringList{QStringLiteral("-selftest"), QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("nothing") << QStringList{};
    }
    void otherCommandLinesStartNormally()
    {
        QFETCH(QStringList, arguments);
        const Run run = pelkan(arguments);
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.exitCode != 0);
        QVERIFY(run.err.contains(QStringLiteral("Tray-Anwendung")));
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("help") << QStringLiteral("--help") << QStringLiteral("--selftest BILD ORDNER");
        QTest::newRow("version") << QStringLiteral("--version") << QStringLiteral("pelkan ");
    }
    void helpAndVersion()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        const Run run = pelkan({option});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(expected), qPrintable(run.out));
    }

private:
    QTemporaryDir m_dir;
    QString m_image;
};

QTEST_GUILESS_MAIN(TestSelfTest)
#include "tst_selftest.moc"
