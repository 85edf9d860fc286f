#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vesk::WireClamping {

// A finite value brought into [lo, hi]; a non-finite one (NaN or either
// infinity) becomes the fallback.
inline double clamp(double value, double lo, double hi, double fallback) {
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, lo, hi);
}

inline std::int64_t clamp(std::int64_t value, std::int64_t lo, std::int64_t hi) {
    return std::clamp(value, lo, hi);
}

}  // namespace vesk::WireClamping
