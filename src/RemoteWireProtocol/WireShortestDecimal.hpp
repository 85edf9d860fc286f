#pragma once

#include <cstdint>

namespace vesk {

// A positive decimal significand × 10^exponent.
struct WireDecimal {
    std::uint64_t significand = 0;
    int exponent = 0;
};

// The decimal with the fewest significant digits that reads back as the
// positive finite double x; of two such decimals the one closer to x, and of
// two as close the one with the even last digit. The significand may end in
// zeros, which the caller strips.
//
// Computed straight from the binary significand and exponent with one 128-bit
// power of ten (the "Schubfach" method), without writing scientific text and
// reading it back.
WireDecimal wireShortestDecimal(double x);

}  // namespace vesk
