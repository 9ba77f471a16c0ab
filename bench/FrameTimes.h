#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// Durations of many frames of one kind, in milliseconds, summed up as a person
// feels them: the typical frame (median) and the hitch that comes back
// (99th percentile).
class FrameTimes
{
public:
    void add(double ms) { m_ms.push_back(ms); }
    bool isEmpty() const { return m_ms.empty(); }
    int count() const { return int(m_ms.size()); }
    double median() const { return quantile(0.5); }
    double p99() const { return quantile(0.99); }

    // Nearest-rank quantile: a real sample, never an interpolation between two.
    double quantile(double q) const
    {
        if (m_ms.empty())
            return 0;
        std::vector<double> sorted = m_ms;
        std::sort(sorted.begin(), sorted.end());
        const auto rank = std::size_t(std::ceil(q * double(sorted.size())));
        return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
    }

private:
    std::vector<double> m_ms;
};
