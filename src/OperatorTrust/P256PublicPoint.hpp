#pragma once

#include "Foundation/Bytes.hpp"

#include <cstddef>
#include <optional>

namespace vesk {

// The point of a P-256 public key, known to lie on the curve, read from any of the three forms peers send: uncompressed
// X9.63 (0x04, X, Y), compressed (0x02 or 0x03 for the parity of Y, then X) and raw (X then Y).
class P256PublicPoint {
public:
    static constexpr std::size_t x963Size = 65;
    static constexpr std::size_t compressedSize = 33;
    static constexpr std::size_t rawSize = 64;

    static std::optional<P256PublicPoint> fromX963(ByteView bytes);
    static std::optional<P256PublicPoint> fromCompressed(ByteView bytes);
    static std::optional<P256PublicPoint> fromRaw(ByteView bytes);

    const Bytes& x963() const { return x963_; }
    Bytes compressed() const;

    friend bool operator==(const P256PublicPoint&, const P256PublicPoint&) = default;

private:
    explicit P256PublicPoint(Bytes x963) : x963_(std::move(x963)) {}
    Bytes x963_;
};

}  // namespace vesk
