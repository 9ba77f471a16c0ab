// The delivery's choices and waits with a scripted window system: which
// target, how many checks, when the paste comes, and which notice.

#include "app/ClipboardPicture.h"
#include "app/Delivery.h"
#include "core/Prefs.h"
#include "core/SettingsStore.h"
#include "tests/support/ScriptedWindowSystem.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonValue>
#include <QMimeData>
#include <QTest>

namespace {

// 8 by 6 pixels, the size clipboardEntries() expects back from the decoded image.
QByteArray smallPng()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return encodedImage(image);
}

} // namespace

// Each test calls the delivery directly, with no flow or editor, and reads from the scripted
// window system which window was activated, how often the front window was checked and when the
// paste came.
class TestDelivery : public QObject
{
    Q_OBJECT

private:
    FreshSettings m_settings;

private slots:
    void init()
    {
        QVERIFY(m_settings.renew());
        // Every data row saves into a folder named after it, so the count of files at the end of a
        // test covers this one delivery only.
        SettingsStore::shared().setValue(QLatin1String(Prefs::folderKey),
                                         m_settings.folder() + QStringLiteral("/Bilder-%1").arg(QTest::currentDataTag()));
    }

    void pasteWaitsForTheTarget_data()
    {
        // Counted from zero, while the next column holds the number of checks made: 2 means in
        // front at the third check, so 3 checks. -1 stands for never.
        QTest::addColumn<int>("frontFromCheck");
        QTest::addColumn<int>("checks");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("in front at once") << 0 << 1 << true;
        QTest::newRow("in front at the third check") << 2 << 3 << true;
        // Index 10 is the eleventh and last check. A target that comes to the front there is still
        // pasted into; the next row shows that no twelfth check follows.
        QTest::newRow("in front at the last check") << 10 << 11 << true;
        QTest::newRow("never in front") << -1 << 11 << false;
    }
    void pasteWaitsForTheTarget()
    {
        QFETCH(int, frontFromCheck);
        QFETCH(int, checks);
        QFETCH(bool, pasted);
        ScriptedWindowSystem windows;
        windows.target = 42;
        windows.frontFromCheck = frontFromCheck;
        Delivery delivery(windows);
        QStringList notices;
        delivery.onNotice = [&notices](const QString &text) { notices << text; };
        delivery.deliver(smallPng(), WindowSystem::WindowId(42));
        QCOMPARE(windows.activated, QList<WindowSystem::WindowId>{42});
        // The longest wait is 11 checks of 0.15 s and the paste delay of 0.2 s, together 1.85 s,
        // well within the 3 s.
        QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty(), 3000);
        // Longer than a check interval and the paste delay together (0.35 s), so a late second
        // notice or a further check would show up in the comparisons below.
        QTest::qWait(400);
        QCOMPARE(notices, QStringList{pasted ? Delivery::pastedText() : Delivery::copiedText()});
        QCOMPARE(windows.checks, checks);
        if (pasted) {
            // Checks 0.15 s apart, the paste 0.2 s after the one that found the target.
            const qint64 expected = qint64(checks) * Delivery::checkInterval + Delivery::pasteDelay;
            // A lower bound, as timers may fire late but not early. The first check also waits one
            // interval: a target found at the third check gives 3 × 150 + 200 = 650 ms.
            QVERIFY2(windows.pastedAfterMs >= expected, qPrintable(QString::number(windows.pastedAfterMs)));
        } else {
            // The value -1 means that no paste was sent. The picture is then only on the
            // clipboard, as the notice says.
            QCOMPARE(windows.pastedAfterMs, -1);
        }
    }

    // Without a target or without automatic paste the notice says what to
    // do; "Gespeichert" only when a file was written.
    void noticeWithoutPaste_data()
    {
        QTest::addColumn<int>("pasteTarget");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("autoPaste");
        QTest::addColumn<bool>("input");
        QTest::addColumn<bool>("saveFile");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no previous window") << 0 << false << false << true << true << true << Delivery::pasteInChatText(true);
        QTest::newRow("no previous window, not saved") << 0 << false << false << true << true << false << "✓ Kopiert – im Chat Strg+V drücken";
        // A previous window exists here, but it does not replace the chosen chat client: the
        // notice still sends the user to the chat.
        QTest::newRow("ChatGPT not running") << 2 << true << false << true << true << true << "✓ Gespeichert & kopiert – im Chat Strg+V drücken";
        // The target is known in this row, so the notice asks only for the keys and does not
        // mention the chat.
        QTest::newRow("automatic paste off") << 0 << true << false << false << true << true << "✓ Gespeichert & kopiert – Strg+V drücken";
        QTest::newRow("automatic paste off, not saved") << 0 << true << false << false << true << false << "✓ Kopiert – Strg+V drücken";
        // There is a window to go to, since the client runs, but no keys can be sent to it. The
        // result is a request to press them, although automatic paste is on.
        QTest::newRow("no synthetic input") << 1 << false << true << true << false << true << Delivery::pressToPasteText(true);
    }
    void noticeWithoutPaste()
    {
        QFETCH(int, pasteTarget);
        QFETCH(bool, previous);
        QFETCH(bool, running);
        QFETCH(bool, autoPaste);
        QFETCH(bool, input);
        QFETCH(bool, saveFile);
        QFETCH(QString, notice);
        Prefs::setPasteTarget(pasteTarget);
        Prefs::setAutoPaste(autoPaste);
        Prefs::setSaveFile(saveFile);
        ScriptedWindowSystem windows;
        windows.target = 7;
        windows.input = input;
        if (running)
            windows.windowClasses = Delivery::classNames(pasteTarget);
        Delivery delivery(windows);
        QStringList notices;
        delivery.onNotice = [&notices](const QString &text) { notices << text; };
        // Both branches need the same type, so the id is wrapped in an optional by hand.
        delivery.deliver(smallPng(), previous ? std::optional<WindowSystem::WindowId>(7) : std::nullopt);
        // Compared without waiting: when no paste follows, the notice is given before deliver()
        // returns. The zero checks below confirm that no wait was begun.
        QCOMPARE(notices, QStringList{notice});
        QCOMPARE(windows.checks, 0);
        QCOMPARE(windows.pastedAfterMs, -1);
        // A folder that was never created lists no files, so the rows without saving get their 0
        // even then.
        QCOMPARE(QDir(qvariant_cast<QString>(SettingsStore::shared().value(QLatin1String(Prefs::folderKey)).toString()))
                     .entryList(QDir::Files).size(),
                 saveFile ? 1 : 0);
    }

    // Only the first call has a window to go back to. The second must be accepted and activate
    // nothing, which leaves 9 as the single entry.
    void cancelGivesTheFocusBack()
    {
        ScriptedWindowSystem windows;
        Delivery delivery(windows);
        QStringList notices;
        delivery.onNotice = [&notices](const QString &text) { notices << text; };
        delivery.cancelled(WindowSystem::WindowId(9));
        delivery.cancelled(std::nullopt);
        QCOMPARE(windows.activated, QList<WindowSystem::WindowId>{9});
        QVERIFY(notices.isEmpty());
    }

    // The clipboard: the exact bytes first, TIFF and the image made on demand;
    // bytes that are no picture are offered as they are and nothing else.
    void clipboardEntries()
    {
        const QByteArray png = smallPng();
        // No clipboard takes over the data here, so the test owns it and has to free it.
        std::unique_ptr<QMimeData> data(ClipboardPicture::mimeData(png));
        const QStringList formats = data->formats();
        QCOMPARE(formats.value(0), QStringLiteral("image/png"));
        QCOMPARE(formats.value(1), QStringLiteral("image/tiff"));
        QCOMPARE(data->data(QStringLiteral("image/png")), png);
        // A TIFF starts with its byte order, "II" for little-endian or "MM" for big-endian. Either
        // is valid, so the test accepts both.
        QVERIFY(data->data(QStringLiteral("image/tiff")).startsWith("II*") || data->data(QStringLiteral("image/tiff")).startsWith("MM"));
        QCOMPARE(qvariant_cast<QImage>(data->imageData()).size(), QSize(8, 6));

        std::unique_ptr<QMimeData> broken(ClipboardPicture::mimeData("not a picture"));
        // The whole list is compared: bytes that cannot be decoded must not promise a TIFF or an
        // image that could not be made on demand.
        QCOMPARE(broken->formats(), QStringList{QStringLiteral("image/png")});
        QVERIFY(!broken->hasImage());
    }
};

QTEST_MAIN(TestDelivery)
#include "tst_delivery.moc"
