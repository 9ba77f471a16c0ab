#include "editor/LayerBuffer.h"

QImage LayerBuffer::layer(QSize pixels, qreal devicePixelRatio, QImage::Format format)
{
    const qsizetype bytesPerLine = qsizetype(pixels.width()) * qsizetype(sizeof(QRgb));
    const qsizetype bytes = bytesPerLine * pixels.height();
    if (bytes > m_memory.size())
        m_memory = PageMapping(bytes);
    QImage image;
    if (m_memory.isNull()) {
        // Without a mapping of its own the layer is an ordinary image: slower
        // to fault in, the same pixels.
        image = QImage(pixels, format);
    } else {
        image = QImage(m_memory.data(), pixels.width(), pixels.height(), bytesPerLine, format);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}
