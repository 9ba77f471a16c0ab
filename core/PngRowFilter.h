#pragma once

#include <cstdint>
#include <vector>

// Chooses and applies the PNG filter of each row of an 8-bit RGB picture.
//
// Deflate finds user interface rows (flat areas, repeated glyphs) best as
// they are: a row whose pixels mostly repeat their left neighbour goes
// unfiltered. Any other row is photographic; of the five filters it takes the
// one whose output has the least entropy, which predicts deflate's size better
// than the usual minimum sum of absolute differences. A wide row is judged by
// every other stretch of it, then filtered whole.
class PngRowFilter
{
public:
    enum Type : uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

    explicit PngRowFilter(int width);

    // Writes the filter type byte and the filtered row to out (1 + 3 × width
    // bytes). above is the unfiltered row above, or null when it is unknown
    // (the first row, or a row whose upper neighbour another thread writes);
    // then only filters that do not look up are considered.
    void filter(const uint8_t *row, const uint8_t *above, uint8_t *out);

    // Type t applied to row, into out (3 × width bytes); above as for filter,
    // read as zeros when null.
    static void apply(Type t, const uint8_t *row, const uint8_t *above, uint8_t *out, int bytes);

private:
    // Bytes [begin, end) of apply's output.
    static void applySpan(Type t, const uint8_t *row, const uint8_t *above, uint8_t *out, int begin, int end);

    struct Span {
        int begin, end;
    };
    double entropy(const uint8_t *bytes) const;

    int m_bytes;
    std::vector<uint8_t> m_candidate;
    std::vector<uint8_t> m_zeros;
    std::vector<Span> m_sample;  // the stretches of a row a filter is judged by
    std::vector<float> m_bitCost;  // count × log2(count) for each possible count
};
