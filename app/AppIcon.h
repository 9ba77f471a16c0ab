#pragma once

#include <QIcon>

// Pelkan's own icon, a pen over a scribble, drawn from its SVG at whatever
// size and pixel ratio the tray asks for.
namespace AppIcon {

// The icon name in the hicolor theme (share/icons/hicolor/scalable/apps/pelkan.svg).
inline constexpr auto themeName = "pelkan";

QIcon icon();

}
