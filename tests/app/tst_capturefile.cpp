// The temporary file of a capture: where it is made, its name and mode, and
// the folders it refuses to be made in.

#include "app/CaptureFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the permission bits without the file type. It uses lstat, so a link is described itself
// and not its target. A path that cannot be read gives 0, which none of the expected modes equals.
mode_t modeOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// Points the runtime and temporary folders into a folder of the test's own.
class Folders
{
public:
    // Has to exist before CaptureFile::create() is called, since the folders are chosen through
    // these two environment variables.
    Folders()
    {
        m_runtime = m_root.filePath(QStringLiteral("runtime"));
        m_temp = m_root.filePath(QStringLiteral("tmp"));
        QDir().mkpath(m_runtime);
        QDir().mkpath(m_temp);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
        qputenv("TMPDIR", QFile::encodeName(m_temp));
    }
    // The variables are removed, not put back to their earlier values, so each test that creates a
    // capture file makes its own Folders first.
    ~Folders()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("TMPDIR");
    }
    bool isValid() const { return m_root.isValid(); }
    QString runtime() const { return m_runtime; }
    QString temp() const { return m_temp; }
    QString runtimeFolder() const { return m_runtime + QStringLiteral("/pelkan"); }
    // For user id 1000 this ends in "pelkan-1000", unlike the runtime folder's plain "pelkan".
    QString tempFolder() const { return m_temp + QStringLiteral("/pelkan-") + QString::number(::getuid()); }
    QString path(const QString &name) const { return m_root.filePath(name); }

private:
    QTemporaryDir m_root;
    QString m_runtime;
    QString m_temp;
};

} // namespace

// Every test sets up its own Folders, so none sees a private folder left by another. The expected
// paths are put together here and compared with what CaptureFile::create() returns.
class TestCaptureFile : public QObject
{
    Q_OBJECT

private slots:
    void namedByUpperCaseUuidPrivateAndNew()
    {
        Folders folders;
        QVERIFY(folders.isValid());
        const auto first = CaptureFile::create();
        const auto second = CaptureFile::create();
        QVERIFY2(first.isDone(), qPrintable(first.isFailed() ? first.reason() : QString()));
        QVERIFY(second.isDone());
        QVERIFY(first.value() != second.value());
        // Anchored at both ends and without lower case letters, so a lower case UUID or anything
        // added to the name fails.
        const QRegularExpression name(QStringLiteral(
            "^pelkan-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$"));
        for (const QString &path : {first.value(), second.value()}) {
            const QFileInfo info(path);
            QVERIFY2(name.match(info.fileName()).hasMatch(), qPrintable(info.fileName()));
            QCOMPARE(info.absolutePath(), folders.runtimeFolder());
            // The file already exists, empty, when create() returns, so its mode can be checked
            // before a picture is written to it.
            QCOMPARE(info.size(), 0);
            QCOMPARE(modeOf(path), mode_t(0600));
        }
        QCOMPARE(modeOf(folders.runtimeFolder()), mode_t(0700));
    }

    void folderFollowsTheSession_data()
    {
        QTest::addColumn<QString>("runtime");  // "set", "missing", "unset"
        QTest::addColumn<bool>("inRuntime");
        QTest::newRow("runtime folder of the session") << "set" << true;
        QTest::newRow("runtime folder named but missing") << "missing" << false;
        QTest::newRow("no runtime folder") << "unset" << false;
    }
    void folderFollowsTheSession()
    {
        QFETCH(QString, runtime);
        QFETCH(bool, inRuntime);
        Folders folders;
        // "gone" is never created, so the variable names a folder that does not exist. For "set"
        // the value from Folders stays in place.
        if (runtime == QLatin1String("missing"))
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folders.path(QStringLiteral("gone"))));
        else if (runtime == QLatin1String("unset"))
            qunsetenv("XDG_RUNTIME_DIR");
        const auto file = CaptureFile::create();
        QVERIFY2(file.isDone(), qPrintable(file.isFailed() ? file.reason() : QString()));
        const QString expected = inRuntime ? folders.runtimeFolder() : folders.tempFolder();
        QCOMPARE(QFileInfo(file.value()).absolutePath(), expected);
        // The private folder must be closed to others in the temporary folder just as in the
        // runtime folder.
        QCOMPARE(modeOf(expected), mode_t(0700));
    }

    // Whatever stands where the private folder belongs: repaired when it is
    // ours and only too open, refused otherwise, and nothing created in it.
    void folderInTheWay_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<bool>("usable");
        QTest::newRow("own folder open to others") << "mode0755" << true;
        QTest::newRow("own folder readable by the group") << "mode0750" << true;
        QTest::newRow("link to a folder") << "symlink" << false;
        QTest::newRow("dangling link") << "dangling" << false;
        QTest::newRow("regular file") << "file" << false;
        QTest::newRow("someone else's folder") << "foreign" << false;
    }
    void folderInTheWay()
    {
        QFETCH(QString, obstacle);
        QFETCH(bool, usable);
        Folders folders;
        const QString folder = folders.runtimeFolder();
        const QByteArray name = QFile::encodeName(folder);
        const QString elsewhere = folders.path(QStringLiteral("elsewhere"));
        QDir().mkpath(elsewhere);
        if (obstacle == QLatin1String("mode0755") || obstacle == QLatin1String("mode0750")) {
            QVERIFY(::mkdir(name.constData(), 0700) == 0);
            // The mode passed to mkdir is cut by the umask: with 077, asking for 0755 would give
            // 0700 and leave nothing to repair. chmod sets exactly the mode the row is about.
            QVERIFY(::chmod(name.constData(), obstacle == QLatin1String("mode0755") ? 0755 : 0750) == 0);
        } else if (obstacle == QLatin1String("symlink")) {
            // The first argument is the target and the second the link, so the link stands where
            // the private folder belongs.
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (obstacle == QLatin1String("dangling")) {
            // "nothing" is never created, so the link leads nowhere.
            QVERIFY(QFile::link(folders.path(QStringLiteral("nothing")), folder));
        } else if (obstacle == QLatin1String("file")) {
            // Opening for writing creates the file, and the end of this block closes it before
            // create() runs.
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (obstacle == QLatin1String("foreign")) {
            // Only root can give a folder away, so other users skip this row while the remaining
            // rows still run.
            if (::getuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QVERIFY(::mkdir(name.constData(), 0700) == 0);
            QVERIFY(::chown(name.constData(), 65534, 65534) == 0);
        }

        const auto file = CaptureFile::create();
        QCOMPARE(file.isDone(), usable);
        if (usable) {
            // A usable folder has been tightened from 0755 or 0750 to 0700, and not merely
            // accepted as it was.
            QCOMPARE(modeOf(folder), mode_t(0700));
            QCOMPARE(QFileInfo(file.value()).absolutePath(), folder);
        } else {
            QVERIFY(file.isFailed());
            QVERIFY2(file.reason().contains(folder), qPrintable(file.reason()));
            // In the "symlink" row a file in here would mean that the link had been followed
            // before the refusal.
            QVERIFY(QDir(elsewhere).isEmpty());
        }
    }

    // A temporary folder that cannot hold the private folder is a failure
    // with the system's reason, not a capture file somewhere else.
    void unusableTemporaryFolderFails()
    {
        Folders folders;
        // Without a runtime folder the temporary one is used, which is the one made unusable here.
        qunsetenv("XDG_RUNTIME_DIR");
        const QString file = folders.path(QStringLiteral("plain-file"));
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // TMPDIR now names a regular file, and no folder can be made inside a file, not even by
        // root.
        qputenv("TMPDIR", QFile::encodeName(file));
        const auto created = CaptureFile::create();
        QVERIFY(created.isFailed());
        QVERIFY2(created.reason().contains(file), qPrintable(created.reason()));
    }

    void removeIsBestEffort()
    {
        Folders folders;
        const auto file = CaptureFile::create();
        QVERIFY(file.isDone());
        CaptureFile::remove(file.value());
        QVERIFY(!QFileInfo::exists(file.value()));
        // Removing a file that is gone, or an empty path, has to return quietly. The check below
        // makes sure that the private folder itself is still there.
        CaptureFile::remove(file.value());
        CaptureFile::remove(QString());
        QVERIFY(QFileInfo(folders.runtimeFolder()).isDir());
    }
};

// Needs no display, as only a core application is created.
QTEST_GUILESS_MAIN(TestCaptureFile)
#include "tst_capturefile.moc"
