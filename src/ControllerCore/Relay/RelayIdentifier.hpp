#pragma once

#include <cstddef>
#include <string_view>

namespace vesk::RelayIdentifier {

// The bounds of every identifier the relay hands out (peer ids, in messages,
// seats and claims alike): 1 to 128 UTF-8 bytes. A peer id outside them can
// never match one the relay names elsewhere, so it is refused wherever it
// arrives.
inline constexpr std::size_t maxBytes = 128;

inline bool isWithinBounds(std::string_view text) {
    return !text.empty() && text.size() <= maxBytes;
}

}  // namespace vesk::RelayIdentifier
