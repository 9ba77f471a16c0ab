// Ink colours follow the settings; the tables are what the settings index.

#include "core/Palette.h"
#include "core/Prefs.h"
#include "tests/support/TestSupport.h"

#include <QTest>

// Checks which colour each ink gets from the two colour indices stored through Prefs, and which
// entries the palette tables hold. QtTest runs init before every data row, so m_settings is
// renewed before a row writes its own indices. Expected ink colours are given by name and looked
// up in Palette::colors(), while tables() pins sizes, order and some exact values of the tables
// themselves.
class TestPalette : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_settings.renew()); }

    void inkColorFollowsSettings_data()
    {
        QTest::addColumn<int>("deleteColor");
        QTest::addColumn<int>("changeColor");
        QTest::addColumn<QString>("red");
        QTest::addColumn<QString>("blue");
        QTest::newRow("defaults") << Prefs::defaultDeleteColor << Prefs::defaultChangeColor << "Pink" << "Cyan";
        // Indices count from zero, so 4 is the last of the five colours.
        QTest::newRow("chosen") << 2 << 4 << "Lime" << "Violett";
        QTest::newRow("same colour for both") << 3 << 3 << "Orange" << "Orange";
        // Only a hand-edited file holds these; each ink keeps its own default.
        QTest::newRow("index past the table") << 5 << 99 << "Pink" << "Cyan";
        QTest::newRow("negative index") << -1 << -7 << "Pink" << "Cyan";
    }
    void inkColorFollowsSettings()
    {
        QFETCH(int, deleteColor);
        QFETCH(int, changeColor);
        QFETCH(QString, red);
        QFETCH(QString, blue);
        Prefs::setDeleteColor(deleteColor);
        Prefs::setChangeColor(changeColor);
        // An unknown name yields an invalid QColor, which equals no valid colour, so a misspelt
        // row fails.
        auto named = [](const QString &name) {
            for (const NamedColor &entry : Palette::colors()) {
                if (entry.name == name)
                    return entry.color;
            }
            return QColor();
        };
        QCOMPARE(inkColor(Ink::red), named(red));
        QCOMPARE(inkColor(Ink::blue), named(blue));
        // Expected to be the same in every row: the two indices must not affect the erase ink.
        QCOMPARE(Palette::defaultErasePaint(), named(QStringLiteral("Orange")));
        QCOMPARE(inkColor(Ink::erase), Palette::defaultErasePaint());
    }

    void tables()
    {
        const QList<NamedColor> &colors = Palette::colors();
        QCOMPARE(colors.size(), 5);
        QCOMPARE(colors[0].color, QColor(0xFF, 0x5A, 0xA8));
        QCOMPARE(colors[4].name, QStringLiteral("Violett"));
        const QList<NamedColor> &paints = Palette::eraserColors();
        QCOMPARE(paints.size(), 8);
        QCOMPARE(paints[0].color, QColor(Qt::white));
        QCOMPARE(paints[1].color, QColor(Qt::black));
        QCOMPARE(paints[2].color, Palette::paper());
        // White, black and paper come first, so colour i sits at 3 + i, and colors[4] is
        // paints[7], the last of eight.
        for (int i = 0; i < colors.size(); ++i) {
            QCOMPARE(paints[3 + i].name, colors[i].name);
            QCOMPARE(paints[3 + i].color, colors[i].color);
        }
    }

    void inkFromRaw_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<bool>("exists");
        QTest::newRow("-1") << -1 << false;
        QTest::newRow("0") << 0 << true;
        QTest::newRow("2") << 2 << true;
        QTest::newRow("3") << 3 << false;
    }
    void inkFromRaw()
    {
        QFETCH(int, raw);
        QFETCH(bool, exists);
        // The leading :: is needed because the slot of the same name hides the free function here.
        const std::optional<Ink> ink = ::inkFromRaw(raw);
        QCOMPARE(ink.has_value(), exists);
        if (exists)
            QCOMPARE(int(*ink), raw);
    }

private:
    FreshSettings m_settings;
};

QTEST_GUILESS_MAIN(TestPalette)
#include "tst_palette.moc"
