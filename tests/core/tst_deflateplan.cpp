// Where the rows are cut into pieces compressed side by side, and at which
// level: every row in exactly one piece, and the cuts placed so that a piece
// of photographic rows, which takes longer, gets fewer of them.

#include "core/DeflatePlan.h"

#include <QTest>

namespace {

using Rows = std::vector<bool>;

// Rows of a 3840-pixel-wide picture: interface rows, with photographic rows
// in [photoBegin, photoEnd).
Rows rows(int count, int photoBegin = 0, int photoEnd = 0)
{
    Rows photographic(static_cast<size_t>(count));
    for (int y = photoBegin; y < photoEnd; ++y)
        photographic[size_t(y)] = true;
    return photographic;
}

constexpr size_t wideRow = 1 + 3 * 3840;

} // namespace

class TestDeflatePlan : public QObject
{
    Q_OBJECT

private slots:
    void cuts_data()
    {
        QTest::addColumn<Rows>("photographic");
        QTest::addColumn<size_t>("rowBytes");
        QTest::addColumn<int>("cores");
        QTest::addColumn<QList<int>>("levels");
        // Where the first cut may lie: the first piece's rows.
        QTest::addColumn<int>("firstAtLeast");
        QTest::addColumn<int>("firstAtMost");

        // The first piece is read again to join it: a little less than half.
        QTest::newRow("interface, two cores") << rows(2000) << wideRow << 2 << QList<int>{7, 7} << 800 << 950;
        QTest::newRow("photo, two cores") << rows(2000, 0, 2000) << wideRow << 2 << QList<int>{8, 8} << 850 << 999;
        // Photographic rows weigh more: the cut moves into them.
        QTest::newRow("photo below") << rows(2000, 1000, 2000) << wideRow << 2 << QList<int>{8, 8} << 1100 << 1400;
        QTest::newRow("photo above") << rows(2000, 0, 1000) << wideRow << 2 << QList<int>{8, 8} << 500 << 800;
        // A photo window: interface above and below, the photo in between.
        QTest::newRow("photo window") << rows(2160, 778, 1858) << wideRow << 2 << QList<int>{8, 8} << 1050 << 1300;
        QTest::newRow("one core") << rows(2000, 0, 300) << wideRow << 1 << QList<int>{8} << 2000 << 2000;
        QTest::newRow("four pieces at most") << rows(2000) << wideRow << 16 << QList<int>{7, 7, 7, 7} << 400 << 499;
        // Pieces of less than a megabyte are not worth a thread of their own.
        QTest::newRow("small picture") << rows(100) << wideRow << 2 << QList<int>{7} << 100 << 100;
        QTest::newRow("three megabytes, four cores") << rows(273) << wideRow << 4 << QList<int>{7, 7} << 110 << 130;
        QTest::newRow("one row") << rows(1, 0, 1) << size_t(4) << 2 << QList<int>{8} << 1 << 1;
        QTest::newRow("no cores reported") << rows(500) << wideRow << 0 << QList<int>{7} << 500 << 500;
    }
    void cuts()
    {
        QFETCH(Rows, photographic);
        QFETCH(size_t, rowBytes);
        QFETCH(int, cores);
        QFETCH(QList<int>, levels);
        QFETCH(int, firstAtLeast);
        QFETCH(int, firstAtMost);
        const std::vector<ParallelDeflate::Piece> pieces = DeflatePlan::pieces(photographic, rowBytes, cores);
        QList<int> pieceLevels;
        size_t bytes = 0;
        for (const ParallelDeflate::Piece &piece : pieces) {
            QVERIFY(piece.bytes >= rowBytes);  // at least one row
            QCOMPARE(piece.bytes % rowBytes, size_t(0));  // whole rows
            bytes += piece.bytes;
            pieceLevels.append(piece.level);
        }
        QCOMPARE(bytes, photographic.size() * rowBytes);
        QCOMPARE(pieceLevels, levels);
        const int firstRows = int(pieces.front().bytes / rowBytes);
        QVERIFY2(firstRows >= firstAtLeast && firstRows <= firstAtMost, qPrintable(QString::number(firstRows)));
    }

    void level_data()
    {
        QTest::addColumn<int>("photographicRows");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("level");
        QTest::newRow("interface") << 0 << 100 << 7;
        QTest::newRow("a few photographic rows") << 12 << 100 << 7;
        QTest::newRow("an eighth photographic") << 13 << 104 << 8;
        QTest::newRow("photo") << 100 << 100 << 8;
    }
    void level()
    {
        QFETCH(int, photographicRows);
        QFETCH(int, rows);
        QFETCH(int, level);
        QCOMPARE(DeflatePlan::level(photographicRows, rows), level);
    }
};

QTEST_GUILESS_MAIN(TestDeflatePlan)
#include "tst_deflateplan.moc"
