#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vesk {

// Raw bytes as they travel: frame bodies, handshake payloads, keys, digests.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline std::string_view textOf(ByteView bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace vesk
