#pragma once

#include <QImage>
#include <QtGlobal>

// Memory of its own mapping, for buffers of megabytes. Beyond one huge page
// it is made of whole huge pages, aligned to them and asked to be backed by
// them: a fresh buffer of megabytes costs more in page faults than the work
// done in it, and huge pages cut the faults by a factor of 512. Being its own
// mapping, it goes back to the system the moment it is released, rather than
// to the heap, where it would stay resident.
class PageMapping
{
public:
    PageMapping() = default;
    // At least bytes long, zero-filled, or null when the system refuses the mapping.
    explicit PageMapping(qsizetype bytes);
    ~PageMapping();
    PageMapping(PageMapping &&other) noexcept;
    PageMapping &operator=(PageMapping &&other) noexcept;
    PageMapping(const PageMapping &) = delete;
    PageMapping &operator=(const PageMapping &) = delete;

    bool isNull() const { return m_data == nullptr; }
    uchar *data() const { return m_data; }
    qsizetype size() const { return m_size; }

    // The memory as the pixels of a picture, which unmaps it when its last
    // copy goes; null when there is no memory. The mapping is empty afterwards.
    QImage intoImage(int width, int height, qsizetype bytesPerLine, QImage::Format format);

    static constexpr qsizetype hugePage = qsizetype(2) << 20;

private:
    void map(qsizetype bytes, qsizetype alignment);

    uchar *m_data = nullptr;
    qsizetype m_size = 0;
};
