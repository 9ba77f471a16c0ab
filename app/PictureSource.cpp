/*
 * Turns a path, a private pipe file or the clipboard into a LoadedImage, or into a failure whose
 * reason is text for the user. The decoding is ImageLoader's; file() and stream() pass its result
 * through loaded(), which gives a missing picture the general reason. clipboard() reads the offer
 * and hands it to fromMimeData(), which tries the image types one after another. stream() and
 * clipboard() also supply the scale of the screen under the pointer, so they need a running
 * QGuiApplication.
 */
#include "app/PictureSource.h"

#include "app/CaptureFile.h"
#include "platform/ClipboardReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>

namespace PictureSource {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PictureSource", text);
}

Outcome<LoadedImage> loaded(std::optional<LoadedImage> picture)
{
    if (!picture)
        return Outcome<LoadedImage>::failed(unreadableText());
    return Outcome<LoadedImage>::done(std::move(*picture));
}

// Only a file Pelkan made for a pipe may be removed on request: a path is
// data, and a request must never delete something of the user's.
bool isStreamFile(const QString &path)
{
    // Hex digits count in upper case only; a name with lower-case ones is refused.
    static const QRegularExpression name(QStringLiteral("^pelkan-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.png$"));
    const QFileInfo info(path);
    const Outcome<QString> folder = CaptureFile::privateFolder();
    // isFile() follows links, so a link is ruled out separately. The folder comparison is textual,
    // after cleaning both paths.
    return folder.isDone() && info.isFile() && !info.isSymLink() && name.match(info.fileName()).hasMatch()
        && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(folder.value());
}

} // namespace

QString unreadableText()
{
    return tr("Bild nicht lesbar");
}

QString emptyClipboardText()
{
    return tr("Kein Bild in der Zwischenablage");
}

double pointerScreenScale()
{
    // No screen lies under the pointer when it is in a gap between screens; without any screen at
    // all the scale falls back to 1.0.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

Outcome<LoadedImage> file(const QString &path)
{
    return loaded(ImageLoader::load(path));
}

Outcome<LoadedImage> stream(const QString &path)
{
    if (!isStreamFile(path))
        return Outcome<LoadedImage>::failed(unreadableText());
    // Loading comes before the removal, which also happens when loading failed. A path refused
    // above is left where it is.
    Outcome<LoadedImage> picture = loaded(ImageLoader::load(path, pointerScreenScale()));
    CaptureFile::remove(path);
    return picture;
}

Outcome<LoadedImage> fromMimeData(const QMimeData *data, double unitWhenUnstated)
{
    if (!data)
        return Outcome<LoadedImage>::failed(emptyClipboardText());
    QStringList types;
    for (const QString &type : data->formats()) {
        if (type.startsWith(QLatin1String("image/")))
            types << type;
    }
    if (types.isEmpty())
        return Outcome<LoadedImage>::failed(emptyClipboardText());
    // The loader tells each format by its content, so a type that lies about
    // its bytes is only one more thing that fails.
    types.removeAll(QStringLiteral("image/png"));
    // PNG is taken out first so that it is not tried twice: bmp, png becomes png, bmp. If it was
    // not offered, its data is empty and the loop skips it.
    types.prepend(QStringLiteral("image/png"));
    for (const QString &type : std::as_const(types)) {
        QByteArray bytes = data->data(type);
        if (bytes.isEmpty())
            continue;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        if (std::optional<LoadedImage> picture = ImageLoader::load(buffer, unitWhenUnstated))
            return Outcome<LoadedImage>::done(std::move(*picture));
    }
    return Outcome<LoadedImage>::failed(tr("Das Bild in der Zwischenablage ist nicht lesbar"));
}

Outcome<LoadedImage> clipboard(ClipboardReader &reader)
{
    const Outcome<std::unique_ptr<QMimeData>> offered = reader.read();
    if (offered.isFailed())
        return Outcome<LoadedImage>::failed(offered.reason());
    // The offer keeps ownership of the data until this call returns. An outcome neither failed nor
    // done counts as an empty clipboard.
    return fromMimeData(offered.isDone() ? offered.value().get() : nullptr, pointerScreenScale());
}

} // namespace PictureSource
