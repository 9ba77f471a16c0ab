#pragma once

#include "core/ImageLoader.h"
#include "core/Outcome.h"

#include <QString>

class ClipboardReader;
class QMimeData;

// Pictures that exist before Pelkan is asked to mark them up. Pictures from a
// pipe or the clipboard are almost always screenshots of this screen: when
// they state no resolution, the scale of the screen under the pointer is
// their legend unit.
namespace PictureSource {

// A picture file of the user's, read and never changed.
Outcome<LoadedImage> file(const QString &path);
// A private file written from a pipe (a capture file, nothing else); removed
// once read, whether it was a picture or not.
Outcome<LoadedImage> stream(const QString &path);
// The picture on the clipboard, image/png before any other image type.
Outcome<LoadedImage> clipboard(ClipboardReader &reader);
Outcome<LoadedImage> fromMimeData(const QMimeData *data, double unitWhenUnstated);

// Pixels per point of the screen under the pointer.
double pointerScreenScale();

QString unreadableText();
QString emptyClipboardText();

} // namespace PictureSource
