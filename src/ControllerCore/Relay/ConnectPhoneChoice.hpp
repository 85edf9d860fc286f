#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The ways a phone can be connected to a controller. The raw values are the
// case names; allCases lists them in this order.
enum class ConnectPhoneChoice { findNearby, connectWithCode, enterRelayCode };

namespace ConnectPhoneChoices {

inline constexpr std::array<ConnectPhoneChoice, 3> allCases{
    ConnectPhoneChoice::findNearby, ConnectPhoneChoice::connectWithCode, ConnectPhoneChoice::enterRelayCode};

std::string_view rawValue(ConnectPhoneChoice choice);
// Exactly a case name; any other text, other letter case included, gives nothing.
std::optional<ConnectPhoneChoice> fromRawValue(std::string_view text);

}  // namespace ConnectPhoneChoices

// Which ways a connect-phone menu offers, and its title.
namespace ConnectPhoneMenu {

// nearby: searching for nearby devices is possible; relay: entering a relay
// code is possible; codes: code entry is offered at all.
std::vector<ConnectPhoneChoice> choices(bool nearby, bool relay, bool codes);
std::string title(bool codes);
bool bothOffered(bool first, bool second);

}  // namespace ConnectPhoneMenu

// The built-in relay feature switches, both off in this build.
namespace RelayFeature {

inline constexpr bool firstSwitch = false;
inline constexpr bool secondSwitch = false;

constexpr bool passThrough(bool value) {
    return value;
}

}  // namespace RelayFeature

}  // namespace vesk

// A choice hashes as its raw value does.
template <>
struct std::hash<vesk::ConnectPhoneChoice> {
    std::size_t operator()(vesk::ConnectPhoneChoice choice) const noexcept {
        return std::hash<std::string_view>{}(vesk::ConnectPhoneChoices::rawValue(choice));
    }
};
