#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

// One zlib stream made from consecutive pieces of the input, each compressed
// with libdeflate on its own thread. libdeflate ends every piece with a final
// block; in all but the last piece that block's final bit is found by
// walking the piece's blocks with zlib's inflate, then cleared, and an empty
// stored block brings the piece to a byte boundary (what a sync flush
// writes), so that the next piece continues the same stream. Each piece
// starts without the previous piece's window, which costs a few bytes once.
namespace ParallelDeflate {

struct Piece {
    size_t bytes = 0;
    int level = 6;  // libdeflate level, 1 to 12
};

// Appends the zlib stream of the pieces (their bytes adding up to the input)
// to out. False, with out as it was, when compression fails.
bool appendZlibStream(QByteArray &out, const uint8_t *input, const std::vector<Piece> &pieces);

} // namespace ParallelDeflate
