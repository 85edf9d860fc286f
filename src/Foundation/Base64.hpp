#pragma once

#include "Foundation/Bytes.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vesk::Base64 {

// Standard base64 with "=" padding.
std::string encode(ByteView bytes);

// Strict: only the one text encode() writes for the bytes is accepted (whole
// quartets of the standard alphabet, padding only at the end, unused bits
// zero, no line breaks or spaces). Anything else gives nothing.
std::optional<Bytes> decode(std::string_view text);

}  // namespace vesk::Base64
