#pragma once

#include <QString>

// Typed accessors of the user settings. Every read goes to the store, so a
// value written anywhere applies at the next read everywhere; each accessor
// brings its own default for an absent key or a value of the wrong type.
namespace Prefs {

inline constexpr int defaultDeleteColor = 0;
inline constexpr int defaultChangeColor = 1;
inline constexpr int defaultEraseColor = -1;
inline constexpr double defaultLineWidth = 3.0;
inline constexpr bool defaultLegend = true;
inline constexpr int defaultKeyCode = 14;    // the E key
inline constexpr int defaultKeyMods = 768;   // Ctrl + Shift (HotKeyCombo's bits)
inline constexpr bool defaultSaveFile = true;
inline constexpr bool defaultAutoPaste = true;
inline constexpr int defaultPasteTarget = 0;

QString defaultDeleteText();  // "Löschen"
QString defaultKeyLabel();    // "E"

int deleteColor();
void setDeleteColor(int value);
int changeColor();
void setChangeColor(int value);
int eraseColor();
void setEraseColor(int value);
double lineWidth();
void setLineWidth(double value);
bool legend();
void setLegend(bool value);
QString deleteText();
void setDeleteText(const QString &value);
int keyCode();
void setKeyCode(int value);
int keyMods();
void setKeyMods(int value);
QString keyLabel();
void setKeyLabel(const QString &value);
bool saveFile();
void setSaveFile(bool value);
bool autoPaste();
void setAutoPaste(bool value);
int pasteTarget();
void setPasteTarget(int value);

// The stored hot key as Linux desktops write it: "Strg+Umschalt+E" by default
// (HotKeyCombo::fromPrefs().text()).
QString hotKeyText();

// Keys that the application shell reads and writes directly.
inline constexpr auto folderKey = "folder";
inline constexpr auto loginItemSetKey = "loginItemSet";

} // namespace Prefs
