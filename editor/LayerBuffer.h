#pragma once

#include "core/PageMapping.h"

#include <QImage>

// The memory of one kept layer of the canvas, held from frame to frame and
// grown only when a larger layer is asked for. A zoom step or a scroll that
// changes a layer's size then draws into memory already faulted in, which on
// a layer of tens of megabytes costs less than the drawing itself.
class LayerBuffer
{
public:
    // A layer of pixels device pixels in a 32-bit format (premultiplied ARGB
    // or opaque RGB), its contents undefined, in this buffer's memory. Any
    // layer taken from this buffer before is void from now on and must be
    // dropped unused.
    QImage layer(QSize pixels, qreal devicePixelRatio, QImage::Format format = QImage::Format_ARGB32_Premultiplied);
    // Gives the memory back to the system.
    void release() { m_memory = PageMapping(); }

    qsizetype capacity() const { return m_memory.size(); }

private:
    PageMapping m_memory;
};
