#include "OperatorTrust/P256PublicPoint.hpp"

#include "Foundation/Deleter.hpp"

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>

#include <memory>

namespace vesk {
namespace {

using CurveGroup = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP_free>>;
using CurvePoint = std::unique_ptr<EC_POINT, Deleter<EC_POINT_free>>;

// Decodes an encoded point and writes it back uncompressed. EC_POINT_oct2point refuses a point off the curve and
// a compressed X that has no Y; the point at infinity has no 65-byte form and is refused by its one-byte encoding.
std::optional<Bytes> uncompressedPoint(ByteView encoded) {
    CurveGroup group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    if (!group) return std::nullopt;
    CurvePoint point(EC_POINT_new(group.get()));
    const bool decoded =
        point && EC_POINT_oct2point(group.get(), point.get(), encoded.data(), encoded.size(), nullptr) == 1 &&
        EC_POINT_is_at_infinity(group.get(), point.get()) == 0;
    Bytes x963(P256PublicPoint::x963Size);
    const bool written = decoded && EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED,
                                                       x963.data(), x963.size(), nullptr) == x963.size();
    // Refused inputs leave their reasons in the thread's error queue; they mean nothing to the next caller.
    ERR_clear_error();
    if (!written) return std::nullopt;
    return x963;
}

}  // namespace

std::optional<P256PublicPoint> P256PublicPoint::fromX963(ByteView bytes) {
    if (bytes.size() != x963Size || bytes[0] != 0x04) return std::nullopt;
    auto x963 = uncompressedPoint(bytes);
    if (!x963) return std::nullopt;
    return P256PublicPoint(std::move(*x963));
}

std::optional<P256PublicPoint> P256PublicPoint::fromCompressed(ByteView bytes) {
    if (bytes.size() != compressedSize || (bytes[0] != 0x02 && bytes[0] != 0x03)) return std::nullopt;
    auto x963 = uncompressedPoint(bytes);
    if (!x963) return std::nullopt;
    return P256PublicPoint(std::move(*x963));
}

std::optional<P256PublicPoint> P256PublicPoint::fromRaw(ByteView bytes) {
    if (bytes.size() != rawSize) return std::nullopt;
    Bytes x963;
    x963.reserve(x963Size);
    x963.push_back(0x04);
    x963.insert(x963.end(), bytes.begin(), bytes.end());
    return fromX963(x963);
}

Bytes P256PublicPoint::compressed() const {
    Bytes result(compressedSize);
    // The parity of Y is the low bit of its last byte.
    result[0] = static_cast<std::uint8_t>(0x02 | (x963_[x963Size - 1] & 1));
    std::copy(x963_.begin() + 1, x963_.begin() + 1 + 32, result.begin() + 1);
    return result;
}

}  // namespace vesk
