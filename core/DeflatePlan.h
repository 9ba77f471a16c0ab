#pragma once

#include "core/ParallelDeflate.h"

#include <cstddef>
#include <vector>

// How a picture's filtered rows are cut into pieces that are compressed side
// by side, and at which libdeflate level each piece is compressed.
//
// Photographic rows (those that went through a filter) take about twice as
// long to compress as user interface rows, and every piece but the last
// is read once more to join it to the next. Cutting by row count would leave
// one core waiting while the other finishes the photo; the cuts are placed
// so that each piece's estimated work is the same.
namespace DeflatePlan {

// The pieces for rows of rowBytes bytes each, photographic[y] telling which
// rows were filtered, for compression on up to cores threads. Every piece
// holds at least one row; their bytes add up to all rows.
std::vector<ParallelDeflate::Piece> pieces(const std::vector<bool> &photographic, size_t rowBytes, int cores);

// The level for a piece of rows rows, photographicRows of them photographic.
int level(int photographicRows, int rows);

} // namespace DeflatePlan
