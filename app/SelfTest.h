#pragma once

#include <QString>

// The unattended run behind `pelkan --selftest IMAGE OUTDIR`: opens the editor
// on the image, builds the fixed scene with a label still being typed, and
// writes a snapshot of the window and the exported picture into OUTDIR.
namespace SelfTest {

inline constexpr auto windowFileName = "selftest_fenster.png";
inline constexpr auto exportFileName = "selftest_export.png";

// Prints "ok" and returns 0 once both pictures are written. Prints "Bild nicht
// lesbar" and returns 1 when the image cannot be opened (nothing is written
// then). Returns 1 with a German reason on standard error for each picture that
// could not be made or written (a missing folder, a FIFO or a folder at its
// name); the other picture is still written.
//
// Each picture replaces its file atomically (a reader never sees half of it),
// through a link only to a regular file.
int run(const QString &imagePath, const QString &outputFolder);

}
