#pragma once

#include <QtGlobal>

// Memory of its own mapping, on transparent huge pages where the system
// offers them. A fresh buffer of tens of megabytes costs more in page faults
// than drawing or encoding into it; huge pages cut the faults by a factor of
// 512. Being its own mapping, it goes back to the system the moment it is
// released, rather than to the heap, where it would stay resident.
class PageMapping
{
public:
    PageMapping() = default;
    // At least bytes long, or null when the system refuses the mapping.
    explicit PageMapping(qsizetype bytes);
    ~PageMapping();
    PageMapping(PageMapping &&other) noexcept;
    PageMapping &operator=(PageMapping &&other) noexcept;
    PageMapping(const PageMapping &) = delete;
    PageMapping &operator=(const PageMapping &) = delete;

    bool isNull() const { return m_data == nullptr; }
    uchar *data() const { return m_data; }
    qsizetype size() const { return m_size; }

    static constexpr qsizetype hugePage = qsizetype(2) << 20;

private:
    uchar *m_data = nullptr;
    qsizetype m_size = 0;
};
