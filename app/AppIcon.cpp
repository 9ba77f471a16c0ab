#include "app/AppIcon.h"

namespace AppIcon {

QIcon icon()
{
    // The SVG from the program's resources through Qt's SVG icon engine, so
    // each size is rendered rather than scaled from another; the installed
    // copy in the theme is the same file, for menus and panels that look it
    // up by name.
    return QIcon(QStringLiteral(":/pelkan/pelkan.svg"));
}

} // namespace AppIcon
