#include "RemoteWireProtocol/WireShortestDecimal.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <vector>

namespace vesk {

namespace {

__extension__ typedef unsigned __int128 WireShortestUInt128;

// A double is c × 2^q with c below 2^53; normal ones have c at least 2^52.
constexpr int shortestSignificandBits = 53;
constexpr int shortestMinBinaryExponent = -1074;
constexpr std::uint64_t shortestMinNormalSignificand = std::uint64_t{1} << 52;

// The powers of ten 10^e the method multiplies by, e from -292 to 324.
constexpr int shortestMinPowerOfTen = -292;
constexpr int shortestMaxPowerOfTen = 324;
constexpr std::size_t shortestPowerCount = shortestMaxPowerOfTen - shortestMinPowerOfTen + 1;

// floor(e · log10 2), floor(e · log10 2 + log10 3/4) and floor(e · log2 10),
// exact over the exponents that occur here.
int shortestFloorLog10Pow2(int e) {
    return static_cast<int>((e * std::int64_t{661'971'961'083}) >> 41);
}
int shortestFloorLog10ThreeQuartersPow2(int e) {
    return static_cast<int>((e * std::int64_t{661'971'961'083} - std::int64_t{274'743'187'321}) >> 41);
}
int shortestFloorLog2Pow10(int e) {
    return static_cast<int>((e * std::int64_t{913'124'641'741}) >> 38);
}

// A non-negative integer of any size, in 32-bit words, lowest first.
using ShortestBigInteger = std::vector<std::uint32_t>;

void shortestMultiplyBy5(ShortestBigInteger& n) {
    std::uint64_t carry = 0;
    for (std::uint32_t& word : n) {
        const std::uint64_t product = std::uint64_t{word} * 5 + carry;
        word = static_cast<std::uint32_t>(product);
        carry = product >> 32;
    }
    if (carry != 0) n.push_back(static_cast<std::uint32_t>(carry));
}

void shortestDivideBy5(ShortestBigInteger& n) {
    std::uint64_t remainder = 0;
    for (std::size_t i = n.size(); i-- > 0;) {
        const std::uint64_t current = remainder << 32 | n[i];
        n[i] = static_cast<std::uint32_t>(current / 5);
        remainder = current % 5;
    }
}

// floor(n · 2^shift), which must be below 2^128.
WireShortestUInt128 shortestScaled(const ShortestBigInteger& n, int shift) {
    WireShortestUInt128 value = 0;
    if (shift >= 0) {
        for (std::size_t i = n.size(); i-- > 0;) value = value << 32 | n[i];
        return value << shift;
    }
    const auto from = static_cast<std::size_t>(-shift);
    for (std::size_t bit = from + 127; bit + 1 > from; --bit) {
        const std::size_t word = bit / 32;
        const bool set = word < n.size() && ((n[word] >> (bit % 32)) & 1) != 0;
        value = value << 1 | (set ? 1 : 0);
    }
    return value;
}

// g(e) = floor(10^e · 2^-r) + 1 with r = floor(e · log2 10) - 125, so that
// 2^125 ≤ g(e) < 2^126: the upper approximation of 10^e the method needs.
// Built once, exactly, from powers of five.
std::array<WireShortestUInt128, shortestPowerCount> shortestBuildPowers() {
    std::array<WireShortestUInt128, shortestPowerCount> powers{};
    const auto slot = [](int e) { return static_cast<std::size_t>(e - shortestMinPowerOfTen); };

    // 10^e · 2^-r = 5^e · 2^(e - r).
    ShortestBigInteger fivePower{1};
    for (int e = 0; e <= shortestMaxPowerOfTen; ++e) {
        if (e > 0) shortestMultiplyBy5(fivePower);
        const int r = shortestFloorLog2Pow10(e) - 125;
        powers[slot(e)] = shortestScaled(fivePower, e - r) + 1;
    }

    // 10^-n · 2^-r = 2^(-r - n) / 5^n, and floor(2^m / 5^n) is
    // floor(floor(2^M / 5^n) / 2^(M - m)) for any M ≥ m.
    constexpr int dividendBits = 1024;
    ShortestBigInteger quotient(dividendBits / 32 + 1, 0);
    quotient.back() = 1;
    for (int n = 1; n <= -shortestMinPowerOfTen; ++n) {
        shortestDivideBy5(quotient);
        const int r = shortestFloorLog2Pow10(-n) - 125;
        const int m = -r - n;
        powers[slot(-n)] = shortestScaled(quotient, m - dividendBits) + 1;
    }
    return powers;
}

const std::array<WireShortestUInt128, shortestPowerCount>& shortestPowers() {
    static const std::array<WireShortestUInt128, shortestPowerCount> powers = shortestBuildPowers();
    return powers;
}

// cp · g / 2^127, rounded to odd: the lowest bit is set when the product has
// a fraction, so that comparisons with exact multiples stay exact.
std::uint64_t shortestRoundToOdd(WireShortestUInt128 g, std::uint64_t cp) {
    constexpr std::uint64_t low63 = (std::uint64_t{1} << 63) - 1;
    const auto g1 = static_cast<std::uint64_t>(g >> 63);
    const auto g0 = static_cast<std::uint64_t>(g) & low63;
    const auto x1 = static_cast<std::uint64_t>((WireShortestUInt128{g0} * cp) >> 64);
    const WireShortestUInt128 y = WireShortestUInt128{g1} * cp;
    const auto y0 = static_cast<std::uint64_t>(y);
    const auto y1 = static_cast<std::uint64_t>(y >> 64);
    const std::uint64_t z = (y0 >> 1) + x1;
    const std::uint64_t vbp = y1 + (z >> 63);
    return vbp | (((z & low63) + low63) >> 63);
}

// The shortest decimal of c × 2^q. The rounding interval of the double is
// scaled by 10^-k to a width below 10 units (k chosen from q); of the
// decimals with one digit fewer than its integer part, and then of the two
// integers around it, the one the interval holds is the answer.
WireDecimal shortestDecimalOf(int q, std::uint64_t c) {
    // An even significand rounds its halfway points to itself: its interval
    // holds its ends.
    const std::uint64_t out = c & 1;
    const std::uint64_t cb = c << 2;
    const std::uint64_t cbr = cb + 2;
    std::uint64_t cbl;
    int k;
    // At a power of two the gap below is half the gap above.
    if (c != shortestMinNormalSignificand || q == shortestMinBinaryExponent) {
        cbl = cb - 2;
        k = shortestFloorLog10Pow2(q);
    } else {
        cbl = cb - 1;
        k = shortestFloorLog10ThreeQuartersPow2(q);
    }
    const int h = q + shortestFloorLog2Pow10(-k) + 2;
    const WireShortestUInt128 g = shortestPowers()[static_cast<std::size_t>(-k - shortestMinPowerOfTen)];
    const std::uint64_t vb = shortestRoundToOdd(g, cb << h);
    const std::uint64_t vbl = shortestRoundToOdd(g, cbl << h);
    const std::uint64_t vbr = shortestRoundToOdd(g, cbr << h);

    const std::uint64_t s = vb >> 2;
    // One digit fewer; only the smallest subnormals have fewer than 17 digits
    // here, and down to one digit they may still drop one.
    if (s >= 10) {
        const std::uint64_t sp10 = s / 10 * 10;
        const std::uint64_t tp10 = sp10 + 10;
        const bool lowerIn = vbl + out <= sp10 << 2;
        const bool upperIn = (tp10 << 2) + out <= vbr;
        if (lowerIn != upperIn) return {lowerIn ? sp10 : tp10, k};
    }
    const std::uint64_t t = s + 1;
    const bool lowerIn = vbl + out <= s << 2;
    const bool upperIn = (t << 2) + out <= vbr;
    if (lowerIn != upperIn) return {lowerIn ? s : t, k};
    // Both or neither: the nearer, and the even one at a tie.
    const auto cmp = static_cast<std::int64_t>(vb - ((s + t) << 1));
    return {cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : t, k};
}

}  // namespace

WireDecimal wireShortestDecimal(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const std::uint64_t fraction = bits & (shortestMinNormalSignificand - 1);
    const auto biasedExponent = static_cast<int>((bits >> 52) & 0x7FF);
    if (biasedExponent == 0) return shortestDecimalOf(shortestMinBinaryExponent, fraction);
    const int q = biasedExponent - 1075;
    const std::uint64_t c = shortestMinNormalSignificand | fraction;
    // An integer below 2^53 is its own shortest decimal.
    if (-shortestSignificandBits < q && q < 0) {
        const std::uint64_t integer = c >> -q;
        if (integer << -q == c) return {integer, 0};
    }
    return shortestDecimalOf(q, c);
}

}  // namespace vesk
