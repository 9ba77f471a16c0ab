/*
 * Records a new hot key from the keyboard after a click on a button. start() puts an event filter
 * on the whole application, capture() judges each key press, and finish() takes the filter away
 * and reports the end. A combination is stored only when it has a usable key and a command
 * modifier; every other ending keeps the old one. The button text is always read back from the
 * preferences afterwards, so it shows what is really stored.
 */
#include "settings/HotKeyRecorder.h"

#include "core/HotKeyCombo.h"
#include "core/KeyPositions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace {

// Numbers of the kind positionOfXkbKeycode() returns; they are compared with positions, not with
// Qt key codes.
constexpr int tabPosition = 48;
constexpr int spacePosition = 49;
constexpr int returnPosition = 36;
constexpr int escapePosition = 53;

// Keys that are held with a combination, never its key: pressing one alone
// goes on waiting.
bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Control: case Qt::Key_Shift: case Qt::Key_Alt: case Qt::Key_AltGr:
    case Qt::Key_Meta: case Qt::Key_Super_L: case Qt::Key_Super_R:
    case Qt::Key_Hyper_L: case Qt::Key_Hyper_R: case Qt::Key_Mode_switch:
    // Lock keys are ignored as well, so switching Caps Lock while recording does not end it.
    case Qt::Key_CapsLock: case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

bool isNameable(char32_t character)
{
    // Control characters, combining marks, separators and private-use characters are missing from
    // the list, because a name made of them would be blank or unreadable.
    const QChar::Category category = QChar::category(character);
    switch (category) {
    case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier: case QChar::Letter_Other:
    case QChar::Number_DecimalDigit: case QChar::Number_Letter: case QChar::Number_Other:
    case QChar::Punctuation_Connector: case QChar::Punctuation_Dash: case QChar::Punctuation_Open:
    case QChar::Punctuation_Close: case QChar::Punctuation_InitialQuote: case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math: case QChar::Symbol_Currency: case QChar::Symbol_Modifier: case QChar::Symbol_Other:
        return !QChar::isSpace(character);
    default:
        return false;
    }
}

} // namespace

HotKeyRecorder::HotKeyRecorder(QPushButton *button, QWidget *window)
    : QObject(button)
    , m_button(button)
    , m_window(window)
{
    m_button->setText(HotKeyCombo::fromPrefs().text());
    connect(m_button, &QPushButton::clicked, this, &HotKeyRecorder::start);
}

HotKeyRecorder::~HotKeyRecorder()
{
    // The filter is installed only while recording. Destruction ends it silently, without calling
    // onHotKeyChange.
    if (m_recording)
        qApp->removeEventFilter(this);
}

QString HotKeyRecorder::waitingText()
{
    return QStringLiteral("Jetzt Kombination drücken …");
}

QString HotKeyRecorder::hintText()
{
    return QStringLiteral("Mit Strg, Alt oder Super drücken …");
}

QString HotKeyRecorder::keyName(int position, int qtKey)
{
    // These three are named by position first, since their Qt keys have no printable character to
    // show.
    if (position == spacePosition)
        return QStringLiteral("Leertaste");
    if (position == tabPosition)
        return QStringLiteral("⇥");
    if (position == returnPosition)
        return QStringLiteral("⏎");
    // Qt's key is the character of the key with Shift applied and Ctrl, Alt
    // and Super ignored; keys without one lie above the Unicode range.
    const auto character = char32_t(qtKey);
    // Key_A is 0x41 and gives "A"; Key_F5 is 0x01000034, beyond 0x10FFFF, and falls through to the
    // numbered name.
    if (qtKey > 0 && character <= 0x10FFFF && isNameable(character))
        return QString::fromUcs4(&character, 1).toUpper();
    return QStringLiteral("Taste %1").arg(position);
}

void HotKeyRecorder::start()
{
    // A second click while waiting changes nothing, so onRecordingStart runs once per recording.
    if (m_recording || !m_button)
        return;
    m_recording = true;
    m_button->setText(waitingText());
    if (onRecordingStart)
        onRecordingStart();
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
    }
    // Installed on the application rather than the button, so the key is caught whichever widget
    // has the focus.
    qApp->installEventFilter(this);
}

bool HotKeyRecorder::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted, so that no shortcut of any window acts on the key: the
        // press comes here as a plain key press instead.
        event->accept();
        return true;
    case QEvent::KeyPress:
        capture(static_cast<QKeyEvent *>(event));
        return true;
    // Releases are swallowed like the presses, so no widget sees half of a keystroke.
    case QEvent::KeyRelease:
        return true;
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        // The filter sees these events for all objects, but only the recorder's own window losing
        // focus or closing ends the recording. False is returned so that the window still handles
        // them.
        if (watched == m_window)
            finish();
        return false;
    default:
        return false;
    }
}

void HotKeyRecorder::capture(const QKeyEvent *event)
{
    const std::optional<int> position = KeyPositions::positionOfXkbKeycode(int(event->nativeScanCode()));
    // Escape counts by symbol or by position, so it also works in a layout that moves it. Nothing
    // is stored, and the old combination reappears on the button.
    if (event->key() == Qt::Key_Escape || position == escapePosition) {
        finish();
        return;
    }
    // Without a known position there is nothing to store, so such a key is ignored and the
    // recording goes on.
    if (isModifierKey(event->key()) || !position)
        return;
    const HotKeyCombo combo{*position, HotKeyCombo::modsFromQt(event->modifiers()), keyName(*position, event->key())};
    // A plain letter, or one with Shift alone, shows the hint and leaves the filter in place for
    // another try.
    if (!combo.hasCommandModifier()) {
        m_button->setText(hintText());
        return;
    }
    // Stored before finish(), which reads the preferences again for the button text.
    combo.store();
    finish();
}

void HotKeyRecorder::finish()
{
    // Stopping comes first, so the callback finds the recorder idle and the keyboard free. It runs
    // after a cancelled recording too, which makes it the counterpart of onRecordingStart.
    stop();
    if (onHotKeyChange)
        onHotKeyChange();
}

void HotKeyRecorder::stop()
{
    // Removing a filter that is not installed does nothing, so stop() may also be called when no
    // recording runs.
    qApp->removeEventFilter(this);
    m_recording = false;
    if (m_button)
        m_button->setText(HotKeyCombo::fromPrefs().text());
}
