/*
 * Checks how a key combination is translated between its stored form and the forms used around it:
 * X keycodes, portal trigger strings, Qt modifier flags, the text shown to the user and the
 * settings file. The stored form is a key position, a set of modifier bits and a label, and
 * KeyPositions links the position to keycodes and keysym names. Where a translation has an
 * inverse, both directions are run and must meet again. Fixed examples anchor the numbers, and
 * loops over the whole table and the keycode range then cover the rest, so a table that is
 * consistent but wrong is caught by the examples.
 */
#include "core/HotKeyCombo.h"
#include "core/KeyPositions.h"
#include "core/Prefs.h"
#include "core/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

// Lets the flags type be used as a column in qtModifiers_data() and fetched again in
// qtModifiers().
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {
// Braces do not pass through the test macros.
HotKeyCombo combo(int keyCode, int keyMods, const QString &keyLabel)
{
    return {keyCode, keyMods, keyLabel};
}
} // namespace

class TestHotKeyCombo : public QObject
{
    Q_OBJECT

private slots:
    // storesInOrderAndReadsBack() first expects the default combination, so nothing stored by an
    // earlier test or run may be left in the settings.
    void init() { QVERIFY(m_settings.renew()); }

    void text_data();
    void text();
    void storesInOrderAndReadsBack();

    void positionsAnchoredToKnownKeycodes_data();
    void positionsAnchoredToKnownKeycodes();
    void everyTableKeyBothWays();
    void tableHasNoDuplicates();
    void everyXkbKeycodeBothWays();
    void modifierKeysHaveNoPosition_data();
    void modifierKeysHaveNoPosition();
    void unknownPositions_data();
    void unknownPositions();

    void portalTrigger_data();
    void portalTrigger();
    void everyNamedKeyTriggersBothWays();
    void badTriggers_data();
    void badTriggers();

    void qtModifiers_data();
    void qtModifiers();

private:
    FreshSettings m_settings;
};

void TestHotKeyCombo::text_data()
{
    QTest::addColumn<int>("mods");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("expected");

    // Modifiers are single bits: 256 Strg, 512 Umschalt, 2048 Alt, 4096 Super. So 768 is 256 +
    // 512, and 6912 is the four together. The text has a fixed order, Strg, Alt, Umschalt, Super,
    // which is not the order of the bit values.
    QTest::newRow("default") << 768 << "E" << "Strg+Umschalt+E";
    QTest::newRow("all four") << 6912 << "K" << "Strg+Alt+Umschalt+Super+K";
    QTest::newRow("Super and Strg") << 4352 << "E" << "Strg+Super+E";
    QTest::newRow("Alt before Umschalt") << 2560 << "F5" << "Alt+Umschalt+F5";
    QTest::newRow("Umschalt before Super") << 4608 << "1" << "Umschalt+Super+1";
    QTest::newRow("none") << 0 << "K" << "K";
    // Only the four known bits may show in the text. 1024 lies between Umschalt and Alt and is
    // ignored like the others, so stray bits in a stored number do not change what the user reads.
    QTest::newRow("unknown bits ignored") << (768 | 1 | 2 | 8 | 128 | 1024 | 8192 | 65536) << "E" << "Strg+Umschalt+E";
    QTest::newRow("empty label") << 256 << "" << "Strg+";
}

void TestHotKeyCombo::text()
{
    QFETCH(int, mods);
    QFETCH(QString, label);
    QFETCH(QString, expected);
    // The key code is 14 in every case while the labels vary, which shows that the text is built
    // from the label and not looked up from the position.
    QCOMPARE(combo(14, mods, label).text(), expected);
}

void TestHotKeyCombo::storesInOrderAndReadsBack()
{
    // With nothing stored, reading gives the same combination as a default-constructed one, so the
    // default is defined once for both.
    QCOMPARE(HotKeyCombo::fromPrefs(), HotKeyCombo{});
    QCOMPARE(HotKeyCombo{}.text(), QStringLiteral("Strg+Umschalt+E"));

    const HotKeyCombo combo{40, HotKeyCombo::ctrl | HotKeyCombo::alt | HotKeyCombo::shift | HotKeyCombo::super,
                            QStringLiteral("K")};
    combo.store();
    QCOMPARE(HotKeyCombo::fromPrefs(), combo);
    QCOMPARE(Prefs::hotKeyText(), QStringLiteral("Strg+Alt+Umschalt+Super+K"));

    // The file is read directly, past the settings object, so store() must have written it by now.
    // The key names and the plain numbers are pinned here, because renaming one would lose
    // combinations that users have already saved.
    QFile file(SettingsStore::shared().filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(json.value("keyCode"), QJsonValue(40));
    QCOMPARE(json.value("keyMods"), QJsonValue(6912));
    QCOMPARE(json.value("keyLabel"), QJsonValue("K"));
}

void TestHotKeyCombo::positionsAnchoredToKnownKeycodes_data()
{
    // X keycodes as xev prints them on a PC keyboard with the evdev driver.
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("xkbKeycode");
    // Positions below 1000 agree with the virtual key codes of macOS, such as 0 for A and 49 for
    // the space bar, and follow no order that could be computed. They have to come from a table,
    // which is why single keys are spelled out here.
    QTest::newRow("E") << 14 << 26;
    QTest::newRow("A") << 0 << 38;
    QTest::newRow("Q") << 12 << 24;
    QTest::newRow("1") << 18 << 10;
    QTest::newRow("space") << 49 << 65;
    QTest::newRow("Tab") << 48 << 23;
    QTest::newRow("Return") << 36 << 36;
    QTest::newRow("Escape") << 53 << 9;
    QTest::newRow("F1") << 122 << 67;
    QTest::newRow("F12") << 111 << 96;
    QTest::newRow("Left") << 123 << 113;
    QTest::newRow("Delete") << 117 << 119;
    QTest::newRow("ISO key beside left Shift") << 10 << 94;
    // A key without a shared code gets 1000 plus its evdev code. X keycodes are evdev codes plus
    // 8, so Print at keycode 107 has evdev code 99 and position 1099.
    QTest::newRow("Print") << 1099 << 107;
    QTest::newRow("Pause") << 1119 << 127;
}

void TestHotKeyCombo::positionsAnchoredToKnownKeycodes()
{
    QFETCH(int, position);
    QFETCH(int, xkbKeycode);
    QCOMPARE(KeyPositions::xkbKeycode(position), std::optional<int>(xkbKeycode));
    QCOMPARE(KeyPositions::positionOfXkbKeycode(xkbKeycode), std::optional<int>(position));
    QCOMPARE(combo(position, 768, QString()).xkbKeycode(), std::optional<int>(xkbKeycode));
}

void TestHotKeyCombo::everyTableKeyBothWays()
{
    for (const KeyPositions::Entry &entry : KeyPositions::table()) {
        const std::optional<int> keycode = KeyPositions::xkbKeycode(entry.position);
        // An empty result also fails this comparison, so the keycode can be dereferenced on the
        // next line.
        QVERIFY2(keycode == entry.evdev + 8, qPrintable(QString::number(entry.position)));
        QCOMPARE(KeyPositions::positionOfXkbKeycode(*keycode), std::optional<int>(entry.position));
        // An entry may have an empty keysym. Such a key still has a position and a keycode, but no
        // name to look up in either direction.
        if (*entry.keysym) {
            QCOMPARE(KeyPositions::keysymName(entry.position), QLatin1String(entry.keysym));
            QCOMPARE(KeyPositions::positionOfKeysymName(QLatin1String(entry.keysym)), std::optional<int>(entry.position));
        }
    }
}

void TestHotKeyCombo::tableHasNoDuplicates()
{
    // Lookups run from positions, from evdev codes and from names. If two entries shared one of
    // these, a search could find only one of them, and the other key would come back as a
    // different one.
    QSet<int> positions;
    QSet<int> evdevs;
    QSet<QString> names;
    for (const KeyPositions::Entry &entry : KeyPositions::table()) {
        QVERIFY2(!positions.contains(entry.position), qPrintable(QString::number(entry.position)));
        QVERIFY2(!evdevs.contains(entry.evdev), qPrintable(QString::number(entry.evdev)));
        positions << entry.position;
        evdevs << entry.evdev;
        if (*entry.keysym) {
            QVERIFY2(!names.contains(QLatin1String(entry.keysym)), entry.keysym);
            names << QLatin1String(entry.keysym);
        }
        // Keeps the table's positions apart from the computed ones, which start at linuxOnlyBase.
        // A table entry above it could be mistaken for another key's evdev code.
        QVERIFY(entry.position < KeyPositions::linuxOnlyBase);
    }
}

// Every key an X server can report comes back as the same keycode, whether the
// table knows it or it gets a Linux-only position.
void TestHotKeyCombo::everyXkbKeycodeBothWays()
{
    int withPosition = 0;
    // The loop starts below and ends above the range of X keycodes, so a position given to a
    // number outside 9 to 255 is caught as well.
    for (int keycode = 0; keycode <= 300; ++keycode) {
        const std::optional<int> position = KeyPositions::positionOfXkbKeycode(keycode);
        if (!position)
            continue;
        ++withPosition;
        QVERIFY2(keycode >= 9 && keycode <= 255, qPrintable(QString::number(keycode)));
        QCOMPARE(KeyPositions::xkbKeycode(*position), std::optional<int>(keycode));
    }
    // 9 to 255 are 247 keycodes, and without the ten listed in modifierKeysHaveNoPosition_data()
    // 237 remain. The count is needed because the loop skips keycodes without a position and would
    // also pass if there were none at all.
    QCOMPARE(withPosition, 247 - 10); // 9..255 without the ten modifier and lock keys
}

void TestHotKeyCombo::modifierKeysHaveNoPosition_data()
{
    QTest::addColumn<int>("xkbKeycode");
    QTest::newRow("Control_L") << 37;
    QTest::newRow("Control_R") << 105;
    QTest::newRow("Shift_L") << 50;
    QTest::newRow("Shift_R") << 62;
    QTest::newRow("Alt_L") << 64;
    QTest::newRow("ISO_Level3_Shift") << 108;
    QTest::newRow("Super_L") << 133;
    QTest::newRow("Super_R") << 134;
    QTest::newRow("Caps_Lock") << 66;
    QTest::newRow("Num_Lock") << 77;
    QTest::newRow("below the X range") << 7;
    QTest::newRow("above the X range") << 256;
}

void TestHotKeyCombo::modifierKeysHaveNoPosition()
{
    QFETCH(int, xkbKeycode);
    QCOMPARE(KeyPositions::positionOfXkbKeycode(xkbKeycode), std::nullopt);
    // The two cases outside the X range have no Linux-only position to try. For the others the way
    // back must be closed too: Control_L, keycode 37, would be 1000 + 37 − 8 = 1029, and that
    // position must give no keycode.
    if (xkbKeycode >= 8 && xkbKeycode <= 255)
        QCOMPARE(KeyPositions::xkbKeycode(KeyPositions::linuxOnlyBase + xkbKeycode - 8), std::nullopt);
}

void TestHotKeyCombo::unknownPositions_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("negative") << -1;
    QTest::newRow("Command key") << 55;
    QTest::newRow("gap 52") << 52;
    QTest::newRow("Num Lock / clear") << 71;
    QTest::newRow("just past the shared codes") << 127;
    // E has evdev code 18 but already has the shared position 14. Accepting 1018 as well would
    // give one key two positions, and two equal combinations would compare as different.
    QTest::newRow("Linux-only code of E, which has a shared one") << 1018;
    QTest::newRow("Linux-only base") << 1000;
    // 1248 stands for evdev code 248, which would be keycode 256, one past the largest X keycode.
    QTest::newRow("beyond X keycodes") << 1248;
    QTest::newRow("huge") << 65535;
}

void TestHotKeyCombo::unknownPositions()
{
    QFETCH(int, position);
    QCOMPARE(KeyPositions::xkbKeycode(position), std::nullopt);
    QCOMPARE(combo(position, 768, "E").portalTrigger(), std::nullopt);
}

void TestHotKeyCombo::portalTrigger_data()
{
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<int>("mods");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("label"); // as read back from the trigger

    // The trigger uses the keysym name, in lower case for letters, while the label read back is in
    // upper case. Super is written LOGO, and names such as space or comma are kept as they are.
    QTest::newRow("default") << 14 << 768 << "CTRL+SHIFT+e" << "E";
    QTest::newRow("all four, fixed order") << 40 << 6912 << "CTRL+ALT+SHIFT+LOGO+k" << "K";
    QTest::newRow("Super alone") << 122 << 4096 << "LOGO+F1" << "F1";
    QTest::newRow("no modifiers") << 49 << 0 << "space" << "space";
    QTest::newRow("digit") << 18 << 2048 << "ALT+1" << "1";
    QTest::newRow("Print") << 1099 << 256 << "CTRL+Print" << "Print";
    QTest::newRow("punctuation") << 43 << 256 << "CTRL+comma" << "comma";
}

void TestHotKeyCombo::portalTrigger()
{
    QFETCH(int, keyCode);
    QFETCH(int, mods);
    QFETCH(QString, trigger);
    QFETCH(QString, label);

    // The label "x" must not appear in the trigger, which is made from position and modifiers
    // alone. Reading the trigger back therefore has to produce a label of its own.
    QCOMPARE(combo(keyCode, mods, "x").portalTrigger(), std::optional<QString>(trigger));
    QCOMPARE(HotKeyCombo::fromPortalTrigger(trigger), std::optional<HotKeyCombo>(combo(keyCode, mods, label)));
}

void TestHotKeyCombo::everyNamedKeyTriggersBothWays()
{
    for (const KeyPositions::Entry &entry : KeyPositions::table()) {
        const std::optional<QString> trigger = HotKeyCombo{entry.position, HotKeyCombo::ctrl, "x"}.portalTrigger();
        // A key without a keysym name gives no trigger at all, not one made of modifiers only.
        if (!*entry.keysym) {
            QCOMPARE(trigger, std::nullopt);
            continue;
        }
        QVERIFY(trigger);
        const std::optional<HotKeyCombo> back = HotKeyCombo::fromPortalTrigger(*trigger);
        // Only position and modifiers are compared. The label "x" is not part of the trigger and
        // cannot come back from it.
        QVERIFY2(back && back->keyCode == entry.position && back->keyMods == HotKeyCombo::ctrl, qPrintable(*trigger));
    }
}

void TestHotKeyCombo::badTriggers_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("empty") << "";
    QTest::newRow("unknown key") << "CTRL+XF86Launch1";
    // Each of these differs from a valid trigger such as CTRL+e in one respect. Modifier names and
    // keysym names are matched with their case, so ctrl+e and CTRL+E are both refused instead of
    // being guessed at.
    QTest::newRow("modifier in lower case") << "ctrl+e";
    QTest::newRow("unknown modifier") << "HYPER+e";
    QTest::newRow("upper-case keysym") << "CTRL+E";
    QTest::newRow("trailing plus") << "CTRL+";
}

void TestHotKeyCombo::badTriggers()
{
    QFETCH(QString, trigger);
    QCOMPARE(HotKeyCombo::fromPortalTrigger(trigger), std::nullopt);
}

void TestHotKeyCombo::qtModifiers_data()
{
    QTest::addColumn<int>("mods");
    QTest::addColumn<Qt::KeyboardModifiers>("qt");
    QTest::newRow("none") << 0 << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl") << 256 << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Shift") << 512 << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Alt") << 2048 << Qt::KeyboardModifiers(Qt::AltModifier);
    // Qt calls this key Meta, and the stored bit 4096 has to match that flag in both directions.
    QTest::newRow("Super is Qt's Meta") << 4096 << Qt::KeyboardModifiers(Qt::MetaModifier);
    QTest::newRow("all") << 6912
                         << (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
}

void TestHotKeyCombo::qtModifiers()
{
    QFETCH(int, mods);
    QFETCH(Qt::KeyboardModifiers, qt);
    QCOMPARE(combo(14, mods, "E").qtModifiers(), qt);
    // The way back must give the same number, so a combination recorded from a Qt key event equals
    // the stored one bit for bit.
    QCOMPARE(HotKeyCombo::modsFromQt(qt), mods);
    // Keypad and group switch say nothing about the combination.
    QCOMPARE(HotKeyCombo::modsFromQt(qt | Qt::KeypadModifier | Qt::GroupSwitchModifier), mods);
}

// Nothing here draws or opens a window, so the test runs with a core application and needs no
// display.
QTEST_GUILESS_MAIN(TestHotKeyCombo)
#include "tst_hotkeycombo.moc"
