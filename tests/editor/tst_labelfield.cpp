// The label field on the real canvas: what it offers, how typing changes the
// mark, how it closes, its size and place, and pastes that must not crash.

#include "tests/support/CanvasFixture.h"
#include "core/Palette.h"
#include "core/Prefs.h"
#include "core/Renderer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// A pen click at the view point opens a field for a new one-point mark.
void clickNewMark(CanvasView &canvas, QPointF viewPoint = QPointF(100, 200))
{
    // View points count y upwards from the bottom of the picture; widgetPos turns them into the
    // widget's pixels, including the zoom.
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, widgetPos(canvas, viewPoint));
}

} // namespace

// The tests follow one life cycle: a click opens the field, the field holds the text while it is
// open, and closing writes the text to the mark. Each test makes its own canvas and most look at
// the first mark, the one their click created or they appended.
class TestLabelField : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test and each data row, and skips the test if it fails.
    // Without the renewal a delete text set by one row would carry over to the tests after it.
    void init() { QVERIFY(m_settings.renew()); }

    // No ink is chosen here, so this also shows that a new canvas draws in red.
    void newRedMarkOffersTheDeleteTextSelected()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        clickNewMark(*canvas);
        LabelField *field = canvas->field();
        QVERIFY(field);
        QCOMPARE(field->toPlainText(), QStringLiteral("Löschen"));
        QCOMPARE(field->textCursor().selectedText(), QStringLiteral("Löschen"));
        // Selected as by select all: Shift+Left gives back the last letter.
        QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(field->textCursor().selectedText(), QStringLiteral("Lösche"));
        QCOMPARE(field->placeholderText(), QStringLiteral("LÖSCHEN"));
        QVERIFY(field->hasFocus());
        QVERIFY(canvas->marks().first().text.isEmpty());  // the field holds the text while open

        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(!canvas->field());
        QCOMPARE(canvas->marks().first().text, QStringLiteral("Löschen"));
        QCOMPARE(canvas->marks().first().ink, Ink::red);
        // The focus has to go back to the canvas, or its keys would be dead after a label is
        // closed.
        QVERIFY(canvas->hasFocus());
    }

    // The change goes one way: the first edit away from the delete text makes the mark blue, and
    // typing the delete text again does not make it red.
    void typingTurnsRedToBlueOnce()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        clickNewMark(*canvas);
        LabelField *field = canvas->field();
        // The prefilled text is selected, so a single letter replaces all of it.
        QTest::keyClick(field, Qt::Key_X);
        QCOMPARE(field->toPlainText(), QStringLiteral("x"));
        QCOMPARE(canvas->marks().first().ink, Ink::blue);
        QCOMPARE(field->palette().color(QPalette::Base), inkColor(Ink::blue));
        // The shape shows in the change colour at once.
        const QImage shown = canvas->grab().toImage();
        // Looks at the pixel at the mark's own point, which shows that the canvas was repainted
        // and not just the stored ink changed.
        QVERIFY(colorsNear(shown.pixelColor(widgetPos(*canvas, QPointF(100, 200))), inkColor(Ink::blue)));

        // Back to the delete text: the mark stays blue.
        field->selectAll();
        // This insertion sends no key event, so the ink must follow from the text itself and not
        // from key presses.
        field->insertPlainText(QStringLiteral("Löschen"));  // as an input method would
        QCOMPARE(canvas->marks().first().ink, Ink::blue);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(canvas->marks().first().text, QStringLiteral("Löschen"));
        QCOMPARE(canvas->marks().first().ink, Ink::blue);
    }

    void pastingOverTheDeleteText_data()
    {
        QTest::addColumn<QString>("deleteText");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("staysRed");
        // Both forms look the same, but the composed one has 7 characters and the other 8, with a
        // separate U+0308 after the o. A plain string comparison calls them different.
        const QString composed = QStringLiteral("Löschen");
        const QString decomposed = QStringLiteral("Lo\u0308schen");
        QTest::newRow("exactly the delete text") << composed << composed << true;
        QTest::newRow("canonically equal form") << decomposed << composed << true;
        QTest::newRow("another text") << composed << QStringLiteral("Loschen") << false;
        // The space counts while the field is open, although closing would trim it.
        QTest::newRow("the delete text with a space") << composed << QStringLiteral("Löschen ") << false;
    }
    void pastingOverTheDeleteText()
    {
        QFETCH(QString, deleteText);
        QFETCH(QString, pasted);
        QFETCH(bool, staysRed);
        // Set before the mark is made, because the field takes its starting text when it opens.
        Prefs::setDeleteText(deleteText);
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        clickNewMark(*canvas);
        QGuiApplication::clipboard()->setText(pasted);
        // The paste replaces the selected delete text. For the first row the text is the same
        // before and after, and the mark must not turn blue on the way.
        QTest::keyClick(canvas->field(), Qt::Key_V, Qt::ControlModifier);
        // The field keeps the pasted form as it is and does not swap it for the equal form in the
        // settings.
        QCOMPARE(canvas->field()->toPlainText(), pasted);
        QCOMPARE(canvas->marks().first().ink, staysRed ? Ink::red : Ink::blue);
    }

    void pasteWithNothingToPasteIsHarmless()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        clickNewMark(*canvas);
        LabelField *field = canvas->field();
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
        // Data without any format is a different case from a cleared clipboard. The clipboard
        // takes ownership of the object, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(new QMimeData, QClipboard::Clipboard);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        // A middle click pastes the mouse selection where the platform has one. With the key
        // before it and the direct call after it, three ways into pasting are covered.
        QTest::mouseClick(field->viewport(), Qt::MiddleButton, {}, QPoint(10, 5));
        field->paste();
        // An empty paste must not delete the selected text either, which would also turn the mark
        // blue.
        QCOMPARE(field->toPlainText(), QStringLiteral("Löschen"));
        QCOMPARE(canvas->marks().first().ink, Ink::red);
    }

    void shiftReturnBreaksTheLineAndGrowsTheField()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        clickNewMark(*canvas);
        LabelField *field = canvas->field();
        QTest::keyClicks(field, QStringLiteral("oben"));
        // Measured with text already in the field, so the later difference comes from the line
        // break alone.
        const int oneLine = field->height();
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(field, QStringLiteral("unten"));
        QVERIFY(canvas->field());
        // Ten pixels is more than rounding could add and less than one line of text.
        QVERIFY2(field->height() > oneLine + 10, qPrintable(QString::number(field->height())));
        QTest::keyClick(field, Qt::Key_Return);
        // The text document keeps its breaks as Unicode separators; the mark must get a plain
        // newline.
        QCOMPARE(canvas->marks().first().text, QStringLiteral("oben\nunten"));
    }

    void closingKeepsTheText_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Escape keeps what was typed") << int(Qt::Key_Escape) << QStringLiteral("halb") << QStringLiteral("halb");
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << QStringLiteral("fertig") << QStringLiteral("fertig");
        QTest::newRow("Tab leaves the field") << int(Qt::Key_Tab) << QStringLiteral("weg") << QStringLiteral("weg");
        QTest::newRow("outer white space is trimmed")
            << int(Qt::Key_Return) << QStringLiteral("  mitte \t") << QStringLiteral("mitte");
        // Once trimmed nothing is left, and the mark is stored without text instead of with
        // blanks.
        QTest::newRow("only spaces is no text") << int(Qt::Key_Escape) << QStringLiteral("   ") << QString();
        // QTextDocument::toPlainText turns U+00A0 into an ordinary space, so text taken from the
        // field that way alone would fail this row.
        QTest::newRow("non-breaking space stays")
            << int(Qt::Key_Return) << QStringLiteral("10\u00a0km") << QStringLiteral("10\u00a0km");
    }
    void closingKeepsTheText()
    {
        QFETCH(int, key);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        // A blue mark's field starts empty, so what is stored comes from the typed keys alone.
        canvas->setInk(Ink::blue);
        clickNewMark(*canvas);
        QTest::keyClicks(canvas->field(), typed);
        QTest::keyClick(canvas->field(), Qt::Key(key));
        QVERIFY(!canvas->field());
        QCOMPARE(canvas->marks().first().text, stored);
    }

    // The field holds a space, a line break and another space. It spans two lines, yet after
    // trimming nothing remains.
    void lineBreaksAloneAreNoText()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        canvas->setInk(Ink::blue);
        clickNewMark(*canvas);
        QTest::keyClick(canvas->field(), Qt::Key_Space);
        QTest::keyClick(canvas->field(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(canvas->field(), Qt::Key_Space);
        QTest::keyClick(canvas->field(), Qt::Key_Return);
        QVERIFY(canvas->marks().first().text.isEmpty());
        // Without text there is no label to click: a click there makes a new mark.
        clickNewMark(*canvas, QPointF(100, 190));
        QCOMPARE(canvas->marks().size(), 2);
    }

    void blueMarkStartsEmptyWithThePlaceholder()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        canvas->setInk(Ink::blue);
        clickNewMark(*canvas);
        // The placeholder is only painted; it must not count as text, or closing an untouched
        // field would store it.
        QCOMPARE(canvas->field()->toPlainText(), QString());
        QCOMPARE(canvas->field()->placeholderText(), QStringLiteral("WAS SOLL ICH ÄNDERN?"));
    }

    void reopenedLabelShowsItsTextWithTheCaretAtTheEnd()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        canvas->appendMark(labelledMark(Ink::red, {{300, 400}}, QStringLiteral("Straße weg")));
        // The box comes from the renderer's own layout, so the click lands where the label is
        // painted. It is in image coordinates, hence the other conversion in the next line.
        const QRectF box = Renderer::labelBox(canvas->marks().first(), canvas->unit(), canvas->imageSize());
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, widgetPosOfImage(*canvas, box.center()));
        LabelField *field = canvas->field();
        QVERIFY(field);
        QCOMPARE(field->toPlainText(), QStringLiteral("Straße weg"));
        QVERIFY(!field->textCursor().hasSelection());
        // The text has 10 characters, the ß counting as one, so position 10 is after the last.
        QCOMPARE(field->textCursor().position(), 10);
        // Opening moves the text from the mark into the field, so the label is not painted
        // underneath it.
        QVERIFY(canvas->marks().first().text.isEmpty());
        // Changing a red label's text away from the delete text still turns it blue.
        QTest::keyClick(field, Qt::Key_Exclam);
        QCOMPARE(canvas->marks().first().ink, Ink::blue);
    }

    void fieldSize_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty, zoom 1") << 1.0 << QString() << 1;
        QTest::newRow("one word, zoom 1") << 1.0 << QStringLiteral("kurz") << 1;
        QTest::newRow("three lines, zoom 1") << 1.0 << QStringLiteral("a\nb\nc") << 3;
        // The one row that has no break in its text but expects two lines: the sentence is too
        // long for a width of 240 points and wraps once.
        QTest::newRow("wrapping text, zoom 1") << 1.0 << QStringLiteral("ein langer Satz der nicht auf eine Zeile passt") << 2;
        QTest::newRow("empty, zoom 2") << 2.0 << QString() << 1;
        QTest::newRow("three lines, zoom 3") << 3.0 << QStringLiteral("a\nb\nc") << 3;
    }
    void fieldSize()
    {
        QFETCH(double, zoom);
        QFETCH(QString, text);
        QFETCH(int, lines);
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        setZoom(*canvas, zoom);
        canvas->setInk(Ink::blue);
        clickNewMark(*canvas);
        LabelField *field = canvas->field();
        field->setPlainText(text);
        // Text set from code is laid out explicitly here before the geometry is measured.
        canvas->layoutField();

        // The width is 240 points at any zoom and for any text, which makes 720 pixels at zoom 3.
        QCOMPARE(field->width(), qRound(240 * zoom));
        const double oneLine = LabelField::heightFor(QString());
        QVERIFY(oneLine >= 22);
        // heightFor works in points without zoom, so the pixel height is divided by the zoom
        // before the two are compared.
        const double heightInPoints = field->height() / zoom;
        QVERIFY2(heightInPoints >= 22 - 1, qPrintable(QString::number(heightInPoints)));
        // Taking one line from two cancels the field's margins and leaves the height of a line.
        const double lineHeight = LabelField::heightFor(QStringLiteral("a\nb")) - oneLine;
        QVERIFY(lineHeight > 10);
        // The margins count once and each further line adds one line height. With 22 and 15, for
        // example, three lines would make 52 points.
        QVERIFY2(std::abs(heightInPoints - (oneLine + (lines - 1) * lineHeight)) <= 1,
                 qPrintable(QString::number(heightInPoints)));
        // Every line of the text is visible inside the field.
        QVERIFY(field->document()->size().height() * 1 <= field->viewport()->height() + 1);
    }

    void fieldStaysInsideTheImage_data()
    {
        QTest::addColumn<QPointF>("click");  // view points, canvas 400 × 300
        QTest::addColumn<double>("zoom");
        // A field 240 points wide that started near x = 395 would end near 635, far past the edge
        // at 400, and 5 points below the mark cannot hold its height of at least 22. It has to
        // move both ways.
        QTest::newRow("bottom right corner") << QPointF(395, 5) << 1.0;
        QTest::newRow("top right corner") << QPointF(398, 298) << 1.0;
        QTest::newRow("left edge") << QPointF(1, 150) << 1.0;
        QTest::newRow("bottom right corner, zoom 2") << QPointF(395, 5) << 2.0;
    }
    void fieldStaysInsideTheImage()
    {
        QFETCH(QPointF, click);
        QFETCH(double, zoom);
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        setZoom(*canvas, zoom);
        clickNewMark(*canvas, click);
        QVERIFY(canvas->field());
        const QRect geometry = canvas->field()->geometry();
        // The field's geometry is relative to its parent, the canvas, so it can be held against
        // the canvas's own rectangle, which is 800 × 600 at zoom 2.
        QVERIFY2(canvas->rect().contains(geometry), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(geometry.x())
                                                                   .arg(geometry.y())
                                                                   .arg(geometry.width())
                                                                   .arg(geometry.height())));
    }

    void fieldSitsWhereTheLabelWillBe()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        canvas->setInk(Ink::blue);
        clickNewMark(*canvas, QPointF(100, 200));
        // The mark needs some text, since an empty one has no label to compare with.
        QTest::keyClicks(canvas->field(), QStringLiteral("hier"));
        // Read before Return closes the field and its geometry is gone.
        const QRect field = canvas->field()->geometry();
        QTest::keyClick(canvas->field(), Qt::Key_Return);
        const QRectF label = Renderer::labelBox(canvas->marks().first(), canvas->unit(), canvas->imageSize());
        // Both hang from the same corner below the mark.
        const QPoint labelTopLeft = widgetPosOfImage(*canvas, QPointF(label.left(), label.bottom()));
        QVERIFY(std::abs(field.left() - labelTopLeft.x()) <= 1);
        QVERIFY(std::abs(field.top() - labelTopLeft.y()) <= 1);
    }

    // The field stays open while the zoom changes and must be laid out again with it, font
    // included.
    void fieldFollowsTheZoom()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        clickNewMark(*canvas, QPointF(100, 200));
        const QRect atOne = canvas->field()->geometry();
        const double fontAtOne = canvas->field()->font().pointSizeF();
        setZoom(*canvas, 2);
        const QRect atTwo = canvas->field()->geometry();
        // Positions are rounded to whole pixels at each zoom, so doubling one may miss by a pixel.
        // The width, 240 and then 480, has no such remainder and is compared exactly.
        QVERIFY(std::abs(atTwo.left() - 2 * atOne.left()) <= 1);
        QVERIFY(std::abs(atTwo.top() - 2 * atOne.top()) <= 1);
        QCOMPARE(atTwo.width(), 2 * atOne.width());
        QVERIFY(std::abs(atTwo.height() - 2 * atOne.height()) <= 1);
        QCOMPARE(canvas->field()->font().pointSizeF(), 2 * fontAtOne);
    }

    void losingTheFocusCloses()
    {
        auto canvas = shownCanvas();
        QVERIFY(canvas);
        canvas->setInk(Ink::blue);
        clickNewMark(*canvas);
        QTest::keyClicks(canvas->field(), QStringLiteral("weg"));
        // Declared after the canvas, so it is destroyed first and takes itself out of its parent;
        // the canvas never tries to delete a widget on the stack.
        QWidget other(canvas.get());
        other.setFocusPolicy(Qt::StrongFocus);
        other.show();
        other.setFocus();
        // The field has to be gone as soon as the focus has moved, without waiting for the event
        // loop.
        QVERIFY(!canvas->field());
        QCOMPARE(canvas->marks().first().text, QStringLiteral("weg"));
        canvas->endText();  // a second close finds nothing to do
        QCOMPARE(canvas->marks().first().text, QStringLiteral("weg"));
    }

private:
    FreshSettings m_settings;
};

// The tests need a full QApplication for widgets, focus and the clipboard.
QTEST_MAIN(TestLabelField)
#include "tst_labelfield.moc"
