#pragma once

#include <QString>

// The unattended run behind `pelkan --selftest IMAGE OUTDIR`: opens the editor
// on the image, builds the fixed scene with a label still being typed, and
// writes a snapshot of the window and the exported picture into OUTDIR.
namespace SelfTest {

inline constexpr auto windowFileName = "selftest_fenster.png";
inline constexpr auto exportFileName = "selftest_export.png";

// Prints "ok" and returns 0, or prints "Bild nicht lesbar" and returns 1 when
// the image cannot be opened (nothing is written then). A file that cannot be
// written (a missing folder) is skipped: the status only tells whether the
// image could be opened.
int run(const QString &imagePath, const QString &outputFolder);

}
