#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

// The rules of the code that names a room: 12 characters 0-9 and A-F (48 bits
// in upper-case hexadecimal), shown as three groups of four joined by hyphens.
// Codes are never normalised: they are compared and shown as the relay issued
// them.
namespace RelayRoomCode {

inline constexpr std::size_t length = 12;

bool isCanonical(std::string_view text);
// "0123-4567-89AB" for the code "0123456789AB"; any text that is not a
// canonical code comes back unchanged.
std::string displayText(std::string_view text);

}  // namespace RelayRoomCode

}  // namespace vesk
