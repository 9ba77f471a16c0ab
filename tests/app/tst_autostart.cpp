// The login entry: written so that desktops read the program path back as it
// is, recognised as on or off as desktops see it.

#include "app/Autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The tests share one temporary configuration folder in place of the user's own, so no real login
// entry is touched. Each test starts without an entry because cleanup() removes it after the one
// before.
class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
    }
    // This also runs after a failed test. Where the entry is a link, the link itself is removed
    // and not its target.
    void cleanup() { QFile::remove(Autostart::filePath()); }

    void execQuotesWhatNeedsIt_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/pelkan" << "/usr/bin/pelkan";
        QTest::newRow("space") << "/opt/mein pelkan/pelkan" << "\"/opt/mein pelkan/pelkan\"";
        // Two layers of escaping add up here: quoting turns " into \", and the desktop file's
        // string rules then double that backslash. The file therefore holds two backslashes before
        // the quote.
        QTest::newRow("double quote") << "/opt/a\"b/pelkan" << "\"/opt/a\\\\\"b/pelkan\"";
        QTest::newRow("dollar") << "/opt/$HOME/pelkan" << "\"/opt/\\\\$HOME/pelkan\"";
        QTest::newRow("backtick") << "/opt/`x`/pelkan" << "\"/opt/\\\\`x\\\\`/pelkan\"";
        // One backslash in the path becomes two by quoting and four by the string rules.
        QTest::newRow("backslash") << "/opt/a\\b/pelkan" << "\"/opt/a\\\\\\\\b/pelkan\"";
        // A single per cent sign would start a field code in an Exec line, so it is doubled.
        QTest::newRow("per cent, no quotes needed") << "/opt/100%/pelkan" << "/opt/100%%/pelkan";
        QTest::newRow("single quote") << "/opt/it's/pelkan" << "\"/opt/it's/pelkan\"";
    }
    void execQuotesWhatNeedsIt()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(Autostart::execValue(program), exec);
    }

    // desktop-file-validate reads the entries as a desktop does.
    void entriesAreValid_data()
    {
        QTest::addColumn<QString>("program");
        for (const char *path : {"/usr/bin/pelkan", "/opt/mein pelkan/pelkan", "/opt/a\"b $c `d` \\e 100%/pelkan"})
            QTest::newRow(path) << QString::fromUtf8(path);
    }
    void entriesAreValid()
    {
        QFETCH(QString, program);
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // A missing validator fails the test instead of skipping it, so a run without the tool
        // cannot pass unnoticed.
        if (validator.isEmpty())
            QFAIL("desktop-file-validate is needed (test.sh installs desktop-file-utils)");
        const auto entry = Autostart::entryFor(program);
        QVERIFY(entry.isDone());
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("pelkan.desktop")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry.value());
        // Closing writes out the buffered data before the other process reads the file.
        file.close();
        QProcess validate;
        validate.start(validator, {file.fileName()});
        QVERIFY(validate.waitForFinished(10000));
        const QByteArray said = validate.readAllStandardOutput() + validate.readAllStandardError();
        // Warnings count too: any output fails the test even when the exit code is 0.
        QVERIFY2(validate.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
    }

    void lineBreakInPathIsRefused()
    {
        const auto entry = Autostart::entryFor(QStringLiteral("/opt/zwei\nzeilen/pelkan"));
        QVERIFY(entry.isFailed());
        QVERIFY(entry.reason().contains(QStringLiteral("Steuerzeichen")));
    }

    void enableAndDisable()
    {
        QVERIFY(!Autostart::isEnabled());
        QVERIFY(Autostart::enable().isDone());
        QVERIFY(Autostart::isEnabled());
        QFile written(Autostart::filePath());
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The line breaks on both sides make this match the whole Exec line, not just the start of
        // a longer one.
        QVERIFY(written.readAll().contains("\nExec=" + Autostart::execValue(Autostart::program()).toUtf8() + "\n"));
        QCOMPARE(written.permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
        QVERIFY(Autostart::disable().isDone());
        QVERIFY(!QFile::exists(Autostart::filePath()));
        QVERIFY(Autostart::disable().isDone());  // removing what is gone is no failure
    }

    // The entry is never written through a link to something that is not a
    // regular file.
    void linkToElsewhereIsNotFollowed()
    {
        // The folder has to exist before a link can be placed in it.
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("autostart"))));
        // Writing to /dev/null succeeds and keeps nothing, so following the link would look like
        // success without leaving an entry.
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), Autostart::filePath()));
        const Status written = Autostart::enable();
        QVERIFY(written.isFailed());
        QVERIFY(!Autostart::isEnabled());
    }

    void folderThatCannotBeMadeIsReported()
    {
        QTemporaryDir home;
        QFile blocker(home.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));  // a file where the folder goes
        blocker.close();
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        const Status written = Autostart::enable();
        // Set back before the checks, because a failing QVERIFY leaves the function at once and
        // later tests would be left with a folder that is gone.
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        QVERIFY(written.isFailed());
        QVERIFY2(written.reason().contains(QStringLiteral("autostart")), qPrintable(written.reason()));
    }

private:
    QTemporaryDir m_home;
};

// Needs no display, as only a core application is created.
QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
