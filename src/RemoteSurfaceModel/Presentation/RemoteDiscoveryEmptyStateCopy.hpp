#pragma once

#include <string>

namespace vesk {

// What the operator is told while no device has been found.
namespace RemoteDiscoveryEmptyStateCopy {

inline constexpr const char* searchingAdvice =
    "Open VeskPlayer on each device and keep it in front. Nearby phones appear automatically \u2014 on the same "
    "network (Wi-Fi or Ethernet), or directly over Wi-Fi with no network.";
// Appended to the advice when the relay can be offered; it starts with its blank.
inline constexpr const char* relaySuffix =
    " For phones outside nearby range, choose Create Relay Room in the Connection menu.";
inline constexpr const char* noNetwork =
    "This computer has no network. Turn on Wi-Fi (or connect Ethernet); devices reconnect by themselves.";
// This computer has no per-application network permission to point the
// operator to, so only the statement and the way to search again are said,
// each a sentence of its own.
inline constexpr const char* blockedSearch = "VeskController is not allowed to search this network. Click Rescan.";
inline constexpr const char* blockedFind =
    "VeskController is not allowed to find nearby devices. Choose Rescan for Devices in the Connection menu.";
inline constexpr const char* troubleshooting =
    "Not showing up? On the phone, allow Local Network for VeskPlayer (Settings \u203A Privacy & Security \u203A "
    "Local Network) and close Remote Mode: a phone in Remote Mode can't be controlled. A network that blocks "
    "devices from reaching each other (common on hotel and venue Wi-Fi) doesn't work: use your own router.";

// The blocked text when discovery is not allowed (whatever the relay), else the
// advice, with the relay sentence when the relay can be offered.
inline std::string message(bool isBlocked, bool isRelayAvailable) {
    if (isBlocked) return blockedSearch;
    std::string text = searchingAdvice;
    if (isRelayAvailable) text += relaySuffix;
    return text;
}

}  // namespace RemoteDiscoveryEmptyStateCopy
}  // namespace vesk
