#include "editor/LayerBuffer.h"

QImage LayerBuffer::layer(QSize pixels, qreal devicePixelRatio)
{
    const qsizetype bytesPerLine = qsizetype(pixels.width()) * qsizetype(sizeof(QRgb));
    const qsizetype bytes = bytesPerLine * pixels.height();
    if (bytes > m_memory.size())
        m_memory = PageMapping(bytes);
    QImage image;
    if (m_memory.isNull()) {
        // Without a mapping of its own the layer is an ordinary image: slower
        // to fault in, the same pixels.
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    } else {
        image = QImage(m_memory.data(), pixels.width(), pixels.height(), bytesPerLine,
                       QImage::Format_ARGB32_Premultiplied);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}
