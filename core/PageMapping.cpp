#include "core/PageMapping.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

PageMapping::PageMapping(qsizetype bytes)
{
    if (bytes <= 0)
        return;
    const size_t length = size_t((bytes + hugePage - 1) / hugePage * hugePage);
    void *memory = mmap(nullptr, length + size_t(hugePage), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                        -1, 0);
    if (memory == MAP_FAILED)
        return;
    // Huge pages need a 2 MiB aligned start: the slack before and after goes back.
    const auto start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t aligned = (start + uintptr_t(hugePage) - 1) & ~uintptr_t(hugePage - 1);
    if (aligned > start)
        munmap(memory, aligned - start);
    if (const uintptr_t slack = start + uintptr_t(hugePage) - aligned; slack > 0)
        munmap(reinterpret_cast<void *>(aligned + length), slack);
    madvise(reinterpret_cast<void *>(aligned), length, MADV_HUGEPAGE);
    m_data = reinterpret_cast<uchar *>(aligned);
    m_size = qsizetype(length);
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
        PageMapping old(std::move(*this));
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}
