#pragma once

#include <QByteArray>

class QMimeData;

// The finished picture on the clipboard, for every kind of program: the exact
// PNG bytes first, then TIFF; other programs of this toolkit make their image
// from the PNG, and this one reads it through imageData(). Pelkan owns the clipboard from then on, so the
// picture stays there after the editor has closed.
namespace ClipboardPicture {

QMimeData *mimeData(const QByteArray &png);
void put(const QByteArray &png);

}
