#include "app/ClipboardPicture.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>

namespace ClipboardPicture {

namespace {

const QString png = QStringLiteral("image/png");
const QString tiff = QStringLiteral("image/tiff");
const QString qtImage = QStringLiteral("application/x-qt-image");

// The PNG bytes are offered as they are; the TIFF and the image are made only
// when a program asks for them, so that putting a large picture on the
// clipboard costs no decoding while the user waits.
class PictureMimeData : public QMimeData
{
public:
    explicit PictureMimeData(QByteArray bytes) : m_png(std::move(bytes))
    {
        // The header alone says whether the bytes are a picture Qt can read.
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        m_decodable = reader.canRead() && reader.size().isValid();
    }

    // Qt's own image format is not among those offered: Qt's Wayland
    // clipboard encodes every image/ type anew from the image when the data
    // has one, so other programs would get Qt's PNG instead of these bytes.
    // Other programs build the image from the PNG; imageData() still gives it.
    QStringList formats() const override
    {
        if (!m_decodable)
            return {png};
        static const bool canWriteTiff = QImageWriter::supportedImageFormats().contains("tiff");
        return canWriteTiff ? QStringList{png, tiff} : QStringList{png};
    }
    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        Q_UNUSED(type);
        if (mimeType == png)
            return m_png;
        if (mimeType == qtImage)
            return m_decodable ? QVariant(image()) : QVariant();
        if (!hasFormat(mimeType))
            return QVariant();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        return QImageWriter(&buffer, "tiff").write(image()) ? QVariant(bytes) : QVariant();
    }

private:
    const QImage &image() const
    {
        if (m_image.isNull())
            m_image = QImage::fromData(m_png, "PNG");
        return m_image;
    }

    QByteArray m_png;
    bool m_decodable = false;
    mutable QImage m_image;
};

} // namespace

QMimeData *mimeData(const QByteArray &bytes)
{
    return new PictureMimeData(bytes);
}

void put(const QByteArray &bytes)
{
    QGuiApplication::clipboard()->setMimeData(mimeData(bytes), QClipboard::Clipboard);
}

} // namespace ClipboardPicture
