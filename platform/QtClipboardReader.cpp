/*
 * Copies the clipboard's image formats into a QMimeData of its own, so the result outlives the
 * clipboard's object.
 */
#include "platform/QtClipboardReader.h"

#include <QClipboard>
#include <QGuiApplication>

Outcome<std::unique_ptr<QMimeData>> QtClipboardReader::read()
{
    auto pictures = std::make_unique<QMimeData>();
    if (const QMimeData *offered = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard)) {
        for (const QString &type : offered->formats()) {
            if (type.startsWith(QLatin1String("image/")))
                pictures->setData(type, offered->data(type));
        }
    }
    // No clipboard data still counts as done, with no formats.
    return Outcome<std::unique_ptr<QMimeData>>::done(std::move(pictures));
}
