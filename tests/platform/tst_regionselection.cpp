// The selection model: pointer and keyboard scripts on a small screen, and
// what each ends with.

#include "platform/RegionSelection.h"

#include <QTest>

// The expected kind is a column of the test table, and QVariant can carry it only as a known
// metatype.
Q_DECLARE_METATYPE(SelectionStep::Kind)

namespace {

// Turns "12,14" into a point. value() gives an empty string for a missing part, which toInt()
// reads as 0, so "12" would become (12, 0). Negative numbers pass through, which the scripts use
// to leave the screen.
QPoint pointOf(const QString &text)
{
    const QStringList parts = text.split(u',');
    return QPoint(parts.value(0).toInt(), parts.value(1).toInt());
}

// A script is a list of inputs separated by spaces: "p10,10" presses the
// button at a pixel, "m12,14" moves there, "r12,14" releases there; key names
// are Left Right Up Down (with a "+" before for Shift), Space, Return, Escape, A.
SelectionStep play(RegionSelection &selection, const QString &script)
{
    static const QHash<QString, int> keys = {
        {QStringLiteral("Left"), Qt::Key_Left},   {QStringLiteral("Right"), Qt::Key_Right},
        {QStringLiteral("Up"), Qt::Key_Up},       {QStringLiteral("Down"), Qt::Key_Down},
        {QStringLiteral("Space"), Qt::Key_Space}, {QStringLiteral("Return"), Qt::Key_Return},
        {QStringLiteral("Escape"), Qt::Key_Escape}, {QStringLiteral("A"), Qt::Key_A},
    };
    // Stays at its default when the script holds no input at all.
    SelectionStep last;
    // Skipping empty parts allows repeated spaces, and it guarantees that front() below is never
    // called on an empty string.
    for (QString input : script.split(u' ', Qt::SkipEmptyParts)) {
        // The first character decides the kind of input. Pointer inputs use small letters and key
        // names start with a capital or "+", so "Return" is not mistaken for a release.
        const QChar first = input.front();
        if (first == u'p')
            last = selection.pointerPressed(pointOf(input.mid(1)));
        else if (first == u'm')
            last = selection.pointerMoved(pointOf(input.mid(1)));
        else if (first == u'r')
            last = selection.pointerReleased(pointOf(input.mid(1)));
        else {
            const bool shift = first == u'+';
            // The "+" is cut off before the lookup, so "+Right" finds the same key as "Right". The
            // fallback of -1 marks a name missing from the table.
            const int key = keys.value(shift ? input.mid(1) : input, -1);
            // A misspelt script aborts the run at once; otherwise the input would be skipped and
            // the row would test something else.
            if (key < 0)
                qFatal("unknown input %s", qPrintable(input));
            last = selection.keyPressed(key, shift ? Qt::ShiftModifier : Qt::NoModifier);
        }
    }
    // Only the result of the last input is returned. What earlier inputs did shows only in the
    // selection, which keeps its state between calls.
    return last;
}

} // namespace

// Each table row plays one script on a fresh selection and checks the final step and the
// crosshair. The last test instead keeps one selection across two scripts and looks at the region
// in between.
class TestRegionSelection : public QObject
{
    Q_OBJECT

private slots:
    void scripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<SelectionStep::Kind>("kind");
        QTest::addColumn<QRect>("region");      // of a taken step
        QTest::addColumn<QPoint>("crosshair");  // after the script

        // The screen is 100 × 50 pixels.
        QTest::newRow("drag right and down") << "m10,10 p10,10 m30,20 r40,25" << SelectionStep::taken
                                             << QRect(QPoint(10, 10), QPoint(40, 25)) << QPoint(40, 25);
        // The corners are put in order whichever way the drag ran. QRect built from two points
        // includes both, so this region is 31 × 16 pixels. No move comes before the release, so
        // the release itself must move the crosshair.
        QTest::newRow("drag left and up") << "p40,25 r10,10" << SelectionStep::taken
                                          << QRect(QPoint(10, 10), QPoint(40, 25)) << QPoint(10, 10);
        // Positions are clamped to the last pixel, (99, 49), not to the size of 100 × 50.
        QTest::newRow("drag past the screen's corner stays on it")
            << "p90,40 m150,90 r150,90" << SelectionStep::taken << QRect(QPoint(90, 40), QPoint(99, 49))
            << QPoint(99, 49);
        QTest::newRow("drag past the origin") << "p5,5 r-20,-3" << SelectionStep::taken
                                              << QRect(QPoint(0, 0), QPoint(5, 5)) << QPoint(0, 0);
        QTest::newRow("click without moving") << "p20,20 r20,20" << SelectionStep::clicked << QRect()
                                              << QPoint(20, 20);
        // The release is 2 pixels across and 1 down from the press, which still counts as a click.
        // The crosshair then returns to the pressed pixel, so the click is reported at (20, 20).
        QTest::newRow("click with a small tremble") << "p20,20 m22,19 r22,21" << SelectionStep::clicked
                                                    << QRect() << QPoint(20, 20);
        // Three pixels are enough for a drag. Both ends count, so the region is 4 × 1 pixels.
        QTest::newRow("a drag just past the tremble") << "p20,20 r23,20" << SelectionStep::taken
                                                      << QRect(QPoint(20, 20), QPoint(23, 20)) << QPoint(23, 20);
        // A release without a press must not even move the crosshair, which stays at its starting
        // point (0, 0).
        QTest::newRow("release without press") << "r20,20" << SelectionStep::ignored << QRect() << QPoint(0, 0);
        // While the button is down, Right leaves the crosshair at (30, 30) and Space fixes no
        // corner.
        QTest::newRow("keys during a drag are ignored") << "p20,20 m30,30 Right Space" << SelectionStep::ignored
                                                        << QRect() << QPoint(30, 30);
        QTest::newRow("escape during a drag cancels") << "p20,20 m30,30 Escape" << SelectionStep::cancelled
                                                      << QRect() << QPoint(30, 30);

        QTest::newRow("arrows move one pixel") << "m10,10 Right Right Down Left" << SelectionStep::changed
                                               << QRect() << QPoint(11, 11);
        // Across 10 + 10 = 20, down 10 + 10 + 10 - 1 = 29: Shift multiplies only the arrow it is
        // held with.
        QTest::newRow("shift arrows move ten") << "m10,10 +Right +Down +Down Up" << SelectionStep::changed
                                               << QRect() << QPoint(20, 29);
        // An arrow that cannot move the crosshair reports ignored rather than changed, which tells
        // the caller there is nothing new to draw.
        QTest::newRow("arrows stop at the edges") << "+Left +Up Left" << SelectionStep::ignored << QRect()
                                                  << QPoint(0, 0);
        // The first two steps are cut short, from 95 to 99 and from 45 to 49. The third finds no
        // room left and is ignored.
        QTest::newRow("arrows stop at the far edges")
            << "m95,45 +Right +Down +Right" << SelectionStep::ignored << QRect() << QPoint(99, 49);
        QTest::newRow("space fixes a corner") << "m10,10 Space Right" << SelectionStep::changed << QRect()
                                              << QPoint(11, 10);
        QTest::newRow("second space takes the region") << "m10,10 Space +Right Down Down Space"
                                                       << SelectionStep::taken
                                                       << QRect(QPoint(10, 10), QPoint(20, 12)) << QPoint(20, 12);
        // By keyboard, two corners on the same pixel are a region of 1 × 1, while a press and
        // release on one pixel is a click.
        QTest::newRow("space twice takes one pixel") << "m7,8 Space Space" << SelectionStep::taken
                                                     << QRect(7, 8, 1, 1) << QPoint(7, 8);
        QTest::newRow("return takes the region") << "m30,30 Space +Left Return" << SelectionStep::taken
                                                 << QRect(QPoint(20, 30), QPoint(30, 30)) << QPoint(20, 30);
        // With no corner fixed, Return takes all 100 × 50 pixels wherever the crosshair stands,
        // and leaves it there.
        QTest::newRow("return without a region takes the screen")
            << "m30,30 Right Return" << SelectionStep::taken << QRect(0, 0, 100, 50) << QPoint(31, 30);
        QTest::newRow("escape cancels a fixed corner") << "Space Right Escape" << SelectionStep::cancelled
                                                       << QRect() << QPoint(1, 0);
        QTest::newRow("other keys are ignored") << "m3,3 A" << SelectionStep::ignored << QRect() << QPoint(3, 3);
        // Moving the pointer after Space keeps the fixed corner and shifts only the crosshair: 44
        // + 10 = 54 gives the far edge.
        QTest::newRow("pointer then keyboard") << "m40,20 Space m44,22 +Right Space" << SelectionStep::taken
                                               << QRect(QPoint(40, 20), QPoint(54, 22)) << QPoint(54, 22);
    }
    void scripts()
    {
        QFETCH(QString, script);
        QFETCH(SelectionStep::Kind, kind);
        QFETCH(QRect, region);
        QFETCH(QPoint, crosshair);
        RegionSelection selection(QSize(100, 50));
        const SelectionStep last = play(selection, script);
        QCOMPARE(last.kind, kind);
        // Only a taken step has a region to compare; the empty rectangles in the other rows are
        // placeholders.
        if (kind == SelectionStep::taken)
            QCOMPARE(last.region, region);
        if (kind == SelectionStep::clicked)
            QCOMPARE(last.at, crosshair);
        QCOMPARE(selection.crosshair(), crosshair);
    }

    // The rectangle shown while selecting follows the anchor and crosshair.
    void regionWhileSelecting()
    {
        RegionSelection selection(QSize(100, 50));
        QVERIFY(selection.region().isEmpty());
        play(selection, QStringLiteral("m10,10 Space +Right +Down"));
        // From 10 to 20 with both ends included makes 11 pixels each way.
        QCOMPARE(selection.region(), QRect(10, 10, 11, 11));
        QCOMPARE(selection.anchor(), std::optional<QPoint>(QPoint(10, 10)));
        // The same selection goes on from (20, 20). Two steps of ten bring the crosshair to x = 0,
        // past the anchor, so the anchor's column 10 becomes the right edge.
        play(selection, QStringLiteral("+Left +Left"));
        QCOMPARE(selection.region(), QRect(QPoint(0, 10), QPoint(10, 20)));
    }
};

QTEST_GUILESS_MAIN(TestRegionSelection)
#include "tst_regionselection.moc"
