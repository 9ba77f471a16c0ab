#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The compressed pieces, joined but not yet put together, so that the input
// can be given back before the stream is copied into its place.
struct Stream {
    std::vector<QByteArray> pieces;
    uint32_t adler32 = 1;
};

// Compresses the pieces (their bytes adding up to the input) side by side;
// none when compression fails.
std::optional<Stream> compress(const uint8_t *input, const std::vector<Piece> &pieces);

// Appends the zlib stream to out: header, pieces (each freed once copied),
// checksum.
void append(QByteArray &out, Stream &&stream);

} // namespace ParallelDeflate
