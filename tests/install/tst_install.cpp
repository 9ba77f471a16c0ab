// Pelkan installed as a desktop program: what `cmake --install` puts where,
// checked with the desktop's own tools, and the Debian package cpack makes.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Installs the build into a temporary directory, then judges the result from outside, by running
// programs and looking at their exit codes, their output and the files. initTestCase() fills
// m_prefix once and the later tests read from it, except debianPackage(), which packs the build
// itself and unpacks it into a directory of its own. run() turns a program call into one blocking
// step that hands back a Run. PELKAN_BUILD_DIR has to be defined as a string literal, since it is
// joined to another literal.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Waits for the program to end, two minutes unless told otherwise. The exit code stays -1 with no
// output when the program doesn't start or runs out of time, and is -2 when it crashed, so a
// comparison with 0 fails in each case. On a timeout, leaving the function destroys the QProcess,
// which kills the program.
Run run(const QString &program, const QStringList &arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Gives an empty string when the program isn't on the search path; the caller decides whether that
// fails the test or skips it.
QString needTool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before the other tests and runs none of them if it fails, so they may rely
    // on a finished install.
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        const Run install = run(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(PELKAN_BUILD_DIR),
                                                          QStringLiteral("--prefix"), m_prefix.path()});
        QVERIFY2(install.exitCode == 0, install.err.constData());
    }

    void filesInPlace_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *path : {"bin/pelkan", "share/applications/pelkan.desktop",
                                 "share/icons/hicolor/scalable/apps/pelkan.svg", "share/man/man1/pelkan.1.gz"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }
    void filesInPlace()
    {
        QFETCH(QString, path);
        QVERIFY(QFileInfo(m_prefix.filePath(path)).isFile());
    }

    void installedBinaryRuns()
    {
        const Run version = run(m_prefix.filePath(QStringLiteral("bin/pelkan")), {QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        QVERIFY(version.out.startsWith("pelkan "));
    }

    void desktopEntryIsValid()
    {
        const QString validator = needTool("desktop-file-validate");
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate is needed (desktop-file-utils)");
        const QString entry = m_prefix.filePath(QStringLiteral("share/applications/pelkan.desktop"));
        const Run validate = run(validator, {entry});
        QCOMPARE(validate.exitCode, 0);
        // Hints are allowed (two main categories are wanted), errors and warnings not.
        const QByteArray said = validate.out + validate.err;
        QVERIFY2(!said.contains("error:") && !said.contains("warning:"), said.constData());

        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The line breaks around an entry make it match a whole line: "Exec=pelkan %f" with a
        // further argument would not be found. Comment has no closing break, so its text may go
        // on.
        for (const char *line : {"\nName=Pelkan\n", "\nExec=pelkan %f\n", "\nIcon=pelkan\n", "\nStartupNotify=false\n",
                                 "\nCategories=Utility;Graphics;\n", "\nComment=Bildschirmfotos markieren",
                                 "\nMimeType=image/png;image/jpeg;image/webp;image/bmp;image/gif;image/tiff;\n"})
            QVERIFY2(text.contains(line), line);
    }

    void manPageRendersWithoutWarnings()
    {
        const QString man = needTool("man");
        if (man.isEmpty())
            QSKIP("man is not installed");
        // run() can't set an environment, so the process is started by hand here.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A fixed width and locale are laid over the system's environment, which keeps the search
        // path and the rest that man needs.
        environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(environment);
        // With -l man renders the given file instead of searching the installed manuals, and
        // --warnings sends the formatter's complaints to standard error, which must stay empty.
        process.start(man, {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"), QStringLiteral("-l"),
                            m_prefix.filePath(QStringLiteral("share/man/man1/pelkan.1.gz"))});
        QVERIFY(process.waitForFinished(30000));
        const QString page = QString::fromUtf8(process.readAllStandardOutput());
        const QByteArray warnings = process.readAllStandardError();
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(warnings.trimmed().isEmpty(), warnings.constData());
        for (const char *part : {"BESCHREIBUNG", "OPTIONEN", "--capture", "--quit", "--selftest", "DATEIEN",
                                 "autostart/pelkan.desktop", "settings.json"})
            QVERIFY2(page.contains(QString::fromUtf8(part)), part);
    }

    // The package's dependencies come from the binary's libraries, and what
    // it unpacks runs.
    void debianPackage()
    {
        if (needTool("dpkg-shlibdeps").isEmpty())
            QFAIL("dpkg-shlibdeps is needed (dpkg-dev)");
        QTemporaryDir out;
        // The package goes into a fresh directory, so the listing below can't pick up one left by
        // an earlier run.
        const Run pack = run(QStringLiteral("cpack"), {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out.path(),
                                                       QStringLiteral("--config"),
                                                       QStringLiteral(PELKAN_BUILD_DIR "/CPackConfig.cmake")});
        QVERIFY2(pack.exitCode == 0, (pack.out + pack.err).constData());
        const QStringList debs = QDir(out.path()).entryList({QStringLiteral("*.deb")});
        // Also guards first() below, which needs a list that isn't empty.
        QCOMPARE(debs.size(), 1);
        const QString deb = out.filePath(debs.first());
        const Run depends = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
        // Names are looked for as parts of the field, so a version bound such as "libc6 (>= 2.34)"
        // or a suffix on the name still matches.
        for (const char *package : {"libqt6widgets6", "libdeflate0", "libc6", "libqt6svg6"})
            QVERIFY2(depends.out.contains(package), depends.out.constData());

        QTemporaryDir root;
        // With -x the files are only unpacked, not installed: no root rights are needed and the
        // system stays as it was. The package's paths begin with usr/, unlike those under
        // m_prefix.
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root.path()}).exitCode, 0);
        const Run version = run(root.filePath(QStringLiteral("usr/bin/pelkan")), {QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        QVERIFY(version.out.startsWith("pelkan "));
        QVERIFY(QFileInfo(root.filePath(QStringLiteral("usr/share/applications/pelkan.desktop"))).isFile());
    }

private:
    // Lives as long as the test object, so all tests share one install, and is deleted with it.
    QTemporaryDir m_prefix;
};

// Needs no display, as the test itself only starts programs and reads files.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
