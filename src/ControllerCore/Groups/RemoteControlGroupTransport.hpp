#pragma once

#include <optional>
#include <string_view>

namespace vesk {

// The route by which a link reaches its device.
enum class RemoteControlGroupTransport {
    localNetwork,  // a nearby link (LAN or peer-to-peer Wi-Fi)
    relay,         // through the internet relay
};

// "localNetwork" or "relay", the form written wherever a transport is stored.
std::string_view rawValue(RemoteControlGroupTransport transport);
// Exactly one of the two raw values; any other text gives nothing.
std::optional<RemoteControlGroupTransport> remoteControlGroupTransportFromRawValue(std::string_view text);

}  // namespace vesk
