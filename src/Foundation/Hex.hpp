#pragma once

#include "Foundation/Bytes.hpp"

#include <optional>
#include <string>
#include <string_view>

// Base-16 text of bytes, two digits a byte, high half first.
namespace vesk::Hex {

enum class Letters { lower, upper };

std::string encode(ByteView bytes, Letters letters = Letters::lower);

// Either case is read; an odd length or a character that is no hex digit gives nothing.
std::optional<Bytes> decode(std::string_view text);

// The value of one hex digit of either case, or nothing.
std::optional<std::uint8_t> digitValue(char digit);

}  // namespace vesk::Hex
