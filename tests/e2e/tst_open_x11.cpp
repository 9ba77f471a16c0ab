// Pictures that exist already, opened in Pelkan as a user opens them: a file
// named on the command line (also from another folder, with spaces, with a
// leading dash, through the menu entry's Exec line), a picture piped in
// (whole, slowly, garbage, too large, never ending) and the clipboard. Each
// runs the real program on Xvfb with openbox and a tray; the editor on
// screen is compared with the source pixels, a field is drawn and labelled,
// Return finishes, and the saved file, the clipboard (read by xclip) and the
// notice are checked.

#include "app/Delivery.h"
#include "app/PictureSource.h"
#include "tests/support/DesktopProcesses.h"
#include "tests/support/PelkanProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XWindows.h"
#include "tests/support/XvfbSession.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    while (process.state() != QProcess::NotRunning)
        QTest::qWait(10);
    QTest::qWait(60);
}

void moveTo(QPoint p)
{
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}

QByteArray xclip(const QString &target)
{
    QProcess process;
    process.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                            QStringLiteral("-t"), target, QStringLiteral("-o")});
    while (process.state() != QProcess::NotRunning)
        QTest::qWait(10);
    return process.readAllStandardOutput();
}

// A picture no part of the desktop looks like, so that it can be found on
// the screen pixel for pixel.
QImage sourcePicture()
{
    QImage image(360, 240, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(40 + x * 200 / 360, 30 + y * 200 / 240, (x * 7 + y * 3) % 200 + 40));
    return image;
}

QByteArray encoded(const QImage &image, const char *format, int dotsPerMeter = 0)
{
    QImage copy = image;
    if (dotsPerMeter) {
        copy.setDotsPerMeterX(dotsPerMeter);
        copy.setDotsPerMeterY(dotsPerMeter);
    }
    return encodedImage(copy, format);
}

// A PNG without a pHYs chunk: Qt writes one whenever the image has a resolution.
QByteArray withoutResolution(QByteArray png)
{
    const qsizetype at = png.indexOf("pHYs");
    if (at >= 4)
        png.remove(at - 4, 4 + 4 + 9 + 4);
    return png;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where the picture stands on the screen at full size, if it does.
std::optional<QPoint> findOnScreen(const QImage &picture)
{
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y + picture.height() <= screen.height(); ++y) {
        for (int x = 0; x + picture.width() <= screen.width(); ++x) {
            if (screen.pixel(x, y) != first)
                continue;
            bool same = true;
            for (int py = 0; same && py < picture.height(); ++py)
                for (int px = 0; same && px < picture.width(); ++px)
                    same = screen.pixel(x + px, y + py) == picture.pixel(px, py);
            if (same)
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// A run of `pelkan ARGS` as a shell runs it, optionally at the end of a pipe
// from a writer program; both end with the object, by their own process ids.
class Command
{
public:
    Command(const PelkanUser &user, const QStringList &arguments, const QString &folder = {},
            const QStringList &writer = {})
    {
        m_pelkan.setProcessEnvironment(user.environment());
        if (!folder.isEmpty())
            m_pelkan.setWorkingDirectory(folder);
        if (!writer.isEmpty()) {
            m_writer.setWorkingDirectory(folder);
            m_writer.setStandardOutputProcess(&m_pelkan);
            m_writer.start(writer.first(), writer.mid(1));
            m_writer.waitForStarted(5000);
        } else {
            m_pelkan.setStandardInputFile(QProcess::nullDevice());
        }
        m_pelkan.start(QStringLiteral(PELKAN_BINARY), arguments);
        m_pelkan.waitForStarted(5000);
    }
    ~Command()
    {
        for (QProcess *process : {&m_pelkan, &m_writer}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }
    // Waits while this process keeps serving the desktop; false on timeout.
    bool finish(int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_pelkan.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs)
            QTest::qWait(20);
        return m_pelkan.state() == QProcess::NotRunning;
    }
    bool isRunning() const { return m_pelkan.state() != QProcess::NotRunning; }
    int exitCode() const { return m_pelkan.exitStatus() == QProcess::NormalExit ? m_pelkan.exitCode() : -2; }
    QString errors() { return m_errors += QString::fromUtf8(m_pelkan.readAllStandardError()); }

private:
    QProcess m_writer;
    QProcess m_pelkan;
    QString m_errors;
};

// Pelkan's own line among what the decoders may have said before it.
bool saysUnreadable(const QString &errors)
{
    return errors.split(u'\n').contains(PictureSource::unreadableText());
}

} // namespace

class TestOpenX11 : public QObject
{
    Q_OBJECT

private:
    TrayPanel m_panel;
    PelkanUser m_user;
    std::unique_ptr<PelkanProcess> m_running;
    QTemporaryDir m_files;
    XWindows m_windows{qgetenv("DISPLAY")};
    const QImage m_picture = sourcePicture();
    const QByteArray m_png = withoutResolution(encoded(m_picture, "png"));

    QString picturesFolder() const { return m_user.home() + QStringLiteral("/Pictures/Pelkan"); }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return writeFile(path, bytes) ? path : QString();
    }

    std::optional<XWindow> editorWindow()
    {
        for (const XWindow &window : m_windows.all())
            if (window.viewable && !window.overrideRedirect && window.instance == "pelkan"
                && window.name == QLatin1String("Pelkan"))
                return window;
        return std::nullopt;
    }

    bool ensureRunning()
    {
        if (m_running && m_running->isRunning())
            return true;
        m_running = std::make_unique<PelkanProcess>(m_user);
        if (!m_running->start())
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(m_user.socket()) && timer.elapsed() < 15000)
            QTest::qWait(50);
        return QFileInfo::exists(m_user.socket());
    }

    // The editor shows the picture pixel for pixel; a labelled field drawn
    // and Return twice deliver it: one new file in the pictures folder with
    // the picture and the mark, the same bytes on the clipboard, the notice
    // for a picture that has no window to go back to. What the picture
    // came from is left as it was.
    void markAndCheckDelivery(const QImage &expected, bool otherStreamReading = false)
    {
        QTRY_VERIFY_WITH_TIMEOUT(editorWindow().has_value(), 15000);
        std::optional<QPoint> origin;
        QTRY_VERIFY_WITH_TIMEOUT((origin = findOnScreen(expected)).has_value(), 5000);
        moveTo(*origin + QPoint(30, 30));
        xdotool({QStringLiteral("mousedown"), QStringLiteral("3")});
        moveTo(*origin + QPoint(110, 80));
        xdotool({QStringLiteral("mouseup"), QStringLiteral("3")});
        xdotool({QStringLiteral("type"), QStringLiteral("Knopf")});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});

        // The notice shows for about two seconds: watched from the finish on.
        bool noticed = false;
        auto delivered = [this, &noticed] {
            noticed = noticed || m_windows.mappedNamed(Delivery::pasteInChatText(true)).has_value();
            return noticed && !editorWindow().has_value() && QDir(picturesFolder()).entryList(QDir::Files).size() == 1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(delivered(), 15000);
        const QString saved = QDir(picturesFolder()).filePath(QDir(picturesFolder()).entryList(QDir::Files).front());
        QVERIFY(saved.endsWith(QLatin1String(".png")));
        QVERIFY(QFileInfo(saved).fileName().startsWith(QLatin1String("Screenshot_")));
        const QByteArray png = readFile(saved);
        const QImage result = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(result.width(), expected.width());
        QVERIFY(result.height() >= expected.height());
        QCOMPARE(result.dotsPerMeterX(), 2835);  // 72 dpi: one pixel a point, on this screen
        // Untouched where nothing was drawn, changed where the field is.
        for (int y = 0; y < expected.height(); y += 3)
            for (int x = 220; x < expected.width(); x += 3)
                QCOMPARE(result.pixel(x, y), expected.pixel(x, y));
        bool marked = false;
        for (int x = 25; x < 120 && !marked; ++x)
            marked = result.pixel(x, 30) != expected.pixel(x, 30);
        QVERIFY(marked);
        QCOMPARE(xclip(QStringLiteral("image/png")), png);
        if (!otherStreamReading)
            QVERIFY(QDir(m_user.runtimeFolder() + QStringLiteral("/pelkan")).entryList(QDir::Files).isEmpty());
    }

    void clearPictures()
    {
        QDir(picturesFolder()).removeRecursively();
        // Names have a resolution of one second.
        QTest::qWait(1000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_user.isValid());
        QVERIFY(m_files.isValid());
        QVERIFY(m_windows.isConnected());
        QVERIFY(m_panel.start());
        QVERIFY(findOnScreen(m_picture) == std::nullopt);
    }
    void init()
    {
        clearPictures();
        moveTo(QPoint(700, 500));
    }

    // No Pelkan runs: `pelkan BILD` becomes the running Pelkan with the
    // picture open; an unreadable picture starts nothing at all.
    void startsPelkanWhenNoneRuns()
    {
        const QString bad = file(QStringLiteral("kaputt.png"), m_png.left(100));
        Command unreadable(m_user, {bad});
        QVERIFY(unreadable.finish());
        QCOMPARE(unreadable.exitCode(), 1);
        QVERIFY2(saysUnreadable(unreadable.errors()), qPrintable(unreadable.errors()));
        QVERIFY(!QFileInfo::exists(m_user.socket()));
        QVERIFY(!editorWindow());

        const QString path = file(QStringLiteral("erstes.png"), m_png);
        PelkanProcess first(m_user);
        QVERIFY(first.start({path}));
        markAndCheckDelivery(m_picture);
        QVERIFY(first.isRunning());  // it stays as the running Pelkan
        QCOMPARE(readFile(path), m_png);

        Command quit(m_user, {QStringLiteral("--quit")});
        QVERIFY(quit.finish());
        QCOMPARE(quit.exitCode(), 0);
        QVERIFY(first.finish());
        QCOMPARE(first.exitCode(), 0);
    }

    // Each way in, into the running Pelkan.
    void openedPictureTakesTheRoad_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"absolute path", "relative path", "spaces", "leading dash", "menu entry", "pipe",
                                "slow pipe", "JPEG pipe", "stated resolution", "clipboard"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void openedPictureTakesTheRoad()
    {
        QFETCH(QString, how);
        QVERIFY(ensureRunning());
        QImage expected = m_picture;
        int dotsPerMeter = 2835;
        QByteArray original = m_png;
        QString path;
        std::unique_ptr<Command> command;
        std::unique_ptr<QProcess> owner;
        const QString plain = file(QStringLiteral("bilder/bild.png"), m_png);
        if (how == QLatin1String("absolute path")) {
            path = plain;
            command = std::make_unique<Command>(m_user, QStringList{path});
        } else if (how == QLatin1String("relative path")) {
            path = plain;
            QDir().mkpath(m_files.filePath(QStringLiteral("anderswo/tief")));
            command = std::make_unique<Command>(m_user, QStringList{QStringLiteral("../../bilder/bild.png")},
                                                m_files.filePath(QStringLiteral("anderswo/tief")));
        } else if (how == QLatin1String("spaces")) {
            path = file(QStringLiteral("Mein Bild (Kopie) 2.png"), m_png);
            command = std::make_unique<Command>(m_user, QStringList{path});
        } else if (how == QLatin1String("leading dash")) {
            path = file(QStringLiteral("-reverse.png"), m_png);
            command = std::make_unique<Command>(m_user, QStringList{QStringLiteral("--"), QStringLiteral("-reverse.png")},
                                                m_files.path());
        } else if (how == QLatin1String("menu entry")) {
            // As a file manager runs "Öffnen mit Pelkan": %f becomes the path, one argument.
            path = file(QStringLiteral("Datei manager.png"), m_png);
            QString exec;
            for (const QString &line : QString::fromUtf8(readFile(QStringLiteral(PELKAN_DESKTOP_FILE))).split(u'\n'))
                if (line.startsWith(QLatin1String("Exec=")) && exec.isEmpty())
                    exec = line.mid(5);
            QStringList arguments = exec.split(u' ');
            QCOMPARE(arguments, (QStringList{QStringLiteral("pelkan"), QStringLiteral("%f")}));
            arguments.removeFirst();
            arguments.replaceInStrings(QStringLiteral("%f"), path);
            command = std::make_unique<Command>(m_user, arguments);
        } else if (how == QLatin1String("pipe")) {
            path = plain;
            command = std::make_unique<Command>(m_user, QStringList{QStringLiteral("-")}, QString(),
                                                QStringList{QStringLiteral("cat"), path});
        } else if (how == QLatin1String("slow pipe")) {
            path = plain;
            const QString script = QStringLiteral("head -c 100 \"$0\"; sleep 1; head -c 3000 \"$0\" | tail -c +101; "
                                                  "sleep 1; tail -c +3001 \"$0\"");
            command = std::make_unique<Command>(m_user, QStringList{QStringLiteral("-")}, QString(),
                                                QStringList{QStringLiteral("sh"), QStringLiteral("-c"), script, path});
        } else if (how == QLatin1String("JPEG pipe")) {
            original = encoded(m_picture, "jpeg");
            expected = QImage::fromData(original, "JPEG").convertToFormat(QImage::Format_RGB32);
            path = file(QStringLiteral("bild.jpg"), original);
            command = std::make_unique<Command>(m_user, QStringList{QStringLiteral("-")}, QString(),
                                                QStringList{QStringLiteral("cat"), path});
        } else if (how == QLatin1String("stated resolution")) {
            // 216 dpi: three pixels a point, whatever the screen; only the
            // export can show the full pixels then.
            original = encoded(m_picture, "png", 8504);
            path = file(QStringLiteral("fein.png"), original);
            command = std::make_unique<Command>(m_user, QStringList{QStringLiteral("-")}, QString(),
                                                QStringList{QStringLiteral("cat"), path});
            dotsPerMeter = 8504;
        } else if (how == QLatin1String("clipboard")) {
            path = plain;
            owner = std::make_unique<QProcess>();
            owner->start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                   QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                   QStringLiteral("image/png"), path});
            QVERIFY(owner->waitForStarted(5000));
            QTRY_COMPARE_WITH_TIMEOUT(xclip(QStringLiteral("image/png")), m_png, 5000);
            command = std::make_unique<Command>(m_user, QStringList{QStringLiteral("--clipboard")});
        }
        QVERIFY(command->finish());
        QCOMPARE(command->exitCode(), 0);
        QCOMPARE(command->errors(), QString());
        if (dotsPerMeter == 2835) {
            markAndCheckDelivery(expected);
        } else {
            // Shown at a third of its pixels: checked in the export only.
            QTRY_VERIFY_WITH_TIMEOUT(editorWindow().has_value(), 15000);
            QTest::qWait(500);
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            QTRY_COMPARE_WITH_TIMEOUT(QDir(picturesFolder()).entryList(QDir::Files).size(), 1, 15000);
            const QString saved = QDir(picturesFolder()).filePath(QDir(picturesFolder()).entryList(QDir::Files).front());
            const QImage result = QImage::fromData(readFile(saved), "PNG");
            QCOMPARE(result.dotsPerMeterX(), dotsPerMeter);
            QCOMPARE(result.width(), expected.width());
            const QString difference = pixelDifference(result.copy(expected.rect()), expected);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
        QCOMPARE(readFile(path), original);
        QVERIFY(m_running->isRunning());
        if (owner) {
            owner->kill();
            owner->waitForFinished(3000);
        }
    }

    // Nothing that cannot be read opens an editor; the asker hears why, and
    // the running Pelkan goes on.
    void unreadablePicturesAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("writer");  // a shell script for standard input; none for no pipe
        QTest::addColumn<QString>("said");
        QTest::newRow("not an image") << QStringList{QStringLiteral("notiz.txt")} << QString() << QString();
        QTest::newRow("missing file") << QStringList{QStringLiteral("fehlt.png")} << QString() << QString();
        QTest::newRow("a folder") << QStringList{QStringLiteral("bilder")} << QString() << QString();
        QTest::newRow("garbage on the pipe") << QStringList{QStringLiteral("-")}
                                             << QStringLiteral("yes Müll | head -c 20000; exec sleep 60")
                                             << QStringLiteral("kein Bild");
        QTest::newRow("more pixels than allowed")
            << QStringList{QStringLiteral("-")} << QStringLiteral("cat riesig.head; exec sleep 60")
            << QStringLiteral("mehr Pixel");
        QTest::newRow("empty pipe") << QStringList{QStringLiteral("-")} << QStringLiteral("true")
                                    << QStringLiteral("leer");
    }
    void unreadablePicturesAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, writer);
        QFETCH(QString, said);
        QVERIFY(ensureRunning());
        file(QStringLiteral("notiz.txt"), "Einkaufsliste\n");
        file(QStringLiteral("bilder/bild.png"), m_png);
        // A PNG header that states 30000 × 30000 pixels.
        QByteArray huge = m_png.left(33);
        huge.replace(16, 8, QByteArray::fromHex("0000753000007530"));
        file(QStringLiteral("riesig.head"), huge);
        std::unique_ptr<Command> command;
        if (writer.isEmpty())
            command = std::make_unique<Command>(m_user, arguments, m_files.path());
        else
            command = std::make_unique<Command>(m_user, arguments, m_files.path(),
                                                QStringList{QStringLiteral("sh"), QStringLiteral("-c"), writer});
        QVERIFY(command->finish(8000));  // long before any time limit
        QCOMPARE(command->exitCode(), 1);
        const QString errors = command->errors();
        QVERIFY2(saysUnreadable(errors), qPrintable(errors));
        QVERIFY2(errors.contains(said), qPrintable(errors));
        QTest::qWait(300);
        QVERIFY(!editorWindow());
        QVERIFY(m_running->isRunning());
        QVERIFY(QDir(m_user.runtimeFolder() + QStringLiteral("/pelkan")).entryList(QDir::Files).isEmpty());
    }

    // A writer that never closes its end: refused after the time limit,
    // while the running Pelkan opens and delivers another picture meanwhile.
    void stuckPipeKeepsNothingWaiting()
    {
        QVERIFY(ensureRunning());
        const QString path = file(QStringLiteral("bilder/bild.png"), m_png);
        Command stuck(m_user, {QStringLiteral("-")}, QString(),
                      {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("head -c 2000 \"$0\"; exec sleep 60"),
                       path});
        QTest::qWait(500);
        QVERIFY(stuck.isRunning());
        Command other(m_user, {path});
        QVERIFY(other.finish());
        QCOMPARE(other.exitCode(), 0);
        markAndCheckDelivery(m_picture, true);
        QVERIFY(stuck.finish(20000));
        QCOMPARE(stuck.exitCode(), 1);
        QVERIFY2(saysUnreadable(stuck.errors()), qPrintable(stuck.errors()));
        QVERIFY2(stuck.errors().contains(QStringLiteral("stockt")), qPrintable(stuck.errors()));
        QVERIFY(!editorWindow());
        QVERIFY(QDir(m_user.runtimeFolder() + QStringLiteral("/pelkan")).entryList(QDir::Files).isEmpty());
    }

    // While an editor is open, another picture brings it forward and is not
    // opened; the asker is told.
    void openEditorComesForward()
    {
        QVERIFY(ensureRunning());
        const QString path = file(QStringLiteral("bilder/bild.png"), m_png);
        Command first(m_user, {path});
        QVERIFY(first.finish());
        QCOMPARE(first.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(editorWindow().has_value(), 15000);
        const xcb_window_t shown = editorWindow()->id;
        Command second(m_user, {path});
        QVERIFY(second.finish());
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(second.errors().contains(QStringLiteral("schon ein Bild offen")), qPrintable(second.errors()));
        QCOMPARE(editorWindow()->id, shown);
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(!editorWindow().has_value(), 5000);
        // Cancelled: nothing saved.
        QTest::qWait(500);
        QVERIFY(QDir(picturesFolder()).entryList(QDir::Files).isEmpty());
    }

    // A clipboard without a picture: a notice on the screen and the reason
    // for the asker.
    void clipboardWithoutPicture_data()
    {
        QTest::addColumn<bool>("text");
        QTest::newRow("text on the clipboard") << true;
        QTest::newRow("nobody owns the clipboard") << false;
    }
    void clipboardWithoutPicture()
    {
        QFETCH(bool, text);
        QVERIFY(ensureRunning());
        QProcess owner;
        owner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard"), QStringLiteral("-t"),
                                              QStringLiteral("UTF8_STRING")});
        QVERIFY(owner.waitForStarted(5000));
        owner.write("nur Text");
        owner.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(xclip(QStringLiteral("UTF8_STRING")), QByteArray("nur Text"), 5000);
        if (!text) {
            owner.kill();
            owner.waitForFinished(3000);
        }
        Command command(m_user, {QStringLiteral("--clipboard")});
        QVERIFY(command.finish());
        QCOMPARE(command.exitCode(), 1);
        QVERIFY2(command.errors().contains(PictureSource::emptyClipboardText()), qPrintable(command.errors()));
        QTRY_VERIFY_WITH_TIMEOUT(m_windows.mappedNamed(PictureSource::emptyClipboardText()).has_value(), 5000);
        QVERIFY(!editorWindow());
        owner.kill();
        owner.waitForFinished(3000);
    }

    // On a screen at scale 2, a piped picture that states no resolution is
    // taken as a screenshot of it: two pixels a point, 144 dpi in the saved
    // file. A file keeps the rule of files (no statement: 72 dpi).
    void pipedPictureTakesTheScreenScale_data()
    {
        QTest::addColumn<bool>("piped");
        QTest::addColumn<int>("dotsPerMeter");
        QTest::newRow("pipe") << true << 5669;
        QTest::newRow("file") << false << 2835;
    }
    void pipedPictureTakesTheScreenScale()
    {
        QFETCH(bool, piped);
        QFETCH(int, dotsPerMeter);
        if (m_running && m_running->isRunning()) {
            Command quit(m_user, {QStringLiteral("--quit")});
            QVERIFY(quit.finish());
            QVERIFY(m_running->finish());
        }
        QProcess scaled;
        QProcessEnvironment environment = m_user.environment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        scaled.setProcessEnvironment(environment);
        scaled.start(QStringLiteral(PELKAN_BINARY), QStringList());
        QVERIFY(scaled.waitForStarted(5000));
        const auto stop = qScopeGuard([this, &scaled] {
            Command quit(m_user, {QStringLiteral("--quit")});
            quit.finish();
            if (!scaled.waitForFinished(5000))
                scaled.kill();
            scaled.waitForFinished(3000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_user.socket()), 15000);
        const QString path = file(QStringLiteral("bilder/bild.png"), m_png);
        std::unique_ptr<Command> command;
        if (piped)
            command = std::make_unique<Command>(m_user, QStringList{QStringLiteral("-")}, QString(),
                                                QStringList{QStringLiteral("cat"), path});
        else
            command = std::make_unique<Command>(m_user, QStringList{path});
        QVERIFY(command->finish());
        QCOMPARE(command->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(editorWindow().has_value(), 15000);
        QTest::qWait(500);
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_COMPARE_WITH_TIMEOUT(QDir(picturesFolder()).entryList(QDir::Files).size(), 1, 15000);
        const QString saved = QDir(picturesFolder()).filePath(QDir(picturesFolder()).entryList(QDir::Files).front());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(saved).size() > 0, 5000);
        QCOMPARE(QImage::fromData(readFile(saved), "PNG").dotsPerMeterX(), dotsPerMeter);
    }

    void cleanupTestCase()
    {
        if (!m_running)
            return;
        Command quit(m_user, {QStringLiteral("--quit")});
        quit.finish();
        m_running->finish();
    }
};

int main(int argc, char **argv)
{
    XvfbSession desktop;
    if (!desktop.isRunning()) {
        std::fputs("Xvfb and openbox are needed (test.sh installs them)\n", stderr);
        return 1;
    }
    qputenv("DISPLAY", desktop.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestOpenX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_open_x11.moc"
