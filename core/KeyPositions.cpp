#include "core/KeyPositions.h"

namespace KeyPositions {

namespace {

// The keysym names are those of the keymap X servers and compositors load by
// default (evdev keycodes, US layout), where F13 to F20 carry launcher and
// media names. Modifier and lock keys are left out on purpose: they are held with a hot key,
// never its key. Num Lock (position 71, "clear" on keyboards that have no
// Num Lock) is one of them.
const QList<Entry> entries{
    {0, 30, "a"},           {1, 31, "s"},
    {2, 32, "d"},           {3, 33, "f"},
    {4, 35, "h"},           {5, 34, "g"},
    {6, 44, "z"},           {7, 45, "x"},
    {8, 46, "c"},           {9, 47, "v"},
    {10, 86, "less"},       {11, 48, "b"},
    {12, 16, "q"},          {13, 17, "w"},
    {14, 18, "e"},          {15, 19, "r"},
    {16, 21, "y"},          {17, 20, "t"},
    {18, 2, "1"},           {19, 3, "2"},
    {20, 4, "3"},           {21, 5, "4"},
    {22, 7, "6"},           {23, 6, "5"},
    {24, 13, "equal"},      {25, 10, "9"},
    {26, 8, "7"},           {27, 12, "minus"},
    {28, 9, "8"},           {29, 11, "0"},
    {30, 27, "bracketright"}, {31, 24, "o"},
    {32, 22, "u"},          {33, 26, "bracketleft"},
    {34, 23, "i"},          {35, 25, "p"},
    {36, 28, "Return"},     {37, 38, "l"},
    {38, 36, "j"},          {39, 40, "apostrophe"},
    {40, 37, "k"},          {41, 39, "semicolon"},
    {42, 43, "backslash"},  {43, 51, "comma"},
    {44, 53, "slash"},      {45, 49, "n"},
    {46, 50, "m"},          {47, 52, "period"},
    {48, 15, "Tab"},        {49, 57, "space"},
    {50, 41, "grave"},      {51, 14, "BackSpace"},
    {53, 1, "Escape"},      {64, 187, "XF86Launch8"},
    {65, 83, "KP_Decimal"}, {67, 55, "KP_Multiply"},
    {69, 78, "KP_Add"},     {72, 115, "XF86AudioRaiseVolume"},
    {73, 114, "XF86AudioLowerVolume"}, {74, 113, "XF86AudioMute"},
    {75, 98, "KP_Divide"},  {76, 96, "KP_Enter"},
    {78, 74, "KP_Subtract"}, {79, 188, "XF86Launch9"},
    {80, 189, ""},       {81, 117, "KP_Equal"},
    {82, 82, "KP_0"},       {83, 79, "KP_1"},
    {84, 80, "KP_2"},       {85, 81, "KP_3"},
    {86, 75, "KP_4"},       {87, 76, "KP_5"},
    {88, 77, "KP_6"},       {89, 71, "KP_7"},
    {90, 190, "XF86AudioMicMute"},       {91, 72, "KP_8"},
    {92, 73, "KP_9"},       {93, 124, ""},            // JIS yen
    {94, 89, ""},           {95, 95, ""}, // JIS underscore (ro), JIS keypad comma
    {96, 63, "F5"},         {97, 64, "F6"},
    {98, 65, "F7"},         {99, 61, "F3"},
    {100, 66, "F8"},        {101, 67, "F9"},
    {102, 123, "Hangul_Hanja"}, {103, 87, "F11"},
    {104, 122, "Hangul"},   {105, 183, "XF86Tools"},
    {106, 186, "XF86Launch7"},      {107, 184, "XF86Launch5"},
    {109, 68, "F10"},       {110, 127, "Menu"},
    {111, 88, "F12"},       {113, 185, "XF86Launch6"},
    {114, 110, "Insert"},   {115, 102, "Home"},
    {116, 104, "Page_Up"},  {117, 111, "Delete"},
    {118, 62, "F4"},        {119, 107, "End"},
    {120, 60, "F2"},        {121, 109, "Page_Down"},
    {122, 59, "F1"},        {123, 105, "Left"},
    {124, 106, "Right"},    {125, 108, "Down"},
    {126, 103, "Up"},
};

// Keys of PC keyboards that the shared table has no position for, by name.
const QList<Entry> linuxOnlyNamed{
    {linuxOnlyBase + 99, 99, "Print"},
    {linuxOnlyBase + 70, 70, "Scroll_Lock"},
    {linuxOnlyBase + 119, 119, "Pause"},
};

// Modifier and lock keys, which never become a position.
bool isModifierOrLock(int evdev)
{
    switch (evdev) {
    case 29: case 97:   // Ctrl
    case 42: case 54:   // Shift
    case 56: case 100:  // Alt, AltGr
    case 125: case 126: // Super
    case 58: case 69:   // Caps Lock, Num Lock
        return true;
    default:
        return false;
    }
}

const Entry *byPosition(int position)
{
    for (const Entry &entry : entries) {
        if (entry.position == position)
            return &entry;
    }
    for (const Entry &entry : linuxOnlyNamed) {
        if (entry.position == position)
            return &entry;
    }
    return nullptr;
}

const Entry *byEvdev(int evdev)
{
    for (const Entry &entry : entries) {
        if (entry.evdev == evdev)
            return &entry;
    }
    return nullptr;
}

bool isEvdevOfXkbRange(int evdev)
{
    return evdev >= firstXkbKeycode - xkbOffset && evdev <= lastXkbKeycode - xkbOffset;
}

std::optional<int> evdevOf(int position)
{
    if (const Entry *entry = byPosition(position))
        return entry->evdev;
    const int evdev = position - linuxOnlyBase;
    if (evdev > 0 && isEvdevOfXkbRange(evdev) && !byEvdev(evdev) && !isModifierOrLock(evdev))
        return evdev;
    return std::nullopt;
}

} // namespace

const QList<Entry> &table()
{
    return entries;
}

std::optional<int> xkbKeycode(int position)
{
    const std::optional<int> evdev = evdevOf(position);
    if (!evdev)
        return std::nullopt;
    return *evdev + xkbOffset;
}

std::optional<int> positionOfXkbKeycode(int keycode)
{
    const int evdev = keycode - xkbOffset;
    if (keycode < firstXkbKeycode || keycode > lastXkbKeycode || evdev == 0 || isModifierOrLock(evdev))
        return std::nullopt;
    if (const Entry *entry = byEvdev(evdev))
        return entry->position;
    return linuxOnlyBase + evdev;
}

QString keysymName(int position)
{
    const Entry *entry = byPosition(position);
    return entry ? QString::fromLatin1(entry->keysym) : QString();
}

std::optional<int> positionOfKeysymName(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    for (const QList<Entry> *list : {&entries, &linuxOnlyNamed}) {
        for (const Entry &entry : *list) {
            if (name == QLatin1String(entry.keysym))
                return entry.position;
        }
    }
    return std::nullopt;
}

} // namespace KeyPositions
