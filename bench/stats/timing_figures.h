// The figures the store benchmarks print of a series of timings.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace velmora::bench {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median = 0, p95 = 0, slowest = 0;
};

// Nearest-rank median and 95th percentile, and the slowest, of `ms` (not empty).
inline Figures figuresOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    auto rank = [&](std::size_t percent) {
        return ms[std::max<std::size_t>(1, (percent * ms.size() + 99) / 100) - 1];
    };
    return {rank(50), rank(95), ms.back()};
}

inline double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace velmora::bench
