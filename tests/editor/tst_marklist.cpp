// The marks' one way to change: every change that alters the list is
// reported once, with the mark before and after and a new version, and a
// change that alters nothing is not reported at all.

#include "editor/MarkList.h"

#include <QTest>

#include <functional>

namespace {

// Runs edits on a list of two marks and checks what each edit returns, what the onChange listener
// hears and how far the version moves. A data row carries its edit as a function that takes the
// list, so one test body serves several kinds of edit. Both bodies build a fresh list with
// twoMarks(), then attach the listener and read the version before they call the edit, so the two
// appends that build the list don't count. Expected marks come from stroke(), whose fixed points
// let them differ only in ink and text.
Mark stroke(Ink ink, QString text = {})
{
    return Mark{Tool::pen, ink, {{1, 1}, {5, 5}}, std::move(text), 3, std::nullopt};
}

// Two marks: a red one labelled "weg", then a blue one.
MarkList twoMarks()
{
    MarkList marks;
    marks.append(stroke(Ink::red, QStringLiteral("weg")));
    marks.append(stroke(Ink::blue));
    return marks;
}

} // namespace

using Edit = std::function<std::optional<MarkChange>(MarkList &)>;
// QTest keeps column values by their meta type, and the macro has to stand outside any namespace,
// hence its place after the unnamed one.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(MarkChange::Kind)
Q_DECLARE_METATYPE(std::optional<Mark>)

class TestMarkList : public QObject
{
    Q_OBJECT

private slots:
    void changesAreReported_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<MarkChange::Kind>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<std::optional<Mark>>("before");
        QTest::addColumn<std::optional<Mark>>("after");
        using Kind = MarkChange::Kind;
        // The list holds places 0 and 1, so the new mark is reported at 2 and has no mark before
        // it.
        QTest::newRow("append") << Edit([](MarkList &m) { return m.append(stroke(Ink::erase)); }) << Kind::appended
                                << 2 << std::optional<Mark>() << std::optional(stroke(Ink::erase));
        QTest::newRow("remove the last") << Edit([](MarkList &m) { return m.removeLast(); }) << Kind::removed << 1
                                         << std::optional(stroke(Ink::blue)) << std::optional<Mark>();
        QTest::newRow("text of the first")
            << Edit([](MarkList &m) { return m.setText(0, QStringLiteral("neu")); }) << Kind::text << 0
            << std::optional(stroke(Ink::red, QStringLiteral("weg")))
            << std::optional(stroke(Ink::red, QStringLiteral("neu")));
        QTest::newRow("ink of the first") << Edit([](MarkList &m) { return m.setInk(0, Ink::blue); }) << Kind::ink
                                          << 0 << std::optional(stroke(Ink::red, QStringLiteral("weg")))
                                          << std::optional(stroke(Ink::blue, QStringLiteral("weg")));
    }
    void changesAreReported()
    {
        QFETCH(Edit, edit);
        QFETCH(MarkChange::Kind, kind);
        QFETCH(int, index);
        QFETCH(std::optional<Mark>, before);
        QFETCH(std::optional<Mark>, after);
        MarkList marks = twoMarks();
        QList<MarkChange> heard;
        marks.onChange = [&heard](const MarkChange &change) { heard.append(change); };
        const quint64 version = marks.version();

        const std::optional<MarkChange> change = edit(marks);
        QVERIFY(change);
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.first().kind, kind);
        QCOMPARE(change->kind, kind);
        QCOMPARE(change->index, index);
        QVERIFY(change->before == before);
        QVERIFY(change->after == after);
        QCOMPARE(change->version, version + 1);
        QCOMPARE(marks.version(), version + 1);
        // A removal has no mark after it, so the size is checked instead: two marks less the last
        // leave 1, which is also the index the removed mark had.
        if (after)
            QCOMPARE(marks[index], *after);
        else
            QCOMPARE(int(marks.size()), index);
    }

    void nothingChangedIsNotReported_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::newRow("the same text") << Edit([](MarkList &m) { return m.setText(0, QStringLiteral("weg")); });
        QTest::newRow("the same ink") << Edit([](MarkList &m) { return m.setInk(1, Ink::blue); });
        // Two marks make 1 the last valid index, so 2 is the first one past the end.
        QTest::newRow("text past the end") << Edit([](MarkList &m) { return m.setText(2, QStringLiteral("x")); });
        QTest::newRow("ink before the start") << Edit([](MarkList &m) { return m.setInk(-1, Ink::red); });
        // The first two calls empty the list and are reported; only the result of the third, on
        // the empty list, is returned to the test.
        QTest::newRow("remove from an empty list") << Edit([](MarkList &m) {
            m.removeLast();
            m.removeLast();
            return m.removeLast();
        });
    }
    void nothingChangedIsNotReported()
    {
        QFETCH(Edit, edit);
        MarkList marks = twoMarks();
        const quint64 version = marks.version();
        int heard = 0;
        marks.onChange = [&heard](const MarkChange &) { ++heard; };
        const QList<Mark> all = marks.all();

        QVERIFY(!edit(marks));
        // Only the row with three removals gets here. It must return early, because the checks
        // below expect silence, the old version and both marks in place.
        if (marks.isEmpty()) {
            QCOMPARE(heard, 2);  // the two removals that emptied it
            QCOMPARE(marks.version(), version + 2);
            return;
        }
        QCOMPARE(heard, 0);
        QCOMPARE(marks.version(), version);
        QCOMPARE(marks.all(), all);
    }
};

QTEST_MAIN(TestMarkList)
#include "tst_marklist.moc"
