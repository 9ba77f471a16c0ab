#include "core/PngRowFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// This file is built with -O3: the loops below are written so that the
// compiler turns them into vector code, which the row loop of a 5K picture
// needs to stay a small part of the export.

namespace {

constexpr int pixelBytes = 3;
// A wide row's filter is chosen from every other stretch of 32 pixels, which
// halves the trial of five filters (a fifth of a photographic export when
// made over whole rows). Files stay within 0.05 % of whole-row trials on
// desktops, photo windows and photos; sparser samples (a quarter of the row)
// grew photo windows by up to half a per cent.
constexpr int sampleSpanBytes = 32 * pixelBytes;
constexpr int sampleEvery = 2;
// Narrower rows are tried whole: they cost little, and a sample of a few
// stretches would judge them by chance.
constexpr int sampleAllBelowBytes = 1024 * pixelBytes;

int paethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// Whether at least two thirds of the row's bytes repeat the pixel to their left.
bool mostlyRepeats(const uint8_t *row, int bytes)
{
    int same = 0;
    for (int i = pixelBytes; i < bytes; ++i)
        same += row[i] == row[i - pixelBytes];
    return 3 * same >= 2 * bytes;
}

} // namespace

PngRowFilter::PngRowFilter(int width)
    : m_bytes(pixelBytes * width), m_candidate(size_t(m_bytes)), m_zeros(size_t(m_bytes)),
      m_bitCost(size_t(m_bytes) + 1)
{
    const int stride = sampleSpanBytes * sampleEvery;
    if (m_bytes < sampleAllBelowBytes) {
        m_sample.push_back({0, m_bytes});
    } else {
        for (int begin = 0; begin < m_bytes; begin += stride)
            m_sample.push_back({begin, std::min(begin + sampleSpanBytes, m_bytes)});
    }
    for (size_t count = 1; count < m_bitCost.size(); ++count)
        m_bitCost[count] = float(double(count) * std::log2(double(count)));
}

void PngRowFilter::apply(Type t, const uint8_t *row, const uint8_t *above, uint8_t *out, int bytes)
{
    applySpan(t, row, above, out, 0, bytes);
}

void PngRowFilter::applySpan(Type t, const uint8_t *__restrict row, const uint8_t *__restrict above,
                             uint8_t *__restrict out, int begin, int end)
{
    // The first pixel has no left neighbour: its bytes predict from zero on the left.
    const int head = std::min(end, pixelBytes);
    const int rest = std::max(begin, pixelBytes);
    switch (t) {
    case none:
        std::memcpy(out + begin, row + begin, size_t(end - begin));
        return;
    case sub:
        for (int i = begin; i < head; ++i)
            out[i] = row[i];
        for (int i = rest; i < end; ++i)
            out[i] = uint8_t(row[i] - row[i - pixelBytes]);
        return;
    case up:
        for (int i = begin; i < end; ++i)
            out[i] = uint8_t(row[i] - above[i]);
        return;
    case average:
        for (int i = begin; i < head; ++i)
            out[i] = uint8_t(row[i] - (above[i] >> 1));
        for (int i = rest; i < end; ++i)
            out[i] = uint8_t(row[i] - ((row[i - pixelBytes] + above[i]) >> 1));
        return;
    case paeth:
        for (int i = begin; i < head; ++i)
            out[i] = uint8_t(row[i] - above[i]);
        for (int i = rest; i < end; ++i)
            out[i] = uint8_t(row[i] - paethPredictor(row[i - pixelBytes], above[i], above[i - pixelBytes]));
        return;
    }
}

// Less is better: the sampled bytes' entropy up to a constant, as
// n log2 n − Σ count log2 count, without the first term.
double PngRowFilter::entropy(const uint8_t *bytes) const
{
    // Four partial histograms, so that equal neighbouring bytes do not wait on
    // each other's increments.
    uint32_t counts[4][256] = {};
    for (const Span &span : m_sample) {
        int i = span.begin;
        for (; i + 4 <= span.end; i += 4) {
            ++counts[0][bytes[i]];
            ++counts[1][bytes[i + 1]];
            ++counts[2][bytes[i + 2]];
            ++counts[3][bytes[i + 3]];
        }
        for (; i < span.end; ++i)
            ++counts[0][bytes[i]];
    }
    double order = 0;
    for (int value = 0; value < 256; ++value)
        order += m_bitCost[counts[0][value] + counts[1][value] + counts[2][value] + counts[3][value]];
    return -order;
}

void PngRowFilter::filter(const uint8_t *row, const uint8_t *above, uint8_t *out)
{
    uint8_t *pixels = out + 1;
    if (mostlyRepeats(row, m_bytes)) {
        out[0] = none;
        std::memcpy(pixels, row, size_t(m_bytes));
        return;
    }
    const uint8_t *prior = above ? above : m_zeros.data();
    static constexpr Type withAbove[] = {none, sub, up, average, paeth};
    static constexpr Type withoutAbove[] = {none, sub};
    const Type *candidates = above ? withAbove : withoutAbove;
    const int candidateCount = above ? 5 : 2;

    Type best = none;
    double bestCost = entropy(row);
    for (int k = 1; k < candidateCount; ++k) {
        for (const Span &span : m_sample)
            applySpan(candidates[k], row, prior, m_candidate.data(), span.begin, span.end);
        const double cost = entropy(m_candidate.data());
        if (cost < bestCost) {
            bestCost = cost;
            best = candidates[k];
        }
    }
    out[0] = best;
    apply(best, row, prior, pixels, m_bytes);
}
