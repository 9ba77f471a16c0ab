// Reading and writing Pelkan's own files with whatever the user's folder holds
// at their name: regular files and links to them are read and replaced,
// everything else is left exactly as it was, and nothing blocks.

#include "core/SafeFile.h"
#include "tests/support/FileScene.h"

#include <QFileInfo>
#include <QTest>

namespace {

// Shared with the scene, so its entries at and beyond the limit sit on either side of the value
// handed to SafeFile::read.
constexpr qint64 limit = FileScene::limit;

// One value for each state an Outcome can report; read() checks all three predicates against it,
// so a result that claims two states at once fails too.
enum class Expect { done, cancelled, failed };

const QByteArray oldContent("old content\n");

// A file that cannot be opened gives an empty array. The callers compare with content that is not
// empty, so a failed open still shows up as a mismatch.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Looks at the entry itself, so a path that may be a link has to be resolved first. The mask drops
// the file type and keeps the permission and special bits: 0100644 becomes 0644.
int modeOf(const QString &path)
{
    return int(lstatOf(path).st_mode & 07777);
}

} // namespace

// Lets Expect travel through the test tables as a column type. The macro specialises a Qt
// template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Expect)

class TestSafeFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a test with its rows by name: the slot ending in _data fills the table for the
    // slot without that ending, so both must be renamed together.
    void read_data();
    void read();
    void write_data();
    void write();
    void writeReplacesInsteadOfOverwriting_data();
    void writeReplacesInsteadOfOverwriting();
    void permissions_data();
    void permissions();
};

void TestSafeFile::read_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<Expect>("expect");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");  // part of the failure's reason

    // A missing file counts as cancelled, not failed, which lets a caller tell "not there yet"
    // from an error.
    QTest::newRow("nothing there") << Entry::nothing << Expect::cancelled << QByteArray() << QString();
    // Empty is still done: the content equals that of a missing file, so only the state tells the
    // two apart.
    QTest::newRow("empty file") << Entry::emptyFile << Expect::done << QByteArray("") << QString();
    QTest::newRow("regular file") << Entry::file << Expect::done << oldContent << QString();
    // The limit is inclusive: exactly that many bytes are still read, and the next row expects a
    // failure beyond it.
    QTest::newRow("file of exactly the limit") << Entry::fileAtLimit << Expect::done << QByteArray(limit, 'x') << QString();
    QTest::newRow("file beyond the limit") << Entry::fileBeyondLimit << Expect::failed << QByteArray() << "zu gross";
    QTest::newRow("link to a file") << Entry::linkToFile << Expect::done << oldContent << QString();
    QTest::newRow("relative link chain") << Entry::relativeLinkChain << Expect::done << oldContent << QString();
    QTest::newRow("dangling link") << Entry::danglingLink << Expect::failed << QByteArray() << "ins Leere";
    QTest::newRow("link to itself") << Entry::linkLoop << Expect::failed << QByteArray() << "ins Leere";
    QTest::newRow("folder") << Entry::folder << Expect::failed << QByteArray() << "Ordner";
    QTest::newRow("link to a folder") << Entry::linkToFolder << Expect::failed << QByteArray() << "Ordner";
    QTest::newRow("FIFO") << Entry::fifo << Expect::failed << QByteArray() << "Pipe";
    QTest::newRow("FIFO with a silent writer") << Entry::fifoWithSilentWriter << Expect::failed << QByteArray() << "Pipe";
    QTest::newRow("link to a FIFO") << Entry::linkToFifo << Expect::failed << QByteArray() << "Pipe";
    QTest::newRow("socket") << Entry::socket << Expect::failed << QByteArray() << "Socket";
    QTest::newRow("device like /dev/zero") << Entry::device << Expect::failed << QByteArray() << "Gerätedatei";
    QTest::newRow("link to /dev/zero") << Entry::linkToDevZero << Expect::failed << QByteArray() << "Gerätedatei";
    // A parent that is a regular file is an error, unlike the missing parent in the next row,
    // which reads as nothing there.
    QTest::newRow("under a regular file") << Entry::underAFile << Expect::failed << QByteArray() << "nicht erreichbar";
    QTest::newRow("in a missing folder") << Entry::inMissingFolder << Expect::cancelled << QByteArray() << QString();
}

// Every row returns at once: a FIFO, with or without a writer, would block a
// read, and /dev/zero would never end.
void TestSafeFile::read()
{
    QFETCH(Entry, entry);
    QFETCH(Expect, expect);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    FileScene scene;
    const QString path = scene.make(entry, oldContent);
    // An empty path means the scene could not create the entry. Only this row is skipped; the
    // others still run.
    if (path.isEmpty())
        QSKIP("this entry cannot be made here (mknod needs CAP_MKNOD)");
    const Identity before = identityOf(path);

    const Outcome<QByteArray> result = SafeFile::read(path, limit);

    QCOMPARE(result.isDone(), expect == Expect::done);
    QCOMPARE(result.isCancelled(), expect == Expect::cancelled);
    QCOMPARE(result.isFailed(), expect == Expect::failed);
    // The value is looked at only when done; for the other rows the content column is just a
    // filler.
    if (result.isDone())
        QCOMPARE(result.value(), content);
    if (result.isFailed()) {
        QVERIFY2(result.reason().contains(reason), qPrintable(result.reason()));
        // The reason must also name the path as the caller gave it, even where a link leads
        // elsewhere.
        QVERIFY2(result.reason().contains(path), qPrintable(result.reason()));
    }
    QCOMPARE(identityOf(path), before);
}

void TestSafeFile::write_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("reason");  // part of the failure's reason

    QTest::newRow("nothing there") << Entry::nothing << true << QString();
    QTest::newRow("regular file") << Entry::file << true << QString();
    QTest::newRow("link to a file") << Entry::linkToFile << true << QString();
    QTest::newRow("relative link chain") << Entry::relativeLinkChain << true << QString();
    // A write does not create the missing target of a link; it fails and leaves the link alone.
    QTest::newRow("dangling link") << Entry::danglingLink << false << "ins Leere";
    QTest::newRow("link to itself") << Entry::linkLoop << false << "ins Leere";
    QTest::newRow("folder") << Entry::folder << false << "Ordner";
    QTest::newRow("link to a folder") << Entry::linkToFolder << false << "Ordner";
    QTest::newRow("FIFO") << Entry::fifo << false << "Pipe";
    QTest::newRow("FIFO with a silent writer") << Entry::fifoWithSilentWriter << false << "Pipe";
    QTest::newRow("link to a FIFO") << Entry::linkToFifo << false << "Pipe";
    QTest::newRow("socket") << Entry::socket << false << "Socket";
    QTest::newRow("device like /dev/null") << Entry::device << false << "Gerätedatei";
    QTest::newRow("link to a device like /dev/null") << Entry::linkToDevice << false << "Gerätedatei";
    QTest::newRow("under a regular file") << Entry::underAFile << false << "gibt es nicht";
    // Where a read reports cancelled, a write fails: it does not create the missing folder.
    QTest::newRow("in a missing folder") << Entry::inMissingFolder << false << "gibt es nicht";
}

// A write either replaces the regular file (through its links, which stay
// links) or leaves every entry of the folder exactly as it was.
void TestSafeFile::write()
{
    QFETCH(Entry, entry);
    QFETCH(bool, written);
    QFETCH(QString, reason);

    FileScene scene;
    // Devices get /dev/null's numbers: should a write reach one after all, it
    // goes nowhere, and only the test's own node could be replaced.
    const QString path = scene.make(entry, oldContent, makedev(1, 3));
    if (path.isEmpty())
        QSKIP("this entry cannot be made here (mknod needs CAP_MKNOD)");
    const QStringList entriesBefore = scene.entries();
    // Matched to entriesBefore by index, so both lists must come from the same unchanged scene and
    // in the same order.
    const QList<Identity> before = scene.identities();

    const QByteArray bytes("new content\n");
    const Status result = SafeFile::write(path, bytes);

    QCOMPARE(result.isDone(), written);
    // With the check above, this means that a write that is not done has failed.
    QVERIFY(!result.isCancelled());
    // No temporary file stays behind in either case.
    QStringList entriesAfter = scene.entries();
    // The new file is the one allowed addition. Taking it out lets the lists be compared, and
    // removeOne also proves that it was created.
    if (entry == Entry::nothing)
        QVERIFY(entriesAfter.removeOne(QStringLiteral("target")));
    QCOMPARE(entriesAfter, entriesBefore);
    if (!written) {
        QVERIFY2(result.reason().contains(reason), qPrintable(result.reason()));
        for (int i = 0; i < entriesBefore.size(); ++i)
            QCOMPARE(identityOf(scene.path(entriesBefore.at(i))), before.at(i));
        return;
    }
    // Opening follows links, so for the link rows this proves that the new bytes arrived at the
    // far end.
    QCOMPARE(readAll(path), bytes);
    // Links stay links, pointing where they did.
    for (int i = 0; i < entriesBefore.size(); ++i) {
        // Regular files are left out because the written one is replaced and need not keep its
        // identity.
        if (before.at(i).type == S_IFLNK)
            QCOMPARE(identityOf(scene.path(entriesBefore.at(i))), before.at(i));
    }
    // Resolved first, because the checks below would otherwise see the link and not the file
    // behind it.
    const QString file = QFileInfo(path).canonicalFilePath();
    QCOMPARE(identityOf(file).type, mode_t(S_IFREG));
    QCOMPARE(modeOf(file), 0600);
}

void TestSafeFile::writeReplacesInsteadOfOverwriting_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::newRow("regular file") << Entry::file;
    QTest::newRow("link to a file") << Entry::linkToFile;
}

// A reader that opened the file before the write still reads the old file
// whole: the new one takes its name, it is not written into it.
void TestSafeFile::writeReplacesInsteadOfOverwriting()
{
    QFETCH(Entry, entry);
    FileScene scene;
    const QString path = scene.make(entry, oldContent);
    QVERIFY(!path.isEmpty());
    // Opened before the write and not read until after it, so the reader holds the old file
    // without having its bytes buffered.
    QFile reader(path);
    QVERIFY(reader.open(QIODevice::ReadOnly));

    // Far longer than the 12 old bytes, so writing into the same file would show in what the
    // reader gets.
    QVERIFY(SafeFile::write(path, QByteArray(100000, 'n')).isDone());

    QCOMPARE(reader.readAll(), oldContent);
    QCOMPARE(readAll(path), QByteArray(100000, 'n'));
}

void TestSafeFile::permissions_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<bool>("readableByAll");
    QTest::addColumn<int>("existingMode");  // -1: no file yet
    QTest::addColumn<int>("expectedMode");

    QTest::newRow("private, new file") << 022 << false << -1 << 0600;
    QTest::newRow("private, readable file before") << 022 << false << 0644 << 0600;
    // With a umask of 0 nothing is masked away, so 0600 has to come from the write itself and not
    // from the environment or the old file.
    QTest::newRow("private, executable file before") << 0 << false << 0777 << 0600;
    QTest::newRow("picture, usual umask") << 022 << true << -1 << 0644;
    QTest::newRow("picture, replacing a private file") << 022 << true << 0600 << 0644;
    QTest::newRow("picture, private umask") << 077 << true << -1 << 0600;
    // The picture rows expect 0644 without the bits of the umask: 027 clears the group's write bit
    // and all bits for others, which leaves 0640.
    QTest::newRow("picture, group umask") << 027 << true << -1 << 0640;
}

void TestSafeFile::permissions()
{
    // The local variable hides the system call of the same name, hence ::umask below.
    QFETCH(int, umask);
    QFETCH(bool, readableByAll);
    QFETCH(int, existingMode);
    QFETCH(int, expectedMode);

    FileScene scene;
    const QString path = scene.make(existingMode < 0 ? Entry::nothing : Entry::file);
    // Set explicitly, since the mode of a newly created file depends on the umask the test was
    // started with.
    if (existingMode >= 0)
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(existingMode)), 0);

    // The umask belongs to the whole process. It is put back straight after the write and before
    // the checks, because a failing check returns early and would leave it changed for later rows.
    const mode_t previous = ::umask(mode_t(umask));
    const Status result =
        SafeFile::write(path, "picture", readableByAll ? SafeFile::readableByAll : SafeFile::ownerOnly);
    ::umask(previous);

    QVERIFY(result.isDone());
    QCOMPARE(modeOf(path), expectedMode);
}

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
