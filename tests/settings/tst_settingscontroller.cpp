/*
 * Tests the settings window through its controls: what each row shows for given stored values, and
 * what a user's click or typing writes back. A case prepares a fixture, optionally with starting
 * JSON, shows the window, operates the control found by its row number and reads the stored JSON
 * again. Starting at login is the exception, as it is checked against the fixture's autostart
 * state and not the store. Stored values go in before the window is first shown, since that is
 * when it is built.
 */
#include "core/Palette.h"
#include "settings/HotKeyRecorder.h"
#include "tests/support/SettingsFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// The values are the grid rows, counted from 0 to 11, so the order here must match the form. The
// first eight rows have a label on the left; the last four are checkboxes that carry their own
// text. Table rows cast these to int, because the column is declared as int.
enum Row { hotKeyRow, folderRow, deleteColorRow, changeColorRow, eraseRow, deleteTextRow, widthRow, pasteTargetRow, pasteRow, saveRow, legendRow, loginRow };

// Opens the menu with a click and clicks the item, as a user chooses.
bool choose(QComboBox *menu, int index)
{
    // Pressing the real widgets goes through the same signals as a user's choice, which
    // setCurrentIndex would not prove. The popup appears with a delay, hence the wait before its
    // items are measured.
    QTest::mouseClick(menu, Qt::LeftButton);
    QAbstractItemView *view = menu->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }))
        return false;
    // A release too soon after the opening press counts as part of that click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // visualRect is given in viewport coordinates, so the click has to go to the viewport and not
    // to the view. The popup closing is taken as the sign that the item was accepted.
    const QRect item = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    return QTest::qWaitFor([view] { return !view->isVisible(); });
}

// The middle of a 14 by 14 swatch lies well inside any border, so this reads the fill colour.
QColor centreOf(const QIcon &icon)
{
    return icon.pixmap(14, 14).toImage().pixelColor(7, 7);
}

// Null when no button has this title, so the titles passed in must match the shown text exactly.
QPushButton *segment(QWidget *choice, const QString &title)
{
    for (QPushButton *button : choice->findChildren<QPushButton *>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// Joins the titles of all checked buttons. Comparing the result with one title therefore also
// proves that the choice is exclusive: two checked buttons would give "Fein,Mittel", and none an
// empty string.
QString checkedSegment(QWidget *choice)
{
    QStringList checked;
    for (QPushButton *button : choice->findChildren<QPushButton *>()) {
        if (button->isChecked())
            checked << button->text();
    }
    return checked.join(QLatin1Char(','));
}

} // namespace

class TestSettingsController : public QObject
{
    Q_OBJECT

private slots:
    // Closing must hide the window, not delete it. The QPointer would turn null if the window were
    // deleted, and the comparison after the second show proves that the same widget came back with
    // its choice.
    void builtOnFirstShowAndShownAgainAsItWas()
    {
        SettingsFixture f;
        QVERIFY(f.prepare());
        QVERIFY(!f.window());
        QVERIFY(f.showActive());
        QPointer<QWidget> window = f.window();
        QVERIFY(choose(f.control<QComboBox>(eraseRow), 3));
        window->close();
        QVERIFY(!window->isVisible());
        QVERIFY(f.showActive());
        QCOMPARE(f.window(), window.data());
        QCOMPARE(f.control<QComboBox>(eraseRow)->currentIndex(), 3);
    }

    void windowKind()
    {
        SettingsFixture f;
        QVERIFY(f.prepare());
        QVERIFY(f.showActive());
        QWidget *window = f.window();
        QCOMPARE(window->windowTitle(), QStringLiteral("Pelkan – Einstellungen"));
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // Equal minimum and maximum sizes mean the user cannot resize the window.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(f.control<QLineEdit>(deleteTextRow)->width(), 180);
    }

    void rowsInOrderWithRightAlignedSecondaryLabels()
    {
        SettingsFixture f;
        QVERIFY(f.prepare());
        QVERIFY(f.showActive());
        const QStringList labels{"Tastenkürzel", "Speicherordner", "Farbe Löschen", "Farbe Ändern",
                                 "Radierer malt mit", "Text bei Löschen", "Strichstärke", "Einfügen in"};
        QCOMPARE(f.grid()->rowCount(), 12);
        const QColor secondary = f.window()->palette().color(QPalette::PlaceholderText);
        // Makes the colour check in the loop meaningful: if both palette colours were equal, a
        // label in the normal text colour would pass too.
        QVERIFY(secondary != f.window()->palette().color(QPalette::WindowText));
        for (int row = 0; row < 12; ++row) {
            QLayoutItem *left = f.grid()->itemAtPosition(row, 0);
            QVERIFY2(f.grid()->itemAtPosition(row, 1), qPrintable(QString::number(row)));
            // Rows 8 to 11 must have nothing in the label column, while the control column is
            // checked for every row first.
            if (row >= labels.size()) {
                QVERIFY(!left);
                continue;
            }
            auto *label = qobject_cast<QLabel *>(left->widget());
            QVERIFY(label);
            QCOMPARE(label->text(), labels.at(row));
            // The alignment is read from the layout item, as the grid places the label, not from
            // the label's own text alignment.
            QVERIFY(left->alignment() & Qt::AlignRight);
            QCOMPARE(label->palette().color(QPalette::WindowText), secondary);
        }
    }

    // With nothing stored, the controls show the built-in defaults. The folder button carries just
    // the folder's last name, not its path.
    void emptyStoreShowsTheDefaults()
    {
        SettingsFixture f;
        QVERIFY(f.prepare());
        QVERIFY(f.showActive());
        QCOMPARE(f.control<QPushButton>(hotKeyRow)->text(), QStringLiteral("Strg+Umschalt+E"));
        QCOMPARE(f.control<QPushButton>(folderRow)->text(), QStringLiteral("Pelkan"));
        QCOMPARE(f.control<QComboBox>(deleteColorRow)->currentText(), QStringLiteral("Pink"));
        QCOMPARE(f.control<QComboBox>(changeColorRow)->currentText(), QStringLiteral("Cyan"));
        QCOMPARE(f.control<QComboBox>(eraseRow)->currentText(), QStringLiteral("Hintergrund (automatisch)"));
        QCOMPARE(f.control<QLineEdit>(deleteTextRow)->text(), QStringLiteral("Löschen"));
        QCOMPARE(checkedSegment(f.control<QWidget>(widthRow)), QStringLiteral("Mittel"));
        QCOMPARE(f.control<QComboBox>(pasteTargetRow)->currentText(), QStringLiteral("Vorheriges Fenster (z. B. Browser)"));
        QCOMPARE(f.control<QCheckBox>(pasteRow)->text(), QStringLiteral("Bild automatisch einfügen"));
        QCOMPARE(f.control<QCheckBox>(saveRow)->text(), QStringLiteral("Screenshot im Speicherordner sichern"));
        QCOMPARE(f.control<QCheckBox>(legendRow)->text(), QStringLiteral("Legende unter dem Bild"));
        QCOMPARE(f.control<QCheckBox>(loginRow)->text(), QStringLiteral("Beim Anmelden starten"));
        for (int row : {pasteRow, saveRow, legendRow})
            QVERIFY(f.control<QCheckBox>(row)->isChecked());
        QVERIFY(!f.control<QCheckBox>(loginRow)->isChecked());
        QVERIFY(f.stored().isEmpty()); // showing writes nothing
    }

    // The colour and paste menus store the item's own index. The eraser menu has the automatic
    // entry in front of its colours, so it stores one less: item 0 gives -1 and item 1 gives 0.
    // That extra entry is why its loop runs up to and including the size.
    void colorMenusWriteTheChosenIndex_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("stored");
        for (int i = 0; i < Palette::colors().size(); ++i) {
            QTest::addRow("delete %d", i) << int(deleteColorRow) << "deleteColor" << i << i;
            QTest::addRow("change %d", i) << int(changeColorRow) << "changeColor" << i << i;
        }
        for (int i = 0; i <= Palette::eraserColors().size(); ++i)
            QTest::addRow("erase item %d", i) << int(eraseRow) << "eraseColor" << i << i - 1;
        for (int i = 0; i < 3; ++i)
            QTest::addRow("paste target %d", i) << int(pasteTargetRow) << "pasteTarget" << i << i;
    }

    // For "erase item 0" the expected value is -1, so the file starts with eraseColor 1, which is
    // menu item 2. Clicking item 0 must then store -1.
    void colorMenusWriteTheChosenIndex()
    {
        QFETCH(int, row);
        QFETCH(QString, key);
        QFETCH(int, item);
        QFETCH(int, stored);
        SettingsFixture f;
        // Start from another value so that every choice is a change.
        QVERIFY(f.prepare(QStringLiteral(R"({"%1": %2})").arg(key).arg(stored == 1 ? 2 : 1).toUtf8()));
        QVERIFY(f.showActive());
        QVERIFY(choose(f.control<QComboBox>(row), item));
        QCOMPARE(f.stored().value(key), QJsonValue(stored));
    }

    // The stored number is an index into the palette, so the menus must list names and colours in
    // exactly the palette's order. A reordered menu would store the wrong colour.
    void swatches()
    {
        SettingsFixture f;
        QVERIFY(f.prepare());
        QVERIFY(f.showActive());
        for (int row : {deleteColorRow, changeColorRow}) {
            QComboBox *menu = f.control<QComboBox>(row);
            QCOMPARE(menu->iconSize(), QSize(14, 14));
            QCOMPARE(menu->count(), Palette::colors().size());
            for (int i = 0; i < menu->count(); ++i) {
                QCOMPARE(menu->itemText(i), Palette::colors().at(i).name);
                QCOMPARE(centreOf(menu->itemIcon(i)), Palette::colors().at(i).color);
            }
        }
        QComboBox *eraseMenu = f.control<QComboBox>(eraseRow);
        QCOMPARE(eraseMenu->count(), Palette::eraserColors().size() + 1);
        // The automatic entry has no fixed colour and so no swatch; the colours follow from item
        // 1, hence the i - 1 below.
        QVERIFY(eraseMenu->itemIcon(0).isNull());
        for (int i = 1; i < eraseMenu->count(); ++i) {
            const QImage image = eraseMenu->itemIcon(i).pixmap(14, 14).toImage();
            // An icon can return a smaller pixmap than asked for, and then the pixel positions
            // below would not fit.
            QCOMPARE(image.size(), QSize(14, 14));
            QCOMPARE(eraseMenu->itemText(i), Palette::eraserColors().at(i - 1).name);
            QCOMPARE(image.pixelColor(7, 7), Palette::eraserColors().at(i - 1).color);
            // The corner, the right edge and the bottom edge; 13 is the last pixel of 14, where a
            // border drawn one pixel too large would be cut off.
            for (QPoint edge : {QPoint(0, 0), QPoint(13, 7), QPoint(7, 13)})
                QCOMPARE(image.pixelColor(edge), QColor(Qt::gray));
        }
    }

    // A hand-edited file: indexes no item has select nothing; a choice writes a valid one.
    void outOfRangeIndexesSelectNothing_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("value");
        QTest::newRow("delete colour 9") << int(deleteColorRow) << "deleteColor" << 9;
        QTest::newRow("change colour -2") << int(changeColorRow) << "changeColor" << -2;
        // The eraser menu shows a stored value one item further down, so 8 asks for item 9 and -5
        // for item -4. Its own lowest valid value is -1, which is why -5 is used here.
        QTest::newRow("erase 8") << int(eraseRow) << "eraseColor" << 8;
        QTest::newRow("erase -5") << int(eraseRow) << "eraseColor" << -5;
        QTest::newRow("paste target 7") << int(pasteTargetRow) << "pasteTarget" << 7;
    }

    void outOfRangeIndexesSelectNothing()
    {
        QFETCH(int, row);
        QFETCH(QString, key);
        QFETCH(int, value);
        SettingsFixture f;
        QVERIFY(f.prepare(QStringLiteral(R"({"%1": %2})").arg(key).arg(value).toUtf8()));
        QVERIFY(f.showActive());
        QComboBox *menu = f.control<QComboBox>(row);
        // QComboBox uses -1 for no selection; the bad value is not replaced by a default or by the
        // nearest item.
        QCOMPARE(menu->currentIndex(), -1);
        QVERIFY(menu->currentText().isEmpty());
        QVERIFY(choose(menu, 1));
        // Item 1 is stored as 0 by the eraser menu and as 1 by the others.
        QCOMPARE(f.stored().value(key), QJsonValue(row == eraseRow ? 0 : 1));
    }

    void deleteTextCommits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byReturn"); // else by leaving the field
        QTest::newRow("Return") << "Raus" << true;
        QTest::newRow("leaving the field") << "Weg damit" << false;
        QTest::newRow("emptied, Return") << "" << true;
        QTest::newRow("emptied, leaving") << "" << false;
    }

    // The text is written when editing ends, by Return or by leaving the field, and not with each
    // letter. An emptied field is a valid entry and is written as well.
    void deleteTextCommits()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byReturn);
        SettingsFixture f;
        QVERIFY(f.prepare());
        QVERIFY(f.showActive());
        QLineEdit *field = f.control<QLineEdit>(deleteTextRow);
        QTest::mouseClick(field, Qt::LeftButton);
        // The focus may arrive after the click returns, so this waits for it before typing.
        QTRY_VERIFY(field->hasFocus());
        // Selects and deletes the default text, so that the stored value is exactly what is typed
        // next.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, typed);
        QVERIFY(!f.stored().contains("deleteText")); // nothing before the commit
        if (byReturn)
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::mouseClick(f.control<QCheckBox>(legendRow), Qt::LeftButton);
        // Leaving the field works by clicking the legend checkbox, which takes the focus. That
        // click toggles the legend too, so just this one key is compared.
        QCOMPARE(f.stored().value("deleteText"), QJsonValue(typed));
    }

    // The file may hold any width, not just the three the buttons write. The nearest kind of
    // button is shown: 2 and below count as "Fein", 3 to 4.5 as "Mittel", 5 and above as
    // "Kräftig".
    void widthShownForStoredWidths_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        for (double w : {1.0, 2.0})
            QTest::addRow("%g", w) << w << "Fein";
        for (double w : {3.0, 4.0, 4.5})
            QTest::addRow("%g", w) << w << "Mittel";
        for (double w : {5.0, 8.0, 12.0, 20.0})
            QTest::addRow("%g", w) << w << "Kräftig";
    }

    void widthShownForStoredWidths()
    {
        QFETCH(double, stored);
        QFETCH(QString, shown);
        SettingsFixture f;
        QVERIFY(f.prepare(QStringLiteral(R"({"lineWidth": %1})").arg(stored).toUtf8()));
        QVERIFY(f.showActive());
        QCOMPARE(checkedSegment(f.control<QWidget>(widthRow)), shown);
    }

    void widthSegmentsWrite_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<double>("written");
        QTest::newRow("Fein") << "Fein" << 2.0;
        QTest::newRow("Mittel") << "Mittel" << 3.0;
        QTest::newRow("Kräftig") << "Kräftig" << 5.0;
    }

    // The stored 12 already shows as "Kräftig", so in that row the click lands on a button that is
    // checked before. It must still write 5, which means the write cannot depend on the checked
    // state changing.
    void widthSegmentsWrite()
    {
        QFETCH(QString, clicked);
        QFETCH(double, written);
        SettingsFixture f;
        QVERIFY(f.prepare(R"({"lineWidth": 12})"));
        QVERIFY(f.showActive());
        QTest::mouseClick(segment(f.control<QWidget>(widthRow), clicked), Qt::LeftButton);
        QCOMPARE(checkedSegment(f.control<QWidget>(widthRow)), clicked);
        QCOMPARE(f.stored().value("lineWidth"), QJsonValue(written));
    }

    void checkboxesWrite_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");
        QTest::newRow("paste") << int(pasteRow) << "autoPaste";
        QTest::newRow("save") << int(saveRow) << "saveFile";
        QTest::newRow("legend") << int(legendRow) << "legend";
    }

    // These boxes start checked when nothing is stored, so the first click writes false and the
    // second true. Going back to the default still writes the value.
    void checkboxesWrite()
    {
        QFETCH(int, row);
        QFETCH(QString, key);
        SettingsFixture f;
        QVERIFY(f.prepare());
        QVERIFY(f.showActive());
        QCheckBox *box = f.control<QCheckBox>(row);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(f.stored().value(key), QJsonValue(false));
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(f.stored().value(key), QJsonValue(true));
    }

    // When the change is refused, the state afterwards equals the state before: a box that was on
    // stays on, one that was off stays off.
    void loginBoxFollowsTheAutostartEntry_data()
    {
        QTest::addColumn<bool>("onBefore");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("onAfter");
        QTest::newRow("turned on") << false << false << true;
        QTest::newRow("turned off") << true << false << false;
        QTest::newRow("turning on refused") << false << true << false;
        QTest::newRow("turning off refused") << true << true << true;
    }

    void loginBoxFollowsTheAutostartEntry()
    {
        QFETCH(bool, onBefore);
        QFETCH(bool, refuse);
        QFETCH(bool, onAfter);
        SettingsFixture f;
        QVERIFY(f.prepare());
        // Set before the window is shown, because the box takes its first state from here.
        f.autostartOn = onBefore;
        f.refuseAutostart = refuse;
        QVERIFY(f.showActive());
        QCheckBox *box = f.control<QCheckBox>(loginRow);
        QCOMPARE(box->isChecked(), onBefore);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(f.autostartOn, onAfter);
        // The click alone has already flipped the box, so after a refusal it must be set back to
        // the real state.
        QCOMPARE(box->isChecked(), onAfter);
        // The autostart entry itself holds this setting; a copy in the store could disagree with
        // it.
        QVERIFY(!f.stored().contains("loginItemSet"));
    }

    void folderChosenInTheDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("Wählen") << true;
        QTest::newRow("cancelled") << false;
    }

    void folderChosenInTheDialog()
    {
        QFETCH(bool, accept);
        SettingsFixture f;
        QVERIFY(f.prepare());
        // This path still contains "..", while the stored folder is expected in its cleaned form,
        // so cleanPath is applied wherever the two meet.
        const QString target = QDir(f.folderPath).filePath(QStringLiteral("../Ablage"));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QDir().mkpath(f.folderPath));
        QVERIFY(f.showActive());

        QString startedIn;
        QString acceptText;
        // The click further down does not return until the modal dialog has closed. The timer is
        // therefore set first, and its function runs inside the dialog's own event loop, where it
        // can inspect and answer it.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            startedIn = dialog->directory().absolutePath();
            acceptText = dialog->labelText(QFileDialog::Accept);
            dialog->selectFile(QDir::cleanPath(target));
            if (!accept) {
                dialog->reject();
                return;
            }
            // Presses the dialog's own accept button, found by its label, so the path a user takes
            // is tested and not a direct call to accept().
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->text() == acceptText && button->isEnabled())
                    QTest::mouseClick(button, Qt::LeftButton);
            }
            if (dialog->isVisible())
                dialog->reject(); // the test fails below instead of waiting forever
        });
        QTest::mouseClick(f.control<QPushButton>(folderRow), Qt::LeftButton);
        // Reached after the dialog has closed. If it was not found, the string is still empty and
        // this comparison fails.
        QCOMPARE(startedIn, QDir(f.folderPath).absolutePath());
        QCOMPARE(acceptText, QStringLiteral("Wählen"));
        if (accept) {
            QCOMPARE(f.stored().value("folder"), QJsonValue(QDir::cleanPath(target)));
            QCOMPARE(f.control<QPushButton>(folderRow)->text(), QStringLiteral("Ablage"));
        } else {
            // Cancelling leaves the key out of the store altogether, and the button keeps the old
            // name.
            QVERIFY(!f.stored().contains("folder"));
            QCOMPARE(f.control<QPushButton>(folderRow)->text(), QStringLiteral("Pelkan"));
        }
    }
};

// Supplies this file's main(), so it has to be built as a program of its own, apart from other
// tests that do the same.
QTEST_MAIN(TestSettingsController)
#include "tst_settingscontroller.moc"
