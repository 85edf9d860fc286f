#include "ControllerCore/Relay/RelayRoomCode.hpp"

namespace vesk {

namespace RelayRoomCode {

bool isCanonical(std::string_view text) {
    // Every accepted character is ASCII, so counting bytes counts characters:
    // any other character fails the range test anyway.
    if (text.size() != length) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

std::string displayText(std::string_view text) {
    if (!isCanonical(text)) return std::string(text);
    std::string display;
    display.reserve(length + 2);
    display.append(text.substr(0, 4)).append("-").append(text.substr(4, 4)).append("-").append(text.substr(8, 4));
    return display;
}

}  // namespace RelayRoomCode

}  // namespace vesk
