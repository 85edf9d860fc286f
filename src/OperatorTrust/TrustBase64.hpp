#pragma once

#include "Foundation/Bytes.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::TrustBase64 {

// Standard base64 with "=" padding.
std::string encode(ByteView bytes);

// Only the standard alphabet, padded to a multiple of four characters, nothing around it; anything else gives
// nothing.
std::optional<Bytes> decode(std::string_view text);

}  // namespace vesk::TrustBase64
