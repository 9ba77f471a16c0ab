/*
 * Gets zeroed memory directly from the kernel and gives it back with munmap. The constructor
 * chooses page size and length, and map() produces the aligned block. One owner at a time unmaps
 * it: this object, or the picture made by intoImage().
 */
#include "core/PageMapping.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace {

constexpr qsizetype smallPage = 4096;

qsizetype roundUp(qsizetype value, qsizetype unit)
{
    return (value + unit - 1) / unit * unit;
}

struct Unmapping {
    void *start;
    size_t size;

    static void release(void *info)
    {
        auto *mapping = static_cast<Unmapping *>(info);
        munmap(mapping->start, mapping->size);
        delete mapping;
    }
};

} // namespace

PageMapping::PageMapping(qsizetype bytes)
{
    if (bytes <= 0)
        return;
    if (bytes <= hugePage) {
        map(roundUp(bytes, smallPage), smallPage);
        return;
    }
    // 3 MiB becomes 4 MiB, two huge pages. The advice below is only a hint, so the memory works
    // without them too.
    map(roundUp(bytes, hugePage), hugePage);
    if (m_data)
        madvise(m_data, size_t(m_size), MADV_HUGEPAGE);
}

// Mapped with one alignment unit to spare, then trimmed to an aligned start.
void PageMapping::map(qsizetype bytes, qsizetype alignment)
{
    void *raw = mmap(nullptr, size_t(bytes + alignment), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return;
    const auto address = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = (address + uintptr_t(alignment) - 1) / uintptr_t(alignment) * uintptr_t(alignment);
    if (start > address)
        munmap(raw, start - address);
    // With 2 MiB alignment and an address at 5 MiB, start is 6 MiB: 1 MiB goes in front and 1 MiB
    // here. An address already aligned leaves the whole spare unit to cut, so tail is never zero.
    if (const uintptr_t tail = uintptr_t(alignment) - (start - address))
        munmap(reinterpret_cast<void *>(start + uintptr_t(bytes)), tail);
    m_data = reinterpret_cast<uchar *>(start);
    m_size = bytes;
}

PageMapping::~PageMapping()
{
    if (m_data)
        munmap(m_data, size_t(m_size));
}

PageMapping::PageMapping(PageMapping &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

PageMapping &PageMapping::operator=(PageMapping &&other) noexcept
{
    if (this != &other) {
        // Takes over the present mapping and unmaps it at the end of this block.
        PageMapping old(std::move(*this));
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

QImage PageMapping::intoImage(int width, int height, qsizetype bytesPerLine, QImage::Format format)
{
    if (!m_data)
        return QImage();
    // The picture may outlive this object, so the cleanup carries its own copy of address and
    // mapped length.
    auto *unmapping = new Unmapping{m_data, size_t(m_size)};
    QImage image(m_data, width, height, bytesPerLine, format, &Unmapping::release, unmapping);
    // Qt does not run the cleanup for a picture it refuses, so the record is deleted here and the
    // mapping stays with this object.
    if (image.isNull()) {
        delete unmapping;
        return image;
    }
    m_data = nullptr;
    m_size = 0;
    return image;
}
