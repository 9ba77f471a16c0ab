// A desktop that chooses the hot key itself (the GlobalShortcuts portal): the
// key it reports is what the status menu, the tool tip and the settings show,
// the settings button asks the desktop to bind again instead of recording,
// and a desktop without global keys gets the command to bind instead. The
// portal itself is tested on a real desktop in wayland/.

#include "app/AppDelegate.h"
#include "app/KeyNames.h"
#include "core/HotKeyCombo.h"
#include "platform/none/NoScreenCapture.h"
#include "platform/none/NoWindowSystem.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The desktop's side, as the portal backend reports it.
class DesktopShortcut : public GlobalShortcut
{
    Q_OBJECT

public:
    bool offered = true;
    int binds = 0;
    QString reported;

    Binding bind(const HotKeyCombo &) override
    {
        ++binds;
        return offered ? Binding::bound : Binding::unsupported;
    }
    void release() override {}
    QString displayText() const override { return reported; }
    bool canRecordKeys() const override { return false; }
    QString manualBindingHint() const override
    {
        return offered ? QString() : QStringLiteral("Tastenkürzel für »pelkan --capture« selbst anlegen");
    }
    void report(const QString &trigger)
    {
        reported = trigger;
        emit displayTextChanged();
    }
};

class TestDesktopHotKey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("HOME", m_home.path().toLocal8Bit());
        KeyNames::install();
    }
    void init() { QVERIFY(m_settings.renew()); }
    void cleanup() { m_delegate.reset(); }

    void desktopsKeyShownEverywhere()
    {
        DesktopShortcut &shortcut = start(true);
        // Until the desktop answers, the wish stands.
        QCOMPARE(captureTitle(), QStringLiteral("Screenshot markieren (Strg+Umschalt+E)"));
        shortcut.report(QStringLiteral("Strg+Alt+K"));
        QCOMPARE(captureTitle(), QStringLiteral("Screenshot markieren (Strg+Alt+K)"));
        QCOMPARE(m_delegate->statusItem()->toolTip(), QStringLiteral("Pelkan – Strg+Alt+K"));
        m_delegate->openSettings();
        QCOMPARE(hotKeyButton()->text(), QStringLiteral("Strg+Alt+K"));
        // The user changed it in the desktop's settings while the window is open.
        shortcut.report(QStringLiteral("Super+P"));
        QCOMPARE(hotKeyButton()->text(), QStringLiteral("Super+P"));
        QCOMPARE(captureTitle(), QStringLiteral("Screenshot markieren (Super+P)"));
        QVERIFY(!hintLine());
    }

    // The button cannot record what goes to other programs: it asks the
    // desktop, which shows its own dialog.
    void settingsButtonBindsAgain()
    {
        DesktopShortcut &shortcut = start(true);
        QCOMPARE(shortcut.binds, 1);
        m_delegate->openSettings();
        QPushButton *button = hotKeyButton();
        const QString before = button->text();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(shortcut.binds, 2);
        QCOMPARE(button->text(), before);
        QVERIFY(m_delegate->hotKeyBound());
    }

    // No global keys on this desktop: nothing promised, the command named,
    // and the settings say how to bind it.
    void noGlobalKeys()
    {
        start(false);
        QVERIFY(!m_delegate->hotKeyBound());
        QCOMPARE(captureTitle(), QStringLiteral("Screenshot markieren (pelkan --capture)"));
        m_delegate->openSettings();
        QVERIFY(hintLine());
        QCOMPARE(hintLine()->text(), QStringLiteral("Tastenkürzel für »pelkan --capture« selbst anlegen"));
        QVERIFY(!hintLine()->isHidden());
    }

private:
    DesktopShortcut &start(bool offered)
    {
        auto shortcut = std::make_unique<DesktopShortcut>();
        shortcut->offered = offered;
        DesktopShortcut &raw = *shortcut;
        m_delegate = std::make_unique<AppDelegate>(std::make_unique<Platform>(
            Platform::Kind::portal, std::make_unique<NoScreenCapture>(), std::move(shortcut),
            std::make_unique<NoWindowSystem>()));
        m_delegate->start();
        return raw;
    }

    QString captureTitle() const { return m_delegate->statusMenu().menu()->actions().value(0)->text(); }

    QGridLayout *grid() const { return qobject_cast<QGridLayout *>(m_delegate->settings().window()->layout()); }
    QPushButton *hotKeyButton() const { return qobject_cast<QPushButton *>(grid()->itemAtPosition(0, 1)->widget()); }
    QLabel *hintLine() const
    {
        for (QLabel *label : m_delegate->settings().window()->findChildren<QLabel *>()) {
            if (label->wordWrap())
                return label;
        }
        return nullptr;
    }

    QTemporaryDir m_home;
    FreshSettings m_settings;
    std::unique_ptr<AppDelegate> m_delegate;
};

QTEST_MAIN(TestDesktopHotKey)
#include "tst_desktophotkey.moc"
