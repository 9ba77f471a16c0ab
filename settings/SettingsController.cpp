/*
 * Builds the settings window and ties each control straight to the Prefs setter, store key or
 * function object behind it, so there is no apply step. The first show() runs build(), which fills
 * a two-column grid row by row; later calls bring the same widgets forward again without reading
 * the settings anew. Only the hot key text and hint follow outside changes, through
 * hotKeyTextChanged(). Several function objects are asked while the rows are built, so the owner
 * sets them before the first show().
 */
#include "settings/SettingsController.h"

#include "core/Palette.h"
#include "core/Prefs.h"
#include "core/SettingsStore.h"
#include "settings/HotKeyRecorder.h"
#include "settings/WidthSegments.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {

// With CustomizeWindowHint the window gets just the decorations named here, so there is no
// minimise or maximise button.
constexpr Qt::WindowFlags windowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                        | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;
constexpr int swatchSize = 14;
constexpr int deleteTextWidth = 180;

// The position in this list is the value stored by pasteTargetMenu(). Reordering the entries would
// change what settings already stored mean; a new one goes at the end.
const QStringList pasteTargets{
    QStringLiteral("Vorheriges Fenster (z. B. Browser)"),
    QStringLiteral("Claude-App"),
    QStringLiteral("ChatGPT-App"),
};

QIcon swatch(const QColor &color, bool outlined)
{
    QPixmap pixmap(swatchSize, swatchSize);
    pixmap.fill(color);
    if (outlined) {
        // A grey frame, so that white stays visible on a white menu.
        QPainter painter(&pixmap);
        painter.setPen(QPen(Qt::gray, 1));
        // A one pixel pen draws one pixel beyond the given width and height, so 13 by 13 frames
        // the pixmap from pixel 0 to pixel 13.
        painter.drawRect(0, 0, swatchSize - 1, swatchSize - 1);
    }
    return QIcon(pixmap);
}

// A stored index that no item has (a hand-edited file) selects nothing
// rather than a guess; the next choice writes a valid index.
void selectIfPresent(QComboBox *menu, int index)
{
    // With three items, index 2 is selected while 3 and -4 both become -1, which shows no item.
    // Setting the index in code does not emit activated, so nothing is written back.
    menu->setCurrentIndex(index >= 0 && index < menu->count() ? index : -1);
}

QString folderName(const QString &path)
{
    // "/home/a/Bilder" shows as "Bilder". The root folder has no last part, so its whole path is
    // shown instead.
    const QString name = QDir(path).dirName();
    return name.isEmpty() ? QDir::toNativeSeparators(path) : name;
}

} // namespace

SettingsController::SettingsController(QObject *parent)
    : QObject(parent)
{
}

// A recording that runs when the window goes ends with it; its owner, being
// torn down itself, is not called back any more.
SettingsController::~SettingsController()
{
    // Cleared before the window goes: the lambdas made in hotKeyButton() test these members when
    // they run and then find nothing to call.
    onRecordingStart = nullptr;
    onHotKeyChange = nullptr;
    m_window.reset();
}

QString SettingsController::title()
{
    return QStringLiteral("Pelkan – Einstellungen");
}

QString SettingsController::chooseButtonText()
{
    return QStringLiteral("Wählen");
}

void SettingsController::show()
{
    if (!m_window)
        build();
    // Showing a window that is already visible does not bring it forward, hence the raise and the
    // request for focus.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SettingsController::build()
{
    // The window has no Qt parent, so the unique_ptr is its sole owner. The raw widget pointers in
    // this class point to its children and are valid only as long as it lives.
    m_window = std::make_unique<QWidget>(nullptr, windowFlags);
    m_window->setWindowTitle(title());
    auto *grid = new QGridLayout(m_window.get());
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setVerticalSpacing(12);
    grid->setHorizontalSpacing(14);
    // Titled and closable only: the window takes the size its rows need.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // The rows come before adjustSize(), and that before the move, because centring needs the
    // final size. On a free area of 1920 by 1040 at the origin, a window of 400 by 500 goes to
    // 760, 270.
    buildControls(grid);
    m_window->adjustSize();
    if (const QScreen *screen = m_window->screen())
        m_window->move(screen->availableGeometry().center() - m_window->rect().center());
}

void SettingsController::buildControls(QGridLayout *grid)
{
    // An unset recordsHotKey counts as yes. Only one of the two buttons is made, so either
    // m_recorder or m_rebindButton stays null.
    const bool records = !recordsHotKey || recordsHotKey();
    addRow(grid, QStringLiteral("Tastenkürzel"), records ? hotKeyButton() : rebindButton());
    addRow(grid, QStringLiteral("Speicherordner"), folderButton());
    addRow(grid, QStringLiteral("Farbe Löschen"), colorMenu(Prefs::deleteColor(), &Prefs::setDeleteColor));
    addRow(grid, QStringLiteral("Farbe Ändern"), colorMenu(Prefs::changeColor(), &Prefs::setChangeColor));
    addRow(grid, QStringLiteral("Radierer malt mit"), eraseMenu());
    addRow(grid, QStringLiteral("Text bei Löschen"), deleteTextField());
    addRow(grid, QStringLiteral("Strichstärke"), widthChoice());
    addRow(grid, QStringLiteral("Einfügen in"), pasteTargetMenu());
    addRow(grid, QString(), checkBox(QStringLiteral("Bild automatisch einfügen"), Prefs::autoPaste(), &Prefs::setAutoPaste));
    addRow(grid, QString(),
           checkBox(QStringLiteral("Screenshot im Speicherordner sichern"), Prefs::saveFile(), &Prefs::setSaveFile));
    addRow(grid, QString(), checkBox(QStringLiteral("Legende unter dem Bild"), Prefs::legend(), &Prefs::setLegend));
    addRow(grid, QString(), loginBox());
    // Desktops without global keys for programs: how to get one anyway.
    if (hotKeyHint && !hotKeyHint().isEmpty())
        addRow(grid, QString(), hintLine());
    // The rebind button and the hint line are created without text and get it here. The hint line
    // exists only if there was a hint at this point; one that turns up later has no row to appear
    // in.
    updateHotKeyRow();
}

void SettingsController::addRow(QGridLayout *grid, const QString &label, QWidget *control)
{
    // An empty QGridLayout already reports one row, so rowCount() alone would leave row 0 unused.
    // After the first control it returns 1, the next free row.
    const int row = grid->count() == 0 ? 0 : grid->rowCount();
    if (!label.isEmpty()) {
        auto *text = new QLabel(label);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        text->setPalette(palette);
        grid->addWidget(text, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The control builders return widgets without a parent; adding them to the grid makes them
    // children of the window, which then deletes them.
    grid->addWidget(control, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

QPushButton *SettingsController::hotKeyButton()
{
    auto *button = new QPushButton;
    m_recorder = new HotKeyRecorder(button, m_window.get());
    // The lambda looks up the member at the time of the call instead of copying it, so the owner
    // may set it later and the destructor can clear it.
    m_recorder->onRecordingStart = [this] {
        if (onRecordingStart)
            onRecordingStart();
    };
    m_recorder->onHotKeyChange = [this] {
        if (onHotKeyChange)
            onHotKeyChange();
    };
    return button;
}

QPushButton *SettingsController::rebindButton()
{
    m_rebindButton = new QPushButton;
    m_rebindButton->setToolTip(QStringLiteral("Der Desktop fragt nach der Tastenkombination"));
    connect(m_rebindButton, &QPushButton::clicked, this, [this] {
        if (onRebindHotKey)
            onRebindHotKey();
    });
    return m_rebindButton;
}

QLabel *SettingsController::hintLine()
{
    m_hintLine = new QLabel;
    m_hintLine->setWordWrap(true);
    m_hintLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_hintLine->setMaximumWidth(360);
    return m_hintLine;
}

void SettingsController::hotKeyTextChanged()
{
    // Before the first show() there is nothing to refresh, as build() asks for the current texts
    // itself.
    if (m_window)
        updateHotKeyRow();
}

void SettingsController::updateHotKeyRow()
{
    if (m_rebindButton)
        m_rebindButton->setText(hotKeyText ? hotKeyText() : QString());
    if (!m_hintLine)
        return;
    const QString hint = hotKeyHint ? hotKeyHint() : QString();
    m_hintLine->setText(hint);
    m_hintLine->setVisible(!hint.isEmpty());
}

QPushButton *SettingsController::folderButton()
{
    m_folderButton = new QPushButton(folderName(folder ? folder() : QString()));
    connect(m_folderButton, &QPushButton::clicked, this, &SettingsController::chooseFolder);
    return m_folderButton;
}

// The item's index is what gets stored, so the menu keeps the order of Palette::colors(). The
// activated signal comes only from a choice by the user, never from the selection made here.
QComboBox *SettingsController::colorMenu(int selected, void (*write)(int))
{
    auto *menu = new QComboBox;
    menu->setIconSize(QSize(swatchSize, swatchSize));
    for (const NamedColor &color : Palette::colors())
        menu->addItem(swatch(color.color, false), color.name);
    selectIfPresent(menu, selected);
    connect(menu, &QComboBox::activated, this, [write](int index) { write(index); });
    return menu;
}

QComboBox *SettingsController::eraseMenu()
{
    auto *menu = new QComboBox;
    menu->setIconSize(QSize(swatchSize, swatchSize));
    menu->addItem(QStringLiteral("Hintergrund (automatisch)"));
    for (const NamedColor &color : Palette::eraserColors())
        menu->addItem(swatch(color.color, true), color.name);
    // The automatic entry takes item 0, which shifts the colours by one: a stored -1 selects item
    // 0 and a stored 2 selects item 3. Writing subtracts the one again.
    selectIfPresent(menu, Prefs::eraseColor() + 1);
    connect(menu, &QComboBox::activated, this, [](int index) { Prefs::setEraseColor(index - 1); });
    return menu;
}

QLineEdit *SettingsController::deleteTextField()
{
    auto *field = new QLineEdit(Prefs::deleteText());
    field->setFixedWidth(deleteTextWidth);
    // Return and leaving the field both commit, an emptied field included.
    connect(field, &QLineEdit::editingFinished, this, [field] { Prefs::setDeleteText(field->text()); });
    return field;
}

QWidget *SettingsController::widthChoice()
{
    auto *choice = new QWidget;
    auto *row = new QHBoxLayout(choice);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A button group is exclusive by default, so checking one segment releases the others. The ids
    // are the indexes into WidthSegments::all().
    auto *group = new QButtonGroup(choice);
    const QList<WidthSegments::Segment> &segments = WidthSegments::all();
    for (int i = 0; i < segments.size(); ++i) {
        auto *segment = new QPushButton(segments.at(i).title);
        segment->setCheckable(true);
        group->addButton(segment, i);
        row->addWidget(segment);
    }
    // A width between the steps, such as 4.0, checks "Mittel" but stays stored as 4.0. Only a
    // click writes, and clicking "Mittel" then stores 3.0.
    group->button(WidthSegments::indexFor(Prefs::lineWidth()))->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, [](int id) { Prefs::setLineWidth(WidthSegments::all().at(id).width); });
    return choice;
}

QComboBox *SettingsController::pasteTargetMenu()
{
    auto *menu = new QComboBox;
    menu->addItems(pasteTargets);
    selectIfPresent(menu, Prefs::pasteTarget());
    connect(menu, &QComboBox::activated, this, [](int index) { Prefs::setPasteTarget(index); });
    return menu;
}

QCheckBox *SettingsController::checkBox(const QString &title, bool on, void (*write)(bool))
{
    auto *box = new QCheckBox(title);
    box->setChecked(on);
    connect(box, &QCheckBox::clicked, this, [write](bool checked) { write(checked); });
    return box;
}

QCheckBox *SettingsController::loginBox()
{
    m_loginBox = new QCheckBox(QStringLiteral("Beim Anmelden starten"));
    m_loginBox->setChecked(loginItemEnabled && loginItemEnabled());
    // Without a function to change the entry, the box still shows the state but cannot be clicked.
    m_loginBox->setEnabled(bool(setLoginItemEnabled));
    connect(m_loginBox, &QCheckBox::clicked, this, &SettingsController::loginChanged);
    return m_loginBox;
}

// The box shows the autostart entry as it is, not as it was asked to be.
void SettingsController::loginChanged(bool on)
{
    if (setLoginItemEnabled && setLoginItemEnabled(on))
        return;
    // After a failure the click has already flipped the box, so the real state is read again. This
    // does not call loginChanged() a second time, since setChecked() emits no clicked signal.
    m_loginBox->setChecked(loginItemEnabled && loginItemEnabled());
}

void SettingsController::chooseFolder()
{
    QFileDialog dialog(m_window.get());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, chooseButtonText());
    dialog.setDirectory(folder ? folder() : QDir::homePath());
    // Cancelling leaves both the stored folder and the button's text as they were.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Cleaning drops doubled and trailing slashes, so that folderName() finds a last part to show.
    const QString chosen = QDir::cleanPath(dialog.selectedFiles().constFirst());
    SettingsStore::shared().setValue(QString::fromLatin1(Prefs::folderKey), chosen);
    m_folderButton->setText(folderName(chosen));
}
