// The editing keys (Strg+Z, X, C, V, A) in every kind of text field Pelkan
// shows: the editor's label field and the line edits of its dialogs.

#include "editor/LabelField.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Puts one phrase through typing, select all, copy, cut, paste and undo in a focused text widget,
// once for each data row. The row's number picks a builder, which returns the top-level widget to
// own, the widget that gets the keys, and functions that hide whether the text sits in a label
// field or a line edit. The steps depend on their order, since each shortcut works on the text,
// selection or clipboard the one before it left.
struct Field {
    std::unique_ptr<QWidget> window;
    QWidget *input = nullptr;
    std::function<QString()> text;
    std::function<void(const QString &)> setText;
};

Field labelField()
{
    auto *field = new LabelField;
    Field f{std::unique_ptr<QWidget>(field), field, [field] { return field->text(); },
            [field](const QString &text) { field->setPlainText(text); }};
    return f;
}

Field folderDialogField()
{
    auto *dialog = new QFileDialog;
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::Directory);
    // Found by object name, which works only on Qt's own dialog with its child widgets. A name
    // that matches nothing gives null, and editKeys() checks for that before it sends a key.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    Field f{std::unique_ptr<QWidget>(dialog), edit, [edit] { return edit->text(); },
            [edit](const QString &text) { edit->setText(text); }};
    return f;
}

} // namespace

class TestEditKeys : public QObject
{
    Q_OBJECT

private slots:
    void editKeys_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("label field") << 0;
        QTest::newRow("folder dialog") << 1;
    }
    void editKeys()
    {
        QFETCH(int, kind);
        Field f = kind == 0 ? labelField() : folderDialogField();
        QVERIFY(f.input);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.input->setFocus();
        QTest::keyClicks(f.input, QStringLiteral("Logo raus"));
        QCOMPARE(f.text(), QStringLiteral("Logo raus"));

        QTest::keyClick(f.input, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f.input, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Logo raus"));
        QTest::keyClick(f.input, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(f.text(), QString());
        QTest::keyClick(f.input, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(f.input, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.text(), QStringLiteral("Logo rausLogo raus"));
        // One undo takes back the second paste alone, so 18 characters become 9 again.
        QTest::keyClick(f.input, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.text(), QStringLiteral("Logo raus"));
    }
};

QTEST_MAIN(TestEditKeys)
#include "tst_editkeys.moc"
