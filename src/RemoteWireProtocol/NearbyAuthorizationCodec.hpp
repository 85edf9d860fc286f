#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationError.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrame.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vesk {

struct NearbyAuthorizationDecodedFrame {
    NearbyAuthorizationFrame frame;
    // The whole frame: the length field and the length it declares.
    std::int64_t consumedByteCount;

    friend bool operator==(const NearbyAuthorizationDecodedFrame&, const NearbyAuthorizationDecodedFrame&) = default;
};

// One handshake frame on the wire: a 4-byte big-endian length L (3 to 65536)
// counting what follows it, a 2-byte big-endian version (1), the kind byte and
// L - 3 bytes of the record's JSON.
namespace NearbyAuthorizationCodec {

inline constexpr std::size_t lengthPrefixByteCount = 4;

// The length announced at the front of the bytes, or none while fewer than 4
// bytes are there. Unchecked, for reporting what a partial frame announced.
std::optional<std::uint32_t> announcedLength(ByteView bytes);

// The same, but a length that no frame may have is refused as soon as the
// prefix is in, before any byte it counts.
Expected<std::optional<std::uint32_t>, NearbyAuthorizationError> readLengthPrefix(ByteView bytes);

// Checks the record's fields first; nothing is written when a check fails.
Expected<Bytes, NearbyAuthorizationError> encode(const NearbyAuthorizationFrame& frame);

// Reads the first frame of bytes that may hold more after it.
Expected<NearbyAuthorizationDecodedFrame, NearbyAuthorizationError> decode(ByteView bytes);

}  // namespace NearbyAuthorizationCodec

}  // namespace vesk
