/*
 * Builds the strip from two tables of inks and tools plus a few single buttons, and keeps the
 * appearance of each in step with what it is told to show. Clicks leave as signals and change
 * nothing here: a button looks selected only after showInk or showTool has been called. The
 * constructor creates the buttons first, then lays them out, then sets the starting look, because
 * arrange, showInk and showTool work on the buttons already made.
 */
#include "editor/EditorToolbar.h"

#include "editor/FlatButton.h"
#include "editor/LineWidthSteps.h"
#include "core/Palette.h"
#include "editor/ZoomSteps.h"

#include <QApplication>
#include <QHBoxLayout>

namespace {

// white runs from 0 for black to 1 for white; 0.2, for example, gives 51 of 255 in each channel.
QColor grey(float white)
{
    return QColor::fromRgbF(white, white, white);
}

// What tells one ink button from another; name becomes the object name, title the visible text.
struct InkRow {
    Ink ink;
    QString name;
    QString title;
};

// Each title starts with the tab symbol: Tab steps through the inks.
const QList<InkRow> &inkRows()
{
    // The order must follow the numeric values of Ink, because inkButton uses the value as an
    // index into buttons made in this order. The same order runs from left to right in the strip.
    static const QList<InkRow> rows{
        {Ink::red, QStringLiteral("inkRed"), QStringLiteral("⇥  LÖSCHEN")},
        {Ink::blue, QStringLiteral("inkBlue"), QStringLiteral("⇥  ÄNDERN")},
        {Ink::erase, QStringLiteral("inkErase"), QStringLiteral("⇥  RADIEREN")},
    };
    return rows;
}

struct ToolRow {
    Tool tool;
    QString name;
    QString label;
    QString keyLetter;  // the mouse button that draws this tool: left, middle, right
    QString toolTip;
};

// Rows may be reordered freely: makeToolButtons records each tool beside its button, and lookups
// go through that record, not through the enum value. The order here is the order in the strip.
const QList<ToolRow> &toolRows()
{
    static const QList<ToolRow> rows{
        {Tool::pen, QStringLiteral("toolPen"), QStringLiteral("STIFT"), QStringLiteral("L"),
         QStringLiteral("Freihand – linke Maustaste")},
        {Tool::arrow, QStringLiteral("toolArrow"), QStringLiteral("PFEIL"), QStringLiteral("M"),
         QStringLiteral("Pfeil – mittlere Maustaste (oder alt-Klick)")},
        {Tool::rect, QStringLiteral("toolRect"), QStringLiteral("FELD"), QStringLiteral("R"),
         QStringLiteral("Feld – rechte Maustaste (oder ctrl-Klick)")},
    };
    return rows;
}

// The true minus character instead of a hyphen, shared by the thinner and zoom-out buttons.
const QString minusSign = QStringLiteral("\u2212");

} // namespace

QColor EditorToolbar::buttonGrey() { return grey(0.2f); }
QColor EditorToolbar::selectedGrey() { return grey(0.38f); }
QColor EditorToolbar::displayGrey() { return grey(0.13f); }
QColor EditorToolbar::lightText() { return grey(0.92f); }
QColor EditorToolbar::keyLetterGrey() { return grey(0.6f); }

// The texts set here for width 3 and zoom 1 are only starting values; they change when
// showLineWidth and showZoom are called. Calling showInk and showTool at the end emits no signal,
// so nobody is told of the initial choice of red and pen.
EditorToolbar::EditorToolbar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("toolbar"));
    setFixedHeight(stripHeight);
    // Without this the widget would not fill itself with the Window colour set below.
    setAutoFillBackground(true);
    QPalette strip = palette();
    strip.setColor(QPalette::Window, Palette::night());
    setPalette(strip);

    makeInkButtons();

    m_thinner = greyButton(QStringLiteral("thinner"), minusSign, QStringLiteral("Stift dünner"));
    // Its click is left unconnected, whereas a click on the zoom display asks for a reset.
    m_lineWidthDisplay = displayButton(QStringLiteral("lineWidth"), LineWidthSteps::text(3), QString());
    m_thicker = greyButton(QStringLiteral("thicker"), QStringLiteral("+"), QStringLiteral("Stift dicker"));
    connect(m_thinner, &FlatButton::clicked, this, &EditorToolbar::thinnerClicked);
    connect(m_thicker, &FlatButton::clicked, this, &EditorToolbar::thickerClicked);

    makeToolButtons();

    m_zoomOut = greyButton(QStringLiteral("zoomOut"), minusSign, QStringLiteral("Verkleinern (Strg+−)"));
    m_zoomDisplay = displayButton(QStringLiteral("zoom"), ZoomSteps::text(1),
                                  QStringLiteral("Zurück auf 100 % (Strg+0)"));
    m_zoomIn = greyButton(QStringLiteral("zoomIn"), QStringLiteral("+"),
                          QStringLiteral("Vergrössern (Strg++ oder Pinch)"));
    connect(m_zoomOut, &FlatButton::clicked, this, &EditorToolbar::zoomOutClicked);
    connect(m_zoomDisplay, &FlatButton::clicked, this, &EditorToolbar::zoomResetClicked);
    connect(m_zoomIn, &FlatButton::clicked, this, &EditorToolbar::zoomInClicked);

    m_settings = greyButton(QStringLiteral("settings"), QStringLiteral("\u2699"), QStringLiteral("Einstellungen"));
    // Starts from the application's font instead of the button's own text font; only the glyph
    // grows, as the block height is fixed.
    QFont gearFont = QApplication::font();
    gearFont.setPixelSize(17);
    m_settings->setTextFont(gearFont, 1);  // the gear sits a little low to look centred
    connect(m_settings, &FlatButton::clicked, this, &EditorToolbar::settingsClicked);

    // Made directly and not through greyButton, since it has its own pair of colours.
    m_finish = new FlatButton(QStringLiteral("FERTIG \u23CE"), Palette::ink(), Palette::paper(), this);
    m_finish->setObjectName(QStringLiteral("finish"));
    m_finish->setToolTip(QStringLiteral("Speichern, kopieren und einfügen"));
    connect(m_finish, &FlatButton::clicked, this, &EditorToolbar::finishClicked);

    arrange();
    showInk(Ink::red);
    showTool(Tool::pen);
}

FlatButton *EditorToolbar::greyButton(const QString &name, const QString &text, const QString &toolTip)
{
    auto *button = new FlatButton(text, lightText(), buttonGrey(), this);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    return button;
}

// A grey button with a darker block, which sets values apart from the buttons around them.
// showTool repaints only the tool buttons, so this background stays.
FlatButton *EditorToolbar::displayButton(const QString &name, const QString &text, const QString &toolTip)
{
    FlatButton *button = greyButton(name, text, toolTip);
    button->setBackground(displayGrey());
    return button;
}

void EditorToolbar::makeInkButtons()
{
    for (const InkRow &row : inkRows()) {
        auto *button = new FlatButton(row.title, Palette::ink(), inkColor(row.ink), this);
        button->setObjectName(row.name);
        button->setToolTip(QStringLiteral("Tab wechselt"));
        // The ink is captured by value, so each button keeps reporting its own ink after the loop
        // has moved on.
        connect(button, &FlatButton::clicked, this, [this, ink = row.ink] { emit inkClicked(ink); });
        m_inkButtons.append(button);
    }
    // Framed in its own colour, the frame shows only once an erase stroke
    // reports the paint it actually uses.
    inkButton(Ink::erase)->setBorder(eraseBorderWidth, Palette::defaultErasePaint());
}

void EditorToolbar::makeToolButtons()
{
    for (const ToolRow &row : toolRows()) {
        // The two trailing spaces are the gap before the key letter, which FlatButton draws
        // directly after the text.
        FlatButton *button = greyButton(row.name, row.label + QStringLiteral("  "), row.toolTip);
        button->setKeyLetter(row.keyLetter, keyLetterGrey());
        connect(button, &FlatButton::clicked, this, [this, tool = row.tool] { emit toolClicked(tool); });
        m_toolButtons.append(button);
        // Appended together with the button, so that equal indexes in both lists belong together;
        // showTool and toolButton depend on it.
        m_buttonTools.append(row.tool);
    }
}

// Spacing is 0 so that neighbours touch and read as one block, such as thinner, width and thicker;
// the gaps between groups are added by hand. The stretch takes up the spare width and pushes zoom,
// settings and finish to the right edge. Centring leaves 8 pixels above and below a 24-high button
// in the 40-high strip.
void EditorToolbar::arrange()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(0);
    const auto add = [row](QWidget *widget) { row->addWidget(widget, 0, Qt::AlignVCenter); };

    for (FlatButton *button : m_inkButtons)
        add(button);
    row->addSpacing(16);
    add(m_thinner);
    add(m_lineWidthDisplay);
    add(m_thicker);
    row->addSpacing(16);
    for (FlatButton *button : m_toolButtons)
        add(button);
    row->addSpacing(16);
    row->addStretch(1);
    add(m_zoomOut);
    add(m_zoomDisplay);
    add(m_zoomIn);
    row->addSpacing(10);
    add(m_settings);
    row->addSpacing(10);
    add(m_finish);
}

void EditorToolbar::showInk(Ink ink)
{
    // Button i was made from row i, so the row tells which ink it stands for. Dimming covers the
    // whole button, including the erase frame.
    for (int i = 0; i < m_inkButtons.size(); ++i)
        m_inkButtons[i]->setOpacity(inkRows()[i].ink == ink ? 1.0 : dimmedOpacity);
}

void EditorToolbar::showTool(Tool tool)
{
    for (int i = 0; i < m_toolButtons.size(); ++i)
        m_toolButtons[i]->setBackground(m_buttonTools[i] == tool ? selectedGrey() : buttonGrey());
}

void EditorToolbar::showEraseColor(const QColor &color)
{
    // Only the frame follows the colour; the button's fill remains that of the ink.
    inkButton(Ink::erase)->setBorder(eraseBorderWidth, color);
}

void EditorToolbar::showLineWidth(double width)
{
    // A text of another length also changes the button's size hint, so the layout may shift the
    // buttons after it.
    m_lineWidthDisplay->setText(LineWidthSteps::text(width));
}

void EditorToolbar::showZoom(double zoom)
{
    m_zoomDisplay->setText(ZoomSteps::text(zoom));
}

FlatButton *EditorToolbar::inkButton(Ink ink) const
{
    // Valid only while Ink values count up from 0 in the order of inkRows.
    return m_inkButtons.at(static_cast<int>(ink));
}

FlatButton *EditorToolbar::toolButton(Tool tool) const
{
    // The tool must have a row in toolRows: indexOf gives -1 for one that has none, which is no
    // valid index for at().
    return m_toolButtons.at(m_buttonTools.indexOf(tool));
}
