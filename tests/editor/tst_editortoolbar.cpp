// The editor's toolbar on a real editor window: what it shows and what its
// buttons change.

#include "editor/CanvasView.h"
#include "tests/support/EditorFixture.h"
#include "editor/EditorToolbar.h"
#include "editor/FlatButton.h"
#include "editor/LabelField.h"
#include "core/Palette.h"
#include "core/Prefs.h"

#include <QApplication>
#include <QJsonValue>
#include <QTest>

namespace {

// The order red, blue, erase must match the three expected lists below, which are compared entry
// by entry.
QList<double> opacities(const EditorToolbar &toolbar)
{
    return {toolbar.inkButton(Ink::red)->opacity(), toolbar.inkButton(Ink::blue)->opacity(),
            toolbar.inkButton(Ink::erase)->opacity()};
}

// The order pen, arrow, rect is the one the start state test spells out in its expected list.
QList<QColor> toolBackgrounds(const EditorToolbar &toolbar)
{
    return {toolbar.toolButton(Tool::pen)->background(), toolbar.toolButton(Tool::arrow)->background(),
            toolbar.toolButton(Tool::rect)->background()};
}

// The button of the chosen ink is fully opaque and the other two are dimmed to 0.3, so each list
// says by position which ink is active.
const QList<double> redChosen{1.0, 0.3, 0.3};
const QList<double> blueChosen{0.3, 1.0, 0.3};
const QList<double> eraseChosen{0.3, 0.3, 1.0};

} // namespace

// Opens a real editor window in each test, acts on it with simulated clicks, keys and drags, and
// reads the result back from the toolbar, the canvas and the stored preferences. Control is
// checked in both directions: a toolbar click must change the canvas or the stored width, and a
// change made on the canvas must show up in the toolbar. Buttons are looked up by object name, so
// renaming one breaks the tables here. Each test opens its own editor, and settings that should be
// seen at opening have to be stored before that.
class TestEditorToolbar : public QObject
{
    Q_OBJECT

private slots:
    void newEditorShowsItsStartState();
    void buttonsInOrderWithTextsTipsAndGaps_data();
    void buttonsInOrderWithTextsTipsAndGaps();
    void storedWidthIsShown_data();
    void storedWidthIsShown();
    void widthButtonsStepAndStore_data();
    void widthButtonsStepAndStore();
    void toolButtonChoosesTheLeftButtonTool_data();
    void toolButtonChoosesTheLeftButtonTool();
    void inkButtonChoosesTheInk_data();
    void inkButtonChoosesTheInk();
    void tabOnTheCanvasMovesTheInkHighlight();
    void eraseStrokeFramesTheEraseButtonInItsPaint();
    void settingsButtonCallsTheOwnerWhenThereIsOne();
    void focusReturnsToTheCanvasAfterAClick_data();
    void focusReturnsToTheCanvasAfterAClick();
};

void TestEditorToolbar::newEditorShowsItsStartState()
{
    EditorFixture f;
    QVERIFY(f.openShown());
    const EditorToolbar &toolbar = *f.editor->toolbar();
    QCOMPARE(opacities(toolbar), redChosen);
    QCOMPARE(toolBackgrounds(toolbar),
             (QList<QColor>{EditorToolbar::selectedGrey(), EditorToolbar::buttonGrey(), EditorToolbar::buttonGrey()}));
    QCOMPARE(toolbar.lineWidthDisplay()->text(), QStringLiteral("DICKE 3"));
    QCOMPARE(toolbar.zoomDisplay()->text(), QStringLiteral("100 %"));
    QCOMPARE(toolbar.inkButton(Ink::erase)->borderWidth(), 3);
    // At the start the frame has the same colour as the button's background, so it is there but
    // can't be seen. An erase stroke later gives it the colour of its paint, without changing the
    // width of 3.
    QCOMPARE(toolbar.inkButton(Ink::erase)->borderColor(), toolbar.inkButton(Ink::erase)->background());
    QCOMPARE(toolbar.palette().color(QPalette::Window), Palette::night());
    QCOMPARE(toolbar.height(), 40);
}

// Each row's tag is the button's place from left to right, and the test turns it back into a
// number. Place 10 has no row, because it is the free room and not a button. A button added in the
// middle therefore means renumbering the rows after it.
void TestEditorToolbar::buttonsInOrderWithTextsTipsAndGaps_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<int>("gapAfter");  // -1: the free room before the zoom group

    QTest::newRow("1") << "inkRed" << "⇥  LÖSCHEN" << "Tab wechselt" << 0;
    QTest::newRow("2") << "inkBlue" << "⇥  ÄNDERN" << "Tab wechselt" << 0;
    QTest::newRow("3") << "inkErase" << "⇥  RADIEREN" << "Tab wechselt" << 16;
    QTest::newRow("4") << "thinner" << "−" << "Stift dünner" << 0;
    QTest::newRow("5") << "lineWidth" << "DICKE 3" << "" << 0;
    QTest::newRow("6") << "thicker" << "+" << "Stift dicker" << 16;
    QTest::newRow("7") << "toolPen" << "STIFT  " << "Freihand – linke Maustaste" << 0;
    QTest::newRow("8") << "toolArrow" << "PFEIL  " << "Pfeil – mittlere Maustaste (oder alt-Klick)" << 0;
    QTest::newRow("9") << "toolRect" << "FELD  " << "Feld – rechte Maustaste (oder ctrl-Klick)" << -1;
    QTest::newRow("11") << "zoomOut" << "−" << "Verkleinern (Strg+−)" << 0;
    QTest::newRow("12") << "zoom" << "100 %" << "Zurück auf 100 % (Strg+0)" << 0;
    QTest::newRow("13") << "zoomIn" << "+" << "Vergrössern (Strg++ oder Pinch)" << 10;
    QTest::newRow("14") << "settings" << "⚙" << "Einstellungen" << 10;
    QTest::newRow("15") << "finish" << "FERTIG ⏎" << "Speichern, kopieren und einfügen" << 12;
}

void TestEditorToolbar::buttonsInOrderWithTextsTipsAndGaps()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(int, gapAfter);

    EditorFixture f;
    QVERIFY(f.openShown(QSize(1200, 300)));  // a window wider than the toolbar needs
    auto *toolbar = f.editor->toolbar();
    const QList<FlatButton *> buttons = toolbar->findChildren<FlatButton *>();
    QList<FlatButton *> leftToRight = buttons;
    // findChildren returns the buttons in the order of the object tree, so they are sorted by
    // their left edge to test what the user sees.
    std::sort(leftToRight.begin(), leftToRight.end(),
              [](const FlatButton *a, const FlatButton *b) { return a->x() < b->x(); });
    const int place = QString::fromLatin1(QTest::currentDataTag()).toInt();
    // Places 1 to 9 become indexes 0 to 8, and since 10 is skipped, 11 to 15 become 9 to 13.
    const int position = place < 10 ? place - 1 : place - 2;  // place 10 is the free room, not a button
    FlatButton *button = leftToRight.at(position);

    QCOMPARE(button->objectName(), name);
    QCOMPARE(button->text(), text);
    QCOMPARE(button->toolTip(), toolTip);
    QCOMPARE(button->height(), 24);
    // QRect counts its last row as inside, so a button 24 high in the middle of a toolbar 40 high
    // covers rows 8 to 31. Their centre is (8 + 31) / 2 = 19 in whole numbers, which is 40 / 2 -
    // 1.
    QCOMPARE(button->geometry().center().y(), toolbar->height() / 2 - 1);
    // The text needs 20 of padding in all; the 1 taken off leaves room for rounding in the
    // measured text width.
    QVERIFY(button->width() >= QFontMetrics(FlatButton::textFont()).horizontalAdvance(button->text()) + 20 - 1);
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);

    // right() is the last column inside the button, hence the extra - 1: a button at 0 with width
    // 24 has right() 23, and a neighbour at 24 gives 24 - 23 - 1 = 0. The last button is measured
    // against the toolbar's right edge.
    const int gap = position + 1 < leftToRight.size() ? leftToRight.at(position + 1)->x() - button->geometry().right() - 1
                                                      : toolbar->width() - button->geometry().right() - 1;
    // The free room depends on the window's width, so it is only required to be larger than 16,
    // the widest fixed gap in the table.
    if (gapAfter < 0)
        QVERIFY(gap > 16);
    else
        QCOMPARE(gap, gapAfter);
}

void TestEditorToolbar::storedWidthIsShown_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("fraction") << QJsonValue(2.5) << "DICKE 2.5";
    QTest::newRow("whole") << QJsonValue(12) << "DICKE 12";
    // A stored value of the wrong type must fall back to the default width of 3.
    QTest::newRow("not a number") << QJsonValue(QStringLiteral("dick")) << "DICKE 3";
    QTest::newRow("ten-thousandth") << QJsonValue(0.0001) << "DICKE 0.0001";
    // Hand-edited extremes: the longest texts the display can get.
    QTest::newRow("largest plain integer") << QJsonValue(9223372036854774784.0) << "DICKE 9223372036854774784";
    QTest::newRow("whole beyond any integer") << QJsonValue(1e300) << "DICKE 1e+300";
    // Seventeen significant digits are the most a double needs to read back exactly; the sign and
    // a three-digit exponent add to the length.
    QTest::newRow("tiny negative fraction") << QJsonValue(-1.2345678901234568e-300)
                                            << "DICKE -1.2345678901234568e-300";
}

void TestEditorToolbar::storedWidthIsShown()
{
    QFETCH(QJsonValue, stored);
    QFETCH(QString, text);
    FreshSettings settings;
    QVERIFY(settings.renew());
    // The value is stored before the editor opens, so the display has to pick it up from the
    // settings without any click.
    SettingsStore::shared().setValue(QStringLiteral("lineWidth"), stored);
    // Deletes its directory when it goes out of scope, so it has to stay alive for as long as the
    // editor may use the picture.
    QTemporaryDir dir;
    auto editor = EditorController::open(writePicture(dir, QSize(400, 300)), {});
    QVERIFY(editor);
    QCOMPARE(editor->toolbar()->lineWidthDisplay()->text(), text);

    // However long the text, the finish button stays inside the narrowest window.
    editor->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor->window()));
    const QWidget *finish = editor->window()->findChild<FlatButton *>(QStringLiteral("finish"));
    QCOMPARE(editor->window()->width(), 1100);
    // mapTo turns the button's right edge into window coordinates. With a window 1100 wide it may
    // lie at 1088 at most, which keeps the margin of 12.
    QVERIFY(finish->mapTo(editor->window(), QPoint(finish->width(), 0)).x() <= editor->window()->width() - 12);
}

void TestEditorToolbar::widthButtonsStepAndStore_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QList<double>>("widths");

    QTest::newRow("thicker from 3 to the top") << 3.0 << QStringList{"thicker", "thicker", "thicker", "thicker", "thicker"}
                                               << QList<double>{5, 8, 12, 20, 20};
    QTest::newRow("thinner from 3 to the bottom") << 3.0 << QStringList{"thinner", "thinner", "thinner"}
                                                  << QList<double>{2, 1, 1};
    QTest::newRow("4 thinner") << 4.0 << QStringList{"thinner"} << QList<double>{3};
    QTest::newRow("4 thicker") << 4.0 << QStringList{"thicker"} << QList<double>{5};
    QTest::newRow("0.5 thinner") << 0.5 << QStringList{"thinner"} << QList<double>{1};
    QTest::newRow("0.5 thicker") << 0.5 << QStringList{"thicker"} << QList<double>{1};
    QTest::newRow("25 thinner") << 25.0 << QStringList{"thinner"} << QList<double>{20};
    QTest::newRow("25 thicker") << 25.0 << QStringList{"thicker"} << QList<double>{20};
    QTest::newRow("2.5 thicker") << 2.5 << QStringList{"thicker"} << QList<double>{3};
}

void TestEditorToolbar::widthButtonsStepAndStore()
{
    QFETCH(double, start);
    QFETCH(QStringList, clicks);
    QFETCH(QList<double>, widths);

    EditorFixture f;
    QVERIFY(f.openShown());
    // Set after the editor has opened, so the first click has to step from the stored width and
    // not from the one shown at opening: with 4 stored, thinner must give 3, where the default of
    // 3 would give 2.
    Prefs::setLineWidth(start);
    for (int i = 0; i < clicks.size(); ++i) {
        QTest::mouseClick(f.find<FlatButton>(clicks[i]), Qt::LeftButton);
        QCOMPARE(Prefs::lineWidth(), widths[i]);
        // arg() writes a double with six significant digits, which matches the display only
        // because the widths expected here are whole steps.
        QCOMPARE(f.editor->toolbar()->lineWidthDisplay()->text(), QStringLiteral("DICKE %1").arg(widths[i]));
    }
    // Clicking the display itself changes nothing.
    QTest::mouseClick(f.editor->toolbar()->lineWidthDisplay(), Qt::LeftButton);
    QCOMPARE(Prefs::lineWidth(), widths.last());
}

void TestEditorToolbar::toolButtonChoosesTheLeftButtonTool_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Tool>("tool");
    QTest::newRow("PFEIL") << "toolArrow" << Tool::arrow;
    QTest::newRow("FELD") << "toolRect" << Tool::rect;
    QTest::newRow("STIFT") << "toolPen" << Tool::pen;
}

void TestEditorToolbar::toolButtonChoosesTheLeftButtonTool()
{
    QFETCH(QString, button);
    QFETCH(Tool, tool);

    EditorFixture f;
    QVERIFY(f.openShown());
    CanvasView *canvas = f.editor->canvas();
    // Starts from a different tool than the one under test, so the check can't pass if the click
    // does nothing.
    canvas->setLeftTool(tool == Tool::pen ? Tool::rect : Tool::pen);
    QTest::mouseClick(f.find<FlatButton>(button), Qt::LeftButton);
    QCOMPARE(canvas->leftTool(), tool);
    for (Tool other : {Tool::pen, Tool::arrow, Tool::rect}) {
        const QColor expected = other == tool ? EditorToolbar::selectedGrey() : EditorToolbar::buttonGrey();
        QCOMPARE(f.editor->toolbar()->toolButton(other)->background(), expected);
    }

    // A plain left drag now draws with that tool.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(canvas, QPoint(90, 80));
    QTest::mouseMove(canvas, QPoint(130, 110));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(130, 110));
    // The finished mark carries the tool that drew it, which shows that the choice reaches the
    // drawing and not just the button colours.
    QCOMPARE(canvas->marks().size(), 1);
    QCOMPARE(canvas->marks().first().tool, tool);
}

void TestEditorToolbar::inkButtonChoosesTheInk_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Ink>("ink");
    QTest::addColumn<QList<double>>("opacity");
    QTest::newRow("ÄNDERN") << "inkBlue" << Ink::blue << blueChosen;
    QTest::newRow("RADIEREN") << "inkErase" << Ink::erase << eraseChosen;
    QTest::newRow("LÖSCHEN") << "inkRed" << Ink::red << redChosen;
}

void TestEditorToolbar::inkButtonChoosesTheInk()
{
    QFETCH(QString, button);
    QFETCH(Ink, ink);
    QFETCH(QList<double>, opacity);

    EditorFixture f;
    QVERIFY(f.openShown());
    // Chooses another ink first; otherwise the red row would pass without its click, as red is the
    // start state.
    f.editor->canvas()->setInk(ink == Ink::red ? Ink::blue : Ink::red);
    QTest::mouseClick(f.find<FlatButton>(button), Qt::LeftButton);
    QCOMPARE(f.editor->canvas()->ink(), ink);
    QCOMPARE(opacities(*f.editor->toolbar()), opacity);
}

void TestEditorToolbar::tabOnTheCanvasMovesTheInkHighlight()
{
    EditorFixture f;
    QVERIFY(f.openShown());
    CanvasView *canvas = f.editor->canvas();
    QList<QList<double>> shown;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(canvas, Qt::Key_Tab);
        shown.append(opacities(*f.editor->toolbar()));
    }
    // Tab goes from red to blue to erase and back to red. Ending on red matters for the next step,
    // where only the B key can explain the move to blue.
    QCOMPARE(shown, (QList<QList<double>>{blueChosen, eraseChosen, redChosen}));
    QTest::keyClick(canvas, Qt::Key_B);
    QCOMPARE(opacities(*f.editor->toolbar()), blueChosen);
}

void TestEditorToolbar::eraseStrokeFramesTheEraseButtonInItsPaint()
{
    EditorFixture f;
    QVERIFY(f.openShown());
    CanvasView *canvas = f.editor->canvas();
    QTest::mouseClick(f.find<FlatButton>("inkErase"), Qt::LeftButton);
    // The picture's lower-right three quarters are light grey: the paint is sampled there.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(300, 250));
    QTest::mouseMove(canvas, QPoint(320, 260));
    QTest::mouseMove(canvas, QPoint(340, 270));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(340, 270));
    QCOMPARE(canvas->marks().size(), 1);
    // A failed QVERIFY leaves the test function, so the optional is not dereferenced below when it
    // is empty.
    QVERIFY(canvas->marks().first().fill.has_value());
    const FlatButton *erase = f.editor->toolbar()->inkButton(Ink::erase);
    QCOMPARE(erase->borderWidth(), 3);
    QCOMPARE(erase->borderColor(), *canvas->marks().first().fill);
    // Compared with a tolerance, while the check above demands that frame and fill are exactly the
    // same colour.
    QVERIFY(colorsNear(erase->borderColor(), QColor(240, 240, 240)));
}

void TestEditorToolbar::settingsButtonCallsTheOwnerWhenThereIsOne()
{
    EditorFixture f;
    QVERIFY(f.openShown());
    FlatButton *settings = f.find<FlatButton>("settings");
    QTest::mouseClick(settings, Qt::LeftButton);  // without an owner's handler: nothing happens
    QVERIFY(f.editor->window()->isVisible());

    int opened = 0;
    // The handler is set after the first click, so the button has to look for it at each click and
    // not once when the toolbar is built.
    f.editor->onOpenSettings = [&opened] { ++opened; };
    QTest::mouseClick(settings, Qt::LeftButton);
    QCOMPARE(opened, 1);
    QVERIFY(f.calls().isEmpty());
}

void TestEditorToolbar::focusReturnsToTheCanvasAfterAClick_data()
{
    QTest::addColumn<QString>("button");
    // These are object names, used both as row tags and to find the button. A new button is
    // covered only once its name is added here.
    for (const char *name : {"inkRed", "inkBlue", "inkErase", "thinner", "thicker", "toolPen", "toolArrow",
                             "toolRect", "zoomOut", "zoom", "zoomIn", "settings"})
        QTest::newRow(name) << name;
}

// The user types a label, clicks a button, and types on: the keys must reach
// the canvas again, not the button.
void TestEditorToolbar::focusReturnsToTheCanvasAfterAClick()
{
    QFETCH(QString, button);
    EditorFixture f;
    QVERIFY(f.openShown());
    CanvasView *canvas = f.editor->canvas();
    canvas->placeArrow(QPointF(200, 200));
    QVERIFY(canvas->field());
    // Focus may arrive only after events have been handled, so the check is repeated until it
    // holds or times out. The label field must really have the focus first, or the check after the
    // click would prove nothing. The casts give both sides the same pointer type, which the
    // comparison needs.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(canvas->field()));

    QTest::mouseClick(f.find<FlatButton>(button), Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(canvas));
}

// Creates the application object that the widgets need before the first test runs.
QTEST_MAIN(TestEditorToolbar)
#include "tst_editortoolbar.moc"
