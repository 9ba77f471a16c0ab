// Kept values are made once per key, and all are dropped together when a new
// one would pass the total cost, so that the memory they hold stays bounded.

#include "core/KeptValues.h"

#include <QTest>

class TestKeptValues : public QObject
{
    Q_OBJECT

private slots:
    void madeOncePerKey()
    {
        KeptValues<int, QString> kept(100);
        int made = 0;
        const auto value = [&](int key) {
            return kept.value(key, [&] { ++made; return QString::number(key); }, [](const QString &) { return 1; });
        };
        QCOMPARE(value(1), QStringLiteral("1"));
        QCOMPARE(value(2), QStringLiteral("2"));
        QCOMPARE(value(1), QStringLiteral("1"));
        QCOMPARE(made, 2);
    }

    // Costs 4, 4 and 4 fit into 10 only two at a time.
    void droppedTogetherPastTheTotalCost_data()
    {
        QTest::addColumn<QList<int>>("asked");
        QTest::addColumn<int>("made");
        QTest::newRow("within the total") << QList<int>{1, 2, 1, 2} << 2;
        QTest::newRow("a third drops the first two") << QList<int>{1, 2, 3, 1, 2} << 5;
        QTest::newRow("kept again after the drop") << QList<int>{1, 2, 3, 3, 3} << 3;
    }
    void droppedTogetherPastTheTotalCost()
    {
        QFETCH(QList<int>, asked);
        QFETCH(int, made);
        KeptValues<int, int> kept(10);
        int count = 0;
        for (int key : asked)
            QCOMPARE(kept.value(key, [&] { ++count; return key * 10; }, [](int) { return 4; }), key * 10);
        QCOMPARE(count, made);
    }
};

QTEST_GUILESS_MAIN(TestKeptValues)
#include "tst_keptvalues.moc"
