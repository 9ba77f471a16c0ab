// Pieces compressed apart make one zlib stream that zlib's own inflate reads
// back whole, wherever the pieces' last blocks happen to end.

#include "core/ParallelDeflate.h"
#include "tests/support/Inflate.h"

#include <QRandomGenerator>
#include <QTest>


namespace {

using Pieces = std::vector<ParallelDeflate::Piece>;

// The same kind, size and seed give the same bytes, so a failing row can be repeated. Any kind
// other than "random" and "runs" falls through to the text, whose phrase is 29 characters long.
QByteArray content(const QString &kind, qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (qsizetype i = 0; i < size; ++i) {
        if (kind == QLatin1String("random"))
            bytes[i] = char(random.bounded(256));
        else if (kind == QLatin1String("runs"))
            bytes[i] = char((i / 300) % 3 ? 0 : 255);
        else  // text-like: repeated words with some noise
            bytes[i] = char("Markierung Bearbeiten Rahmen "[i % 29] + (random.bounded(40) == 0 ? 1 : 0));
    }
    return bytes;
}

// The zlib stream of the input's pieces after prefix; empty when compression fails.
QByteArray joined(const QByteArray &prefix, const QByteArray &input, const Pieces &pieces)
{
    std::optional<ParallelDeflate::Stream> stream =
        ParallelDeflate::compress(reinterpret_cast<const uint8_t *>(input.constData()), pieces);
    if (!stream)
        return {};
    QByteArray out = prefix;
    ParallelDeflate::append(out, std::move(*stream));
    return out;
}

// One piece per level, nearly equal in size; no levels give no pieces.
Pieces split(qsizetype size, const QList<int> &levels)
{
    Pieces pieces;
    for (qsizetype k = 0; k < levels.size(); ++k) {
        // Multiplying before dividing makes each end the next begin and the last end the full
        // size: 5 bytes in three pieces are cut at 1 and 3, giving lengths 1, 2 and 2.
        const qsizetype begin = size * k / levels.size(), end = size * (k + 1) / levels.size();
        pieces.push_back({size_t(end - begin), levels[k]});
    }
    return pieces;
}

} // namespace

// Each round trip compresses generated input in pieces, joins them and compares the inflated bytes
// with the input.
class TestParallelDeflate : public QObject
{
    Q_OBJECT

private slots:
    void piecesMakeOneStream_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<QList<int>>("levels");
        for (const QString kind : {"random", "runs", "text"}) {
            QTest::addRow("%s, one piece", qPrintable(kind)) << kind << qsizetype(200000) << QList<int>{6};
            // The odd size makes the pieces unequal: 150000 and 150001 bytes.
            QTest::addRow("%s, two pieces", qPrintable(kind)) << kind << qsizetype(300001) << QList<int>{7, 8};
            QTest::addRow("%s, four levels", qPrintable(kind)) << kind << qsizetype(400000) << QList<int>{1, 12, 4, 9};
            QTest::addRow("%s, tiny pieces", qPrintable(kind)) << kind << qsizetype(5) << QList<int>{6, 6, 6};
        }
        QTest::newRow("empty first piece") << "text" << qsizetype(1000) << QList<int>{6, 6};
    }
    void piecesMakeOneStream()
    {
        QFETCH(QString, kind);
        QFETCH(qsizetype, size);
        QFETCH(QList<int>, levels);
        const QByteArray input = content(kind, size, quint32(size));
        Pieces pieces = split(size, levels);
        // For 1000 bytes split would give 500 and 500, so the empty piece is set by hand.
        if (QByteArray(QTest::currentDataTag()) == "empty first piece")
            pieces = {{0, 6}, {size_t(size), 6}};
        const QByteArray out = joined("prefix", input, pieces);
        QVERIFY(out.startsWith("prefix"));
        // Skips the six bytes of "prefix", which append must have left in front of the stream.
        QCOMPARE(inflated(out.mid(6), size), input);
    }

    // A piece's last block ends anywhere in its last byte; sixty inputs of
    // different lengths and contents meet every position many times over.
    void everyEndingJoins()
    {
        for (quint32 seed = 0; seed < 60; ++seed) {
            // Sizes run from 3000 to 60643 bytes, with random content for even seeds and text for
            // odd ones.
            const qsizetype size = 3000 + qsizetype(seed) * 977;
            const QByteArray input = content(seed % 2 ? "text" : "random", size, seed);
            const QByteArray out = joined({}, input, split(size, {6, 6, 6}));
            QVERIFY2(inflated(out, size) == input, qPrintable(QString::number(seed)));
        }
    }

    void impossibleLevelOrNoPieceFails()
    {
        const QByteArray input = content("text", 1000, 1);
        // The first piece has a usable level, so one bad level among the pieces must fail the
        // whole call.
        QVERIFY(!ParallelDeflate::compress(reinterpret_cast<const uint8_t *>(input.constData()), split(1000, {6, 99})));
        // With no pieces there are no bytes to read, hence the null pointer.
        QVERIFY(!ParallelDeflate::compress(nullptr, {}));
    }
};

QTEST_GUILESS_MAIN(TestParallelDeflate)
#include "tst_paralleldeflate.moc"
