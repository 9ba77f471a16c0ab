#include "editor/PictureLevels.h"

#include "core/PageMapping.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

constexpr quint32 lowBytes = 0x00ff00ff;

// The rounded mean of four premultiplied pixels, two channels at a time in
// 16-bit lanes, which four bytes cannot overflow.
inline quint32 mean(quint32 a, quint32 b, quint32 c, quint32 d)
{
    const quint32 even = (a & lowBytes) + (b & lowBytes) + (c & lowBytes) + (d & lowBytes) + 0x00020002;
    const quint32 odd =
        ((a >> 8) & lowBytes) + ((b >> 8) & lowBytes) + ((c >> 8) & lowBytes) + ((d >> 8) & lowBytes) + 0x00020002;
    return ((even >> 2) & lowBytes) | (((odd >> 2) & lowBytes) << 8);
}

void halveRows(const QImage &from, uchar *to, qsizetype toStride, int firstRow, int endRow)
{
    const int width = from.width();
    const int pairs = width / 2;
    for (int y = firstRow; y < endRow; ++y) {
        const auto *upper = reinterpret_cast<const quint32 *>(from.constScanLine(2 * y));
        const int lowerRow = std::min(2 * y + 1, from.height() - 1);
        const auto *lower = reinterpret_cast<const quint32 *>(from.constScanLine(lowerRow));
        auto *out = reinterpret_cast<quint32 *>(to + y * toStride);
        for (int x = 0; x < pairs; ++x)
            out[x] = mean(upper[2 * x], upper[2 * x + 1], lower[2 * x], lower[2 * x + 1]);
        if (width % 2)
            out[pairs] = mean(upper[width - 1], upper[width - 1], lower[width - 1], lower[width - 1]);
    }
}

bool halvable(const QImage &image)
{
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
}

// The image as it shows on white, 32 bits a pixel; null where there is no
// memory for it.
QImage opaqueOverWhite(const QImage &image)
{
    if (image.isNull() || image.format() == QImage::Format_RGB32)
        return image;
    QImage opaque(image.size(), QImage::Format_RGB32);
    if (opaque.isNull())
        return opaque;
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    return opaque;
}

} // namespace

PictureLevels::PictureLevels(QImage picture)
{
    m_levels.append(std::move(picture));
}

int PictureLevels::halvingsFor(double devicePixelsPerPixel)
{
    int halvings = 0;
    for (double scale = devicePixelsPerPixel; scale > 0 && scale <= 0.5; scale *= 2)
        ++halvings;
    return halvings;
}

PictureLevel PictureLevels::level(double devicePixelsPerPixel)
{
    const int wanted = halvable(picture()) ? halvingsFor(devicePixelsPerPixel) : 0;
    while (m_levels.size() <= wanted && std::min(m_levels.last().width(), m_levels.last().height()) > 1) {
        QImage next = halved(m_levels.last());
        if (next.isNull())
            break;  // no memory for it: the larger level serves
        m_levels.append(std::move(next));
    }
    const int halvings = std::min<int>(wanted, m_levels.size() - 1);
    const double shrink = std::ldexp(1.0, halvings);
    return {m_levels[halvings], QRectF(QPointF(0, 0), QSizeF(picture().size()) / shrink)};
}

PictureLevel PictureLevels::fitted(QSize pixels)
{
    const QSize size = picture().size();
    if (pixels.isEmpty() || pixels.width() > size.width() || pixels.height() > size.height())
        return level(std::min(double(pixels.width()) / size.width(), double(pixels.height()) / size.height()));
    if (m_fitted.size() != pixels)
        m_fitted = opaqueOverWhite(picture().scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (m_fitted.isNull())
        return level(double(pixels.width()) / size.width());
    return {m_fitted, QRectF(m_fitted.rect())};
}

void PictureLevels::release()
{
    m_levels.resize(1);
    m_fitted = QImage();
}

QImage PictureLevels::halved(const QImage &image)
{
    if (!halvable(image) || image.isNull())
        return QImage();
    const int width = (image.width() + 1) / 2, height = (image.height() + 1) / 2;
    const qsizetype bytesPerLine = qsizetype(width) * qsizetype(sizeof(QRgb));
    // Memory of its own, in huge pages where it is large: faulting in a
    // fresh copy of some megabytes page by page costs more than halving.
    PageMapping memory(bytesPerLine * height);
    QImage half = memory.isNull() ? QImage(width, height, image.format())
                                  : memory.intoImage(width, height, bytesPerLine, image.format());
    if (half.isNull())
        return half;
    uchar *bits = half.bits();
    // Faulted in here, by one thread: fresh huge pages first touched by two
    // threads at once cost several times as much.
    std::memset(bits, 0, size_t(half.sizeInBytes()));
    const qsizetype stride = half.bytesPerLine();
    // The rows are split between two threads: on a large picture the halving
    // is bound by reading memory, which one core does not saturate.
    const int middle = half.height() / 2;
    std::thread lowerHalf(halveRows, std::cref(image), bits, stride, middle, half.height());
    halveRows(image, bits, stride, 0, middle);
    lowerHalf.join();
    return half;
}
