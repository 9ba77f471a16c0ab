// Saving finished pictures: the names, never replacing anything, and the
// folders and disks that cannot take a picture.

#include "app/PictureFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Saves byte strings under one fixed moment and then checks the names, the contents and whatever
// else lies in the folder. Because each save is given the same time, names collide on purpose and
// only the number after the seconds can keep the pictures apart. The tests that save work in a
// temporary directory of their own. The helpers read and write the disk directly, so the checks do
// not lean on the code under test.
const QDateTime when(QDate(2026, 3, 1), QTime(14, 5, 9));

// Gives a marker text for a file that cannot be opened, so that a missing file never compares
// equal to an empty one and shows up as such in a failed comparison.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// True only if the file opened and took all the bytes. The destructor closes the file, so buffered
// bytes are handed to the system before the caller goes on.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Files whose names begin with a dot: what a save leaves behind half-done.
QStringList leftovers(const QString &folder)
{
    // Without QDir::Hidden the dot files would be skipped and the list would be empty whatever a
    // save had left.
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestPictureFolder : public QObject
{
    Q_OBJECT

private slots:
    void fileName_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first of its second") << 1 << "Screenshot_2026-03-01_14-05-09.png";
        QTest::newRow("second of its second") << 2 << "Screenshot_2026-03-01_14-05-09-2.png";
        QTest::newRow("twelfth") << 12 << "Screenshot_2026-03-01_14-05-09-12.png";
    }
    void fileName()
    {
        QFETCH(int, number);
        QFETCH(QString, expected);
        QCOMPARE(PictureFolder::fileName(when, number), expected);
    }

    // Three pictures in one second all survive, in order, each whole.
    void sameSecondThrice()
    {
        QTemporaryDir dir;
        // Neither Bilder nor Pelkan exists yet, so the first save has to make both levels.
        const QString folder = dir.filePath(QStringLiteral("Bilder/Pelkan"));
        const QStringList expected = {QStringLiteral("Screenshot_2026-03-01_14-05-09.png"),
                                      QStringLiteral("Screenshot_2026-03-01_14-05-09-2.png"),
                                      QStringLiteral("Screenshot_2026-03-01_14-05-09-3.png")};
        for (int i = 0; i < 3; ++i) {
            const QByteArray picture = QByteArray("picture ") + QByteArray::number(i);
            const auto saved = PictureFolder::save(folder, picture, when);
            QVERIFY2(saved.isDone(), qPrintable(saved.isFailed() ? saved.reason() : QString()));
            QCOMPARE(saved.value(), folder + u'/' + expected[i]);
        }
        // Read back only after the last save, so that a later picture written over an earlier one
        // would be noticed.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(contentsOf(folder + u'/' + expected[i]), QByteArray("picture ") + QByteArray::number(i));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(folder + u'/' + expected[0]).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0644));  // the user's picture, readable like any other
        QVERIFY(leftovers(folder).isEmpty());
    }

    // Whatever has the picture's name already stays as it is.
    void existingNameNeverReplaced_data()
    {
        QTest::addColumn<QString>("occupant");
        QTest::newRow("a file") << "file";
        QTest::newRow("a link to a file") << "link";
        QTest::newRow("a dangling link") << "dangling";
        QTest::newRow("a folder") << "folder";
    }
    void existingNameNeverReplaced()
    {
        QFETCH(QString, occupant);
        QTemporaryDir dir;
        // The name that number 1 gives, which is the one save() is expected to try first. With the
        // occupant standing there, the picture has to move on to "-2".
        const QString taken = dir.filePath(PictureFolder::fileName(when));
        const QString other = dir.filePath(QStringLiteral("other.txt"));
        QVERIFY(writeFile(other, "keep me"));
        if (occupant == QLatin1String("file"))
            QVERIFY(writeFile(taken, "keep me"));
        else if (occupant == QLatin1String("link"))
            QVERIFY(QFile::link(other, taken));
        else if (occupant == QLatin1String("dangling"))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("nothing")), taken));
        else
            QVERIFY(QDir().mkdir(taken));

        const auto saved = PictureFolder::save(dir.path(), "new picture", when);
        QVERIFY(saved.isDone());
        QCOMPARE(saved.value(), dir.filePath(PictureFolder::fileName(when, 2)));
        QCOMPARE(contentsOf(saved.value()), QByteArray("new picture"));
        // In the link row, writing through the taken name would change this file while the link
        // itself looked untouched.
        QCOMPARE(contentsOf(other), QByteArray("keep me"));
        if (occupant == QLatin1String("file"))
            QCOMPARE(contentsOf(taken), QByteArray("keep me"));
        // Opening a dangling link for writing would create the file it points to, so its target
        // must still be missing.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nothing"))));
        QVERIFY(leftovers(dir.path()).isEmpty());
    }

    // A folder that cannot be made is a failure that names it, and leaves
    // whatever was in the way untouched.
    void folderCannotBeMade_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("the folder is a file") << "plain";
        QTest::newRow("a parent is a file") << "plain/Pelkan";
    }
    void folderCannotBeMade()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("plain")), "not a folder"));
        const QString folder = dir.filePath(relative);
        // The second row asks for a folder below a regular file, so no directory can be made there
        // either.
        const auto saved = PictureFolder::save(folder, "picture", when);
        QVERIFY(saved.isFailed());
        QVERIFY2(saved.reason().contains(folder), qPrintable(saved.reason()));
        QVERIFY2(saved.reason().contains(u':'), qPrintable(saved.reason()));  // the system's reason follows
        QCOMPARE(contentsOf(dir.filePath(QStringLiteral("plain"))), QByteArray("not a folder"));
    }

    // A full disk: a failure, and neither a partial picture nor a temporary
    // file stays behind.
    void fullDisk()
    {
        QTemporaryDir dir;
        if (::getuid() != 0)
            QSKIP("mounting a small file system needs root");
        const QString mountPoint = dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkdir(mountPoint));
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                        QStringLiteral("-o"), QStringLiteral("size=64k"),
                                                        QStringLiteral("tmpfs"), mountPoint})
            != 0)
            QSKIP("this machine does not let the test mount a file system");
        // The file system holds 64 KiB and the picture has 1 << 20 = 1048576 bytes, sixteen times
        // as much, so the space has to run out while it is being saved.
        const auto saved = PictureFolder::save(mountPoint, QByteArray(1 << 20, 'x'), when);
        // List first, then unmount, then check: the files vanish with the mount, and a failing
        // check returns from the function at once, which would leave the file system mounted
        // inside the temporary directory.
        const QStringList left = QDir(mountPoint).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QProcess::execute(QStringLiteral("umount"), {mountPoint});
        QVERIFY(saved.isFailed());
        QVERIFY(!saved.reason().isEmpty());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }
};

// The pictures here are plain bytes that are never decoded, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestPictureFolder)
#include "tst_picturefolder.moc"
