/*
 * Checks how settings are read from and written to a JSON file, using throwaway folders in place
 * of the user's own settings. The tests reach the accessors by key name through two lookup tables,
 * so one test body can serve many data rows. Data flows both ways: raw bytes are put in the file
 * and read through an accessor, or a setter is called and the file is parsed independently. The
 * store behind the accessors is shared by the whole process, so it is pointed at a new path before
 * each row, and again whenever a test needs values to come from disk.
 */
#include "core/Prefs.h"
#include "core/SettingsStore.h"
#include "tests/support/FileScene.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

using Reader = std::function<QVariant()>;
using Writer = std::function<void(const QVariant &)>;

// Reads an accessor by its key name, keeping the accessor's own C++ type in the
// QVariant so that a test can tell 3 from 3.0 and "" from a null string.
QVariant readPref(const QString &name)
{
    // The table is built once, on the first call, but it holds functions and not values, so each
    // lookup asks the accessor afresh and sees the store in use at that moment.
    static const QHash<QString, Reader> readers{
        {"deleteColor", [] { return QVariant(Prefs::deleteColor()); }},
        {"changeColor", [] { return QVariant(Prefs::changeColor()); }},
        {"eraseColor", [] { return QVariant(Prefs::eraseColor()); }},
        {"lineWidth", [] { return QVariant(Prefs::lineWidth()); }},
        {"legend", [] { return QVariant(Prefs::legend()); }},
        {"deleteText", [] { return QVariant(Prefs::deleteText()); }},
        {"keyCode", [] { return QVariant(Prefs::keyCode()); }},
        {"keyMods", [] { return QVariant(Prefs::keyMods()); }},
        {"keyLabel", [] { return QVariant(Prefs::keyLabel()); }},
        {"saveFile", [] { return QVariant(Prefs::saveFile()); }},
        {"autoPaste", [] { return QVariant(Prefs::autoPaste()); }},
        {"pasteTarget", [] { return QVariant(Prefs::pasteTarget()); }},
    };
    // An unknown name gives an invalid QVariant, whose type matches no expected value, so a
    // misspelt row fails on the type comparison.
    const auto it = readers.constFind(name);
    return it == readers.constEnd() ? QVariant() : (*it)();
}

// Converts the value to the setter's own argument type and calls the setter. The result only tells
// whether the name is in the table; it says nothing about whether the file could be written, which
// the tests check on disk.
bool writePref(const QString &name, const QVariant &v)
{
    static const QHash<QString, Writer> writers{
        {"deleteColor", [](const QVariant &v) { Prefs::setDeleteColor(v.toInt()); }},
        {"changeColor", [](const QVariant &v) { Prefs::setChangeColor(v.toInt()); }},
        {"eraseColor", [](const QVariant &v) { Prefs::setEraseColor(v.toInt()); }},
        {"lineWidth", [](const QVariant &v) { Prefs::setLineWidth(v.toDouble()); }},
        {"legend", [](const QVariant &v) { Prefs::setLegend(v.toBool()); }},
        {"deleteText", [](const QVariant &v) { Prefs::setDeleteText(v.toString()); }},
        {"keyCode", [](const QVariant &v) { Prefs::setKeyCode(v.toInt()); }},
        {"keyMods", [](const QVariant &v) { Prefs::setKeyMods(v.toInt()); }},
        {"keyLabel", [](const QVariant &v) { Prefs::setKeyLabel(v.toString()); }},
        {"saveFile", [](const QVariant &v) { Prefs::setSaveFile(v.toBool()); }},
        {"autoPaste", [](const QVariant &v) { Prefs::setAutoPaste(v.toBool()); }},
        {"pasteTarget", [](const QVariant &v) { Prefs::setPasteTarget(v.toInt()); }},
    };
    const auto it = writers.constFind(name);
    if (it == writers.constEnd())
        return false;
    (*it)(v);
    return true;
}

// Gives -1 when the path cannot be examined, a value no real mode can equal. stat() follows links,
// so for a link this is the mode of the file behind it.
int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Drops the file type and keeps the permission bits with setuid, setgid and sticky: a regular
    // file's 0100600 becomes 0600.
    return int(st.st_mode & 07777);
}

// A file that cannot be opened and an empty one both give an empty array; callers that care about
// the difference check for existence separately.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Replaces the whole content. The QFile is destroyed on return, which flushes and closes it, so a
// store opened afterwards finds the bytes on disk.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The file's JSON object; *ok tells whether the file held one at all.
QJsonObject parsedObject(const QString &path, bool *ok)
{
    QJsonParseError error;
    // An array such as [1] parses without error, so the parse result alone is not enough and
    // isObject() is asked as well.
    const QJsonDocument doc = QJsonDocument::fromJson(readBytes(path), &error);
    *ok = error.error == QJsonParseError::NoError && doc.isObject();
    // Anything but an object gives an empty QJsonObject here, the same as a file holding {}. Only
    // *ok tells the two apart, and it is written on each call, so the pointer must not be null.
    return doc.object();
}

// Lists the copies kept of broken settings files, sorted by name. The pattern needs the text after
// ".broken-", so settings.json itself is not among them.
QStringList asideFiles(const QString &dirPath)
{
    return QDir(dirPath).entryList({QStringLiteral("settings.json.broken-*")}, QDir::Files, QDir::Name);
}

} // namespace

// Qt Test calls the private slots in the order they are declared, and calls init() before each
// data row. A slot ending in _data fills the table for the slot of the same name without that
// ending.
class TestPrefs : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, ahead of the first init(), and so sees the shared store before a test has given
    // it another path.
    void initTestCase();
    void init();

    void defaults_data();
    void defaults();
    void typedReads_data();
    void typedReads();
    void writeAndReadBack_data();
    void writeAndReadBack();
    void writeKeepsOtherKeys();
    void everyWriteLeavesValidJson();
    void filePermissions_data();
    void filePermissions();
    void failedWriteStillHoldsInProcess();
    void unparseableFile_data();
    void unparseableFile();
    void asideNeverReplacesEarlierCopies();
    void whatIsAtThePath_data();
    void whatIsAtThePath();
    void brokenFileBehindALinkIsKeptAside();
    void hotKeyText_data();
    void hotKeyText();

private:
    // A new store on the same file, as after a restart of the program.
    void restart() { SettingsStore::useSharedFile(m_path); }

    // Owns the current row's folder. Assigning a new one deletes the previous folder with all its
    // content.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The settings path handed to the store in init(). Nothing creates the file there, so a test
    // begins with no settings file unless it writes one.
    QString m_path;
};

void TestPrefs::initTestCase()
{
    // Test mode redirects QStandardPaths to separate locations. It has to be on before the shared
    // store is first asked for, or the path would be the one in the user's real configuration.
    QStandardPaths::setTestModeEnabled(true);
    // Whatever the program calls itself, the shared file is the Pelkan one.
    QCoreApplication::setApplicationName(QStringLiteral("not-pelkan"));
    // GenericConfigLocation does not contain the application name, so the expected path stays the
    // same under the changed name.
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Pelkan/settings.json");
    QCOMPARE(SettingsStore::shared().filePath(), expected);
}

void TestPrefs::init()
{
    // The new folder exists before the old one is removed, so the two cannot share a name. Until
    // useSharedFile() below, the shared store still refers to a path in the removed folder.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("settings.json"));
    SettingsStore::useSharedFile(m_path);
}

void TestPrefs::defaults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("deleteColor") << "deleteColor" << QVariant(0);
    QTest::newRow("changeColor") << "changeColor" << QVariant(1);
    QTest::newRow("eraseColor") << "eraseColor" << QVariant(-1);
    // The literal has to be 3.0: a plain 3 would make an int QVariant, and the comparison of types
    // would fail.
    QTest::newRow("lineWidth") << "lineWidth" << QVariant(3.0);
    QTest::newRow("legend") << "legend" << QVariant(true);
    QTest::newRow("deleteText") << "deleteText" << QVariant(QStringLiteral("Löschen"));
    QTest::newRow("keyCode") << "keyCode" << QVariant(14);
    QTest::newRow("keyMods") << "keyMods" << QVariant(768);
    QTest::newRow("keyLabel") << "keyLabel" << QVariant(QStringLiteral("E"));
    QTest::newRow("saveFile") << "saveFile" << QVariant(true);
    QTest::newRow("autoPaste") << "autoPaste" << QVariant(true);
    QTest::newRow("pasteTarget") << "pasteTarget" << QVariant(0);
}

void TestPrefs::defaults()
{
    QFETCH(QString, name);
    QFETCH(QVariant, expected);

    const QVariant actual = readPref(name);
    // QVariant compares numbers by value, so an int 3 equals a double 3.0. Comparing the types
    // first catches an accessor that returns the right number in the wrong type.
    QCOMPARE(actual.metaType(), expected.metaType());
    QCOMPARE(actual, expected);
    // Defaults are never registered: reading leaves the file unwritten.
    QVERIFY(!QFile::exists(m_path));
}

// A value of the wrong JSON type must give the key's default, not zero or a converted value, while
// a number that fits is returned as it stands, even when it looks out of range for the setting.
void TestPrefs::typedReads_data()
{
    QTest::addColumn<QString>("name");
    // Kept as raw text so that spellings such as 4.0 and 2e0 reach the parser unchanged. A text
    // value therefore carries its own quotation marks.
    QTest::addColumn<QByteArray>("stored"); // the value as it stands in the file
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("lineWidth text \"4\" is not a number") << "lineWidth" << QByteArray(R"("4")") << QVariant(3.0);
    QTest::newRow("lineWidth integer 4") << "lineWidth" << QByteArray("4") << QVariant(4.0);
    QTest::newRow("lineWidth 2.5") << "lineWidth" << QByteArray("2.5") << QVariant(2.5);
    QTest::newRow("lineWidth bool") << "lineWidth" << QByteArray("true") << QVariant(3.0);
    QTest::newRow("lineWidth null") << "lineWidth" << QByteArray("null") << QVariant(3.0);

    // Whole-number settings go by the value, not the spelling: 4.0 and 2e0 count as 4 and 2, but
    // 2.5 is neither rounded nor cut and gives the default 0.
    QTest::newRow("deleteColor 2.5 is not whole") << "deleteColor" << QByteArray("2.5") << QVariant(0);
    QTest::newRow("deleteColor 3") << "deleteColor" << QByteArray("3") << QVariant(3);
    QTest::newRow("deleteColor 4.0 is whole") << "deleteColor" << QByteArray("4.0") << QVariant(4);
    QTest::newRow("deleteColor 2e0 is whole") << "deleteColor" << QByteArray("2e0") << QVariant(2);
    QTest::newRow("deleteColor 9 not clamped") << "deleteColor" << QByteArray("9") << QVariant(9);
    QTest::newRow("changeColor text") << "changeColor" << QByteArray(R"("3")") << QVariant(1);
    QTest::newRow("changeColor 0") << "changeColor" << QByteArray("0") << QVariant(0);
    QTest::newRow("eraseColor -3 not clamped") << "eraseColor" << QByteArray("-3") << QVariant(-3);
    QTest::newRow("eraseColor 12 not clamped") << "eraseColor" << QByteArray("12") << QVariant(12);
    // The largest 32-bit int is 2147483647. Wrapping 3000000000 would give -1294967296, so
    // expecting the default -1 shows that the range is checked before the conversion.
    QTest::newRow("eraseColor beyond int") << "eraseColor" << QByteArray("3000000000") << QVariant(-1);
    QTest::newRow("eraseColor below int") << "eraseColor" << QByteArray("-3000000000") << QVariant(-1);
    QTest::newRow("eraseColor bool") << "eraseColor" << QByteArray("false") << QVariant(-1);
    QTest::newRow("keyCode as text") << "keyCode" << QByteArray(R"("20")") << QVariant(14);
    QTest::newRow("keyCode 20") << "keyCode" << QByteArray("20") << QVariant(20);
    QTest::newRow("keyMods array") << "keyMods" << QByteArray("[256]") << QVariant(768);
    QTest::newRow("keyMods object") << "keyMods" << QByteArray(R"({"v":256})") << QVariant(768);
    QTest::newRow("keyMods 4352") << "keyMods" << QByteArray("4352") << QVariant(4352);
    QTest::newRow("pasteTarget 7 not clamped") << "pasteTarget" << QByteArray("7") << QVariant(7);
    QTest::newRow("pasteTarget 1.5") << "pasteTarget" << QByteArray("1.5") << QVariant(0);

    // A number counts as false when it is zero and as true otherwise. Text is not interpreted:
    // "false" and "0" fall back to the default, which is true.
    QTest::newRow("legend false") << "legend" << QByteArray("false") << QVariant(false);
    QTest::newRow("legend number 0") << "legend" << QByteArray("0") << QVariant(false);
    QTest::newRow("legend number 0.0") << "legend" << QByteArray("0.0") << QVariant(false);
    QTest::newRow("legend number 1") << "legend" << QByteArray("1") << QVariant(true);
    QTest::newRow("legend text \"false\"") << "legend" << QByteArray(R"("false")") << QVariant(true);
    QTest::newRow("legend text \"0\"") << "legend" << QByteArray(R"("0")") << QVariant(true);
    QTest::newRow("legend null") << "legend" << QByteArray("null") << QVariant(true);
    QTest::newRow("saveFile false") << "saveFile" << QByteArray("false") << QVariant(false);
    // Guards against cutting to an int before the test for zero: 0.5 would become 0 and read as
    // false.
    QTest::newRow("saveFile 0.5") << "saveFile" << QByteArray("0.5") << QVariant(true);
    QTest::newRow("autoPaste 0") << "autoPaste" << QByteArray("0") << QVariant(false);
    QTest::newRow("autoPaste -1") << "autoPaste" << QByteArray("-1") << QVariant(true);

    // Empty text is a value of its own and must not be replaced by the default word.
    QTest::newRow("deleteText empty") << "deleteText" << QByteArray(R"("")") << QVariant(QString(""));
    QTest::newRow("deleteText umlauts")
        << "deleteText" << QByteArray(R"("Entfällt")") << QVariant(QStringLiteral("Entfällt"));
    QTest::newRow("deleteText number") << "deleteText" << QByteArray("5") << QVariant(QStringLiteral("Löschen"));
    QTest::newRow("deleteText null") << "deleteText" << QByteArray("null") << QVariant(QStringLiteral("Löschen"));
    QTest::newRow("keyLabel F12") << "keyLabel" << QByteArray(R"("F12")") << QVariant(QStringLiteral("F12"));
    QTest::newRow("keyLabel bool") << "keyLabel" << QByteArray("true") << QVariant(QStringLiteral("E"));
}

void TestPrefs::typedReads()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, stored);
    QFETCH(QVariant, expected);

    // Builds a one-key file, for instance one holding "lineWidth": 2.5. It is written without the
    // store's knowledge, so the restart is needed to keep an earlier store from answering.
    QVERIFY(writeBytes(m_path, "{\n  \"" + name.toUtf8() + "\": " + stored + "\n}\n"));
    restart();

    const QVariant actual = readPref(name);
    QCOMPARE(actual.metaType(), expected.metaType());
    QCOMPARE(actual, expected);
    // QString compares a null string and an empty one as equal, so the comparison above cannot
    // tell them apart. The row with empty text needs this extra check.
    if (expected.typeId() == QMetaType::QString)
        QCOMPARE(actual.toString().isNull(), false);
}

// Each value differs from its key's default, so a lost write that falls back to the default cannot
// pass.
void TestPrefs::writeAndReadBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("jsonType"); // QJsonValue::Type the file must hold

    // JSON has a single number type, so whole numbers and fractions are both reported as Double.
    const int number = QJsonValue::Double;
    const int boolean = QJsonValue::Bool;
    const int string = QJsonValue::String;

    QTest::newRow("deleteColor") << "deleteColor" << QVariant(4) << number;
    QTest::newRow("changeColor to 0") << "changeColor" << QVariant(0) << number;
    QTest::newRow("eraseColor") << "eraseColor" << QVariant(7) << number;
    QTest::newRow("lineWidth whole") << "lineWidth" << QVariant(5.0) << number;
    QTest::newRow("lineWidth fraction") << "lineWidth" << QVariant(2.5) << number;
    QTest::newRow("legend off") << "legend" << QVariant(false) << boolean;
    QTest::newRow("deleteText") << "deleteText" << QVariant(QStringLiteral("Weg damit")) << string;
    QTest::newRow("deleteText empty") << "deleteText" << QVariant(QString("")) << string;
    QTest::newRow("keyCode") << "keyCode" << QVariant(20) << number;
    QTest::newRow("keyMods") << "keyMods" << QVariant(4352) << number;
    QTest::newRow("keyLabel") << "keyLabel" << QVariant(QStringLiteral("Ä")) << string;
    QTest::newRow("saveFile off") << "saveFile" << QVariant(false) << boolean;
    QTest::newRow("autoPaste off") << "autoPaste" << QVariant(false) << boolean;
    QTest::newRow("pasteTarget") << "pasteTarget" << QVariant(2) << number;
}

// Looks at one write from three sides: the store that made it, the bytes on disk, and a new store
// that has only the file to go by.
void TestPrefs::writeAndReadBack()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(int, jsonType);

    QVERIFY(writePref(name, value));
    QCOMPARE(readPref(name), value);

    bool ok = false;
    const QJsonValue raw = parsedObject(m_path, &ok).value(name);
    QVERIFY(ok);
    QCOMPARE(int(raw.type()), jsonType);
    // Compared as text because a whole number may come back from JSON in another numeric type: 5
    // and 5.0 both print as "5".
    QCOMPARE(raw.toVariant().toString(), value.toString());

    restart();
    const QVariant afterRestart = readPref(name);
    QCOMPARE(afterRestart.metaType(), value.metaType());
    QCOMPARE(afterRestart, value);
}

// Changes two keys, one through a setter and one straight through the store, in a file that holds
// further keys. Rewriting the file must carry along even a key that is read here only by its
// literal name.
void TestPrefs::writeKeepsOtherKeys()
{
    QVERIFY(writeBytes(m_path, R"({"folder": "/home/anna/Bilder/Pelkan", "loginItemSet": true, "someLaterKey": [1, 2]})"));
    restart();

    Prefs::setDeleteColor(3);
    QVERIFY(SettingsStore::shared().setValue(QLatin1String(Prefs::loginItemSetKey), false).isDone());
    // Without this restart the values below could come from memory and would prove nothing about
    // the file.
    restart();

    const SettingsStore &store = SettingsStore::shared();
    QCOMPARE(Prefs::deleteColor(), 3);
    QCOMPARE(store.value(QLatin1String(Prefs::folderKey)).toString(), QStringLiteral("/home/anna/Bilder/Pelkan"));
    QCOMPARE(store.value(QLatin1String(Prefs::loginItemSetKey)), QJsonValue(false));
    QCOMPARE(store.value(QStringLiteral("someLaterKey")), QJsonValue(QJsonArray{1, 2}));
}

void TestPrefs::everyWriteLeavesValidJson()
{
    // keyCode comes first and last, so the second write has to replace 31 with 32. The eight
    // writes leave seven keys.
    const QList<std::pair<QString, QVariant>> writes{
        {"keyCode", 31},      {"keyMods", 2304},       {"keyLabel", "P"},   {"lineWidth", 12.0},
        {"legend", false},    {"deleteText", "Raus"},  {"pasteTarget", 1},  {"keyCode", 32},
    };
    QJsonObject expected;
    for (const auto &[name, value] : writes) {
        QVERIFY(writePref(name, value));
        expected.insert(name, QJsonValue::fromVariant(value));

        bool ok = false;
        const QJsonObject onDisk = parsedObject(m_path, &ok);
        QVERIFY2(ok, qPrintable("not a JSON object after writing " + name));
        // The whole object is compared, not just the new key, so defaults written along with it
        // would be noticed: after the first write the file may hold keyCode alone.
        QCOMPARE(onDisk, expected);
    }
    // No temporary files are left next to the settings.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("settings.json")});
}

// Modes are octal. The rows cover files and folders that are missing, too open, or executable
// before the write.
void TestPrefs::filePermissions_data()
{
    QTest::addColumn<QString>("relativeDir");   // folder of the settings file under the temporary dir
    QTest::addColumn<int>("existingDirMode");   // -1: the folders do not exist yet
    QTest::addColumn<int>("existingFileMode");  // -1: no file yet

    QTest::newRow("new file, new folders") << "a/b/Pelkan" << -1 << -1;
    QTest::newRow("new file, existing folder") << "Pelkan" << 0755 << -1;
    QTest::newRow("world-readable file") << "Pelkan" << 0755 << 0644;
    QTest::newRow("executable file") << "Pelkan" << 0700 << 0777;
}

void TestPrefs::filePermissions()
{
    QFETCH(QString, relativeDir);
    QFETCH(int, existingDirMode);
    QFETCH(int, existingFileMode);

    const QString dir = m_dir->filePath(relativeDir);
    const QString path = dir + QStringLiteral("/settings.json");
    if (existingDirMode >= 0) {
        QVERIFY(QDir().mkpath(dir));
        // The mode is set explicitly because the one given at creation depends on the process's
        // umask.
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), mode_t(existingDirMode)), 0);
    }
    if (existingFileMode >= 0) {
        // legend is stored as false, the opposite of its default, as a mark that shows later
        // whether the old content survived.
        QVERIFY(writeBytes(path, R"({"legend": false})"));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(existingFileMode)), 0);
    }

    SettingsStore::useSharedFile(path);
    Prefs::setKeyLabel(QStringLiteral("K"));

    // The mode is 0600 after the write whatever it was before: a file at 0644 or 0777 is tightened
    // too.
    QCOMPARE(modeOf(path), 0600);
    if (existingDirMode >= 0) {
        // A folder that was already there belongs to someone else's arrangement, so its mode must
        // not change.
        QCOMPARE(modeOf(dir), existingDirMode);
    } else {
        // Every folder that had to be created is private.
        for (QString d = dir; d != m_dir->path(); d = QFileInfo(d).path())
            QCOMPARE(modeOf(d), 0700);
    }
    // Reads the file again from disk. legend is true only in the rows without an earlier file,
    // where the default applies; in the others the stored false must have been kept.
    SettingsStore::useSharedFile(path);
    QCOMPARE(Prefs::keyLabel(), QStringLiteral("K"));
    QCOMPARE(Prefs::legend(), existingFileMode < 0);
}

void TestPrefs::failedWriteStillHoldsInProcess()
{
    // A regular file where the folder should be: no user, not even root, can write there.
    const QString blocker = m_dir->filePath(QStringLiteral("Pelkan"));
    // With a regular file in the place of a parent folder, neither the folder nor the settings
    // file can be created, whatever the permissions.
    QVERIFY(writeBytes(blocker, "not a folder"));
    const QString path = blocker + QStringLiteral("/settings.json");

    SettingsStore store(path);
    // Has to come before the call that warns. It also makes the test fail if no such warning is
    // printed, so the message itself is part of what is checked.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Einstellungen nicht gespeichert: ")));
    QVERIFY(store.setValue(QStringLiteral("keyCode"), 20).isFailed());
    QCOMPARE(store.value(QStringLiteral("keyCode")), QJsonValue(20));

    // The same failure once more through a setter, where the warning and the value read back are
    // what the test can observe.
    SettingsStore::useSharedFile(path);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Einstellungen nicht gespeichert: ")));
    Prefs::setPasteTarget(2);
    QCOMPARE(Prefs::pasteTarget(), 2);
    QCOMPARE(readBytes(blocker), QByteArray("not a folder"));
}

// keptAside tells whether the old content is worth a copy. Empty and blank files lose nothing when
// replaced, so no copy is expected for them.
void TestPrefs::unparseableFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("keptAside");

    QTest::newRow("not JSON") << QByteArray("deleteColor=3\nlegend=false\n") << true;
    QTest::newRow("truncated object") << QByteArray(R"({"deleteColor": 3, "legend": fal)") << true;
    // This row and the next two are valid JSON, yet not an object, and are treated like broken
    // files.
    QTest::newRow("array") << QByteArray(R"([{"deleteColor": 3}])") << true;
    QTest::newRow("number") << QByteArray("3") << true;
    QTest::newRow("null") << QByteArray("null") << true;
    // The length is given because the data contains zero bytes; without it the array would end at
    // the first of them.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\xff", 11) << true;
    // Trailing spaces are allowed in JSON, so only the size is wrong here: 18 bytes of object and
    // 1048576 spaces exceed 1 MiB.
    QTest::newRow("larger than 1 MiB") << QByteArray(R"({"deleteColor": 3})") + QByteArray(1 << 20, ' ') << true;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("only whitespace") << QByteArray(" \n\t\n") << false;
}

void TestPrefs::unparseableFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, keptAside);

    QVERIFY(writeBytes(m_path, content));
    restart();

    // Several rows contain a readable-looking deleteColor of 3. Expecting 0 shows that nothing is
    // salvaged from a file that is rejected as a whole.
    QCOMPARE(Prefs::deleteColor(), 0);
    QCOMPARE(Prefs::legend(), true);
    // Reading alone changes nothing on disk.
    QCOMPARE(readBytes(m_path), content);
    QVERIFY(asideFiles(m_dir->path()).isEmpty());

    // The first write is what moves the old content aside; up to here the folder holds the
    // unchanged file alone.
    Prefs::setPasteTarget(2);
    QCOMPARE(Prefs::pasteTarget(), 2);

    const QStringList aside = asideFiles(m_dir->path());
    if (keptAside) {
        QCOMPARE(aside.size(), 1);
        // The name ends in eight digits, a hyphen and six digits, with a further hyphen and number
        // allowed for when that name is taken.
        static const QRegularExpression name(QStringLiteral(R"(^settings\.json\.broken-\d{8}-\d{6}(-\d+)?$)"));
        QVERIFY2(name.match(aside.first()).hasMatch(), qPrintable(aside.first()));
        QCOMPARE(readBytes(m_dir->filePath(aside.first())), content);
    } else {
        QVERIFY2(aside.isEmpty(), qPrintable(aside.join(", ")));
    }

    bool ok = false;
    const QJsonObject onDisk = parsedObject(m_path, &ok);
    QVERIFY(ok);
    // The new file starts from nothing and holds just the key written above.
    QCOMPARE(onDisk, (QJsonObject{{"pasteTarget", 2}}));
}

void TestPrefs::asideNeverReplacesEarlierCopies()
{
    // Earlier copies under every name the next few seconds could produce, so the
    // new copy has to find a free name of its own.
    QHash<QString, QByteArray> earlier;
    const QDateTime now = QDateTime::currentDateTime();
    // Four seconds with two suffixes each give eight occupied names. If the write came later than
    // that, the test would still pass but no clash would have been tried.
    for (int s = 0; s < 4; ++s) {
        const QString stamp = now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        for (const QString &suffix : {QString(), QStringLiteral("-1")}) {
            const QString name = QStringLiteral("settings.json.broken-") + stamp + suffix;
            const QByteArray bytes = "earlier copy " + name.toUtf8();
            QVERIFY(writeBytes(m_dir->filePath(name), bytes));
            earlier.insert(name, bytes);
        }
    }

    const QByteArray broken("{ this is not json");
    QVERIFY(writeBytes(m_path, broken));
    restart();
    Prefs::setLegend(false);

    const QStringList aside = asideFiles(m_dir->path());
    // One more file than before means that the new copy did not take the place of an earlier one.
    QCOMPARE(aside.size(), earlier.size() + 1);
    int copiesOfBroken = 0;
    for (const QString &name : aside) {
        const QByteArray bytes = readBytes(m_dir->filePath(name));
        // Known names must still hold their own bytes. Any other name counts only if it holds the
        // broken content, so the total of one below rules out a wrong or missing copy.
        if (earlier.contains(name))
            QCOMPARE(bytes, earlier.value(name));
        else if (bytes == broken)
            ++copiesOfBroken;
    }
    QCOMPARE(copiesOfBroken, 1);
    restart();
    QCOMPARE(Prefs::legend(), false);
}

void TestPrefs::whatIsAtThePath_data()
{
    QTest::addColumn<Entry>("entry");
    // For the other rows this is a piece of the warning's text, and the file scene must be
    // unchanged after the write.
    QTest::addColumn<QString>("reason");  // empty: a regular file is behind it, read and replaced

    QTest::newRow("link to the settings") << Entry::linkToFile << QString();
    QTest::newRow("relative link chain") << Entry::relativeLinkChain << QString();
    QTest::newRow("dangling link") << Entry::danglingLink << "ins Leere";
    QTest::newRow("link to itself") << Entry::linkLoop << "ins Leere";
    QTest::newRow("folder") << Entry::folder << "Ordner";
    QTest::newRow("link to a folder") << Entry::linkToFolder << "Ordner";
    // Opening a FIFO for reading normally waits for a writer, and with a writer that sends nothing
    // the read itself waits. A store that tried either would hang the test.
    QTest::newRow("FIFO") << Entry::fifo << "Pipe";
    QTest::newRow("FIFO with a silent writer") << Entry::fifoWithSilentWriter << "Pipe";
    QTest::newRow("link to a FIFO") << Entry::linkToFifo << "Pipe";
    QTest::newRow("socket") << Entry::socket << "Socket";
    QTest::newRow("device like /dev/zero") << Entry::device << "Gerätedatei";
    QTest::newRow("link to a device like /dev/zero") << Entry::linkToDevice << "Gerätedatei";
}

// A settings file kept elsewhere (dotfiles in a repository) is read and
// replaced through its link; anything else at the path is neither read nor
// replaced, and each write says why it failed. Nothing blocks or reads on forever.
void TestPrefs::whatIsAtThePath()
{
    QFETCH(Entry, entry);
    QFETCH(QString, reason);

    FileScene scene;
    // On Linux, device 1:5 is /dev/zero, which never reaches an end, so reading it whole would not
    // finish.
    const QString path = scene.make(entry, R"({"legend": false, "keyCode": 20})", makedev(1, 5),
                                    QStringLiteral("settings.json"));
    if (path.isEmpty())
        QSKIP("this entry cannot be made here (mknod needs CAP_MKNOD)");
    // Taken before the store touches the path, so that later comparisons show what the store
    // itself changed. The two lists run in parallel: the same index means the same entry.
    const QStringList entries = scene.entries();
    const QList<Identity> identities = scene.identities();
    SettingsStore::useSharedFile(path);

    if (!reason.isEmpty()) {
        // The defaults, not the false and 20 given to the scene, show that nothing was read from
        // the path.
        QCOMPARE(Prefs::legend(), true);
        QCOMPARE(Prefs::keyCode(), 14);
        // The reason may stand anywhere after the fixed beginning. It is escaped so that it is
        // matched as plain text.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Einstellungen nicht gespeichert: .*")
                                                               + QRegularExpression::escape(reason)));
        Prefs::setPasteTarget(2);
        QCOMPARE(Prefs::pasteTarget(), 2);
        QCOMPARE(scene.entries(), entries);
        QCOMPARE(scene.identities(), identities);
        return;
    }
    QCOMPARE(Prefs::legend(), false);
    QCOMPARE(Prefs::keyCode(), 20);
    Prefs::setPasteTarget(2);
    // The same names as before mean that no temporary file and no broken copy was left behind.
    QCOMPARE(scene.entries(), entries);
    for (int i = 0; i < entries.size(); ++i) {
        // Only links must keep their identity. The regular file behind them may be replaced by a
        // new one, so its identity is not compared.
        if (identities.at(i).type == S_IFLNK)
            QCOMPARE(identityOf(scene.path(entries.at(i))), identities.at(i));
    }
    // Follows the links to the real file, whose content and mode are then checked directly.
    const QString file = QFileInfo(path).canonicalFilePath();
    bool ok = false;
    // ok needs no check of its own: a file that does not parse gives an empty object, which
    // differs from the three keys expected.
    QCOMPARE(parsedObject(file, &ok), (QJsonObject{{"legend", false}, {"keyCode", 20}, {"pasteTarget", 2}}));
    QCOMPARE(modeOf(file), 0600);
    SettingsStore::useSharedFile(path);
    QCOMPARE(Prefs::pasteTarget(), 2);
}

// The broken file is kept aside beside itself, and the link points at the new one.
void TestPrefs::brokenFileBehindALinkIsKeptAside()
{
    FileScene scene;
    const QByteArray broken("{ not json");
    const QString path = scene.make(Entry::linkToFile, broken, makedev(1, 5), QStringLiteral("settings.json"));
    QVERIFY(!path.isEmpty());
    SettingsStore::useSharedFile(path);
    Prefs::setLegend(false);

    // A write that renamed a new file over the path itself would have left a regular file here
    // instead of the link.
    QCOMPARE(identityOf(path).type, mode_t(S_IFLNK));
    // The copy is named after the file behind the link and not after settings.json, and lies in
    // the scene's folder.
    const QStringList aside = QDir(scene.folder()).entryList({QStringLiteral("real.broken-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readBytes(scene.path(aside.first())), broken);
    bool ok = false;
    QCOMPARE(parsedObject(scene.path("real"), &ok), (QJsonObject{{"legend", false}}));
}

// Read together, the rows give Strg as 256, Umschalt as 512, Alt as 2048 and Super as 4096. The
// names appear in the order Strg, Alt, Umschalt, Super, which is not the order of the bits, so
// 2560 reads "Alt+Umschalt".
void TestPrefs::hotKeyText_data()
{
    QTest::addColumn<QByteArray>("stored"); // the file's content
    QTest::addColumn<QString>("expected");

    // Both parts come from defaults: 768 is 512 + 256, and the label is E.
    QTest::newRow("empty store") << QByteArray("{}") << "Strg+Umschalt+E";
    QTest::newRow("all four") << QByteArray(R"({"keyMods": 6912, "keyLabel": "K"})") << "Strg+Alt+Umschalt+Super+K";
    QTest::newRow("Super and Strg") << QByteArray(R"({"keyMods": 4352})") << "Strg+Super+E";
    QTest::newRow("Alt and Strg, label absent") << QByteArray(R"({"keyMods": 2304})") << "Strg+Alt+E";
    QTest::newRow("Alt before Umschalt") << QByteArray(R"({"keyMods": 2560, "keyLabel": "F5"})") << "Alt+Umschalt+F5";
    QTest::newRow("Umschalt before Super") << QByteArray(R"({"keyMods": 4608, "keyLabel": "1"})") << "Umschalt+Super+1";
    // A stored 0 is a value, not a missing one: the default 768 must not step in, and the label
    // stands without a leading plus sign.
    QTest::newRow("no modifiers") << QByteArray(R"({"keyMods": 0, "keyLabel": "K"})") << "K";
    QTest::newRow("only an unknown bit") << QByteArray(R"({"keyMods": 1, "keyLabel": "K"})") << "K";
    QTest::newRow("unknown bits ignored")
        << QByteArray(R"({"keyMods": 75659})") // 768 + 1 + 2 + 8 + 128 + 1024 + 8192 + 65536
        << "Strg+Umschalt+E";
    // Each key falls back by itself. The text "4096" is not taken as Super but gives the default
    // modifiers, while the valid label Q is kept; the next row shows the reverse.
    QTest::newRow("keyMods as text") << QByteArray(R"({"keyMods": "4096", "keyLabel": "Q"})") << "Strg+Umschalt+Q";
    QTest::newRow("keyLabel not text") << QByteArray(R"({"keyMods": 2048, "keyLabel": 7})") << "Alt+E";
}

void TestPrefs::hotKeyText()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, expected);

    QVERIFY(writeBytes(m_path, stored));
    restart();
    QCOMPARE(Prefs::hotKeyText(), expected);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPrefs)
#include "tst_prefs.moc"
