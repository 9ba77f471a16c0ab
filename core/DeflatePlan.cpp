#include "core/DeflatePlan.h"

#include <algorithm>
#include <optional>

namespace DeflatePlan {

namespace {

// libdeflate levels, measured on 4K and 5K desktops, desktops with a photo on
// a quarter of the screen, and full-screen photos against Qt's default save
// (libpng's filter heuristic with zlib level 6): user interface rows come out
// about 10 % smaller at 7 already, while photographic rows need 8 to stay
// below Qt's size. Above 8 the files hardly shrink and the time grows fast.
constexpr int interfaceLevel = 7;
constexpr int photographicLevel = 8;
// A piece whose rows are at least this share photographic gets the higher level.
constexpr int photographicShareDivisor = 8;
// Pieces compressed side by side: one per core, up to four, each at least
// this large, so that small pictures are not cut for nothing.
constexpr int maxPieces = 4;
constexpr size_t minPieceBytes = size_t(1) << 20;

// Work per row, in units of compressing a user interface row, measured with
// libdeflate 1.14 on 4K and 5K desktops, photo windows and photos: a
// photographic row takes about twice as long. Reading a piece again to join
// it (zlib's inflate) costs about a third of a unit on any row: inflate's
// time follows the bytes it writes, not the compressed ones.
constexpr double photographicCompress = 2.0;
constexpr double joinPerRow = 0.3;

struct Work {
    std::vector<double> compress, join;  // prefix sums over the rows

    explicit Work(const std::vector<bool> &photographic)
        : compress(photographic.size() + 1), join(photographic.size() + 1)
    {
        for (size_t y = 0; y < photographic.size(); ++y) {
            compress[y + 1] = compress[y] + (photographic[y] ? photographicCompress : 1);
            join[y + 1] = join[y] + joinPerRow;
        }
    }

    double joined(size_t begin, size_t end) const
    {
        return compress[end] - compress[begin] + join[end] - join[begin];
    }
};

// The first rows of count pieces when no piece's work exceeds limit (the last
// one is not joined), or none when the limit is too low.
std::optional<std::vector<size_t>> cutsWithin(const Work &work, int count, double limit)
{
    const size_t rows = work.compress.size() - 1;
    std::vector<size_t> starts{0};
    size_t start = 0;
    for (int k = 0; k + 1 < count; ++k) {
        // The furthest end whose work stays within the limit.
        size_t low = start, high = rows;
        while (low < high) {
            const size_t middle = (low + high + 1) / 2;
            if (work.joined(start, middle) <= limit)
                low = middle;
            else
                high = middle - 1;
        }
        start = low;
        starts.push_back(start);
    }
    if (work.compress[rows] - work.compress[start] > limit)
        return std::nullopt;
    return starts;
}

} // namespace

int level(int photographicRows, int rows)
{
    return photographicShareDivisor * photographicRows >= rows ? photographicLevel : interfaceLevel;
}

std::vector<ParallelDeflate::Piece> pieces(const std::vector<bool> &photographic, size_t rowBytes, int cores)
{
    const size_t rows = photographic.size();
    const size_t total = rows * rowBytes;
    const int count = int(std::clamp<size_t>(std::min<size_t>(size_t(std::max(cores, 1)), total / minPieceBytes), 1,
                                             maxPieces));
    const Work work(photographic);

    // The least limit on any piece's work that count pieces can keep: the
    // pieces then finish together.
    double low = 0, high = work.joined(0, rows);
    std::vector<size_t> starts = *cutsWithin(work, count, high);
    for (int step = 0; step < 40 && high - low > 1e-3; ++step) {
        const double middle = (low + high) / 2;
        if (std::optional<std::vector<size_t>> cuts = cutsWithin(work, count, middle)) {
            high = middle;
            starts = std::move(*cuts);
        } else {
            low = middle;
        }
    }

    std::vector<ParallelDeflate::Piece> result;
    starts.push_back(rows);
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        const size_t begin = starts[k], end = starts[k + 1];
        if (end == begin)
            continue;
        const int photographicRows = int(std::count(photographic.begin() + std::ptrdiff_t(begin),
                                                    photographic.begin() + std::ptrdiff_t(end), true));
        result.push_back({(end - begin) * rowBytes, level(photographicRows, int(end - begin))});
    }
    return result;
}

} // namespace DeflatePlan
