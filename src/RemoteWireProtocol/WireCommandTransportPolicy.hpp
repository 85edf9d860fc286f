#pragma once

#include "RemoteWireProtocol/WireCommandKind.hpp"
#include "RemoteWireProtocol/WireExtensionTable.hpp"
#include "RemoteWireProtocol/WireOutcome.hpp"

#include <optional>
#include <string_view>

// Which commands may not travel over the relay. Nearby links are never refused.
namespace vesk::WireCommandTransportPolicy {

inline constexpr std::string_view nearbyOnlyText = "Available nearby, not over the relay";

// Keyboard, touch and the three stream commands: live input and the video
// stream only make sense to a phone within reach.
bool isNearbyOnlyKind(WireCommandKind kind);

// The unauthorized rejection to record in place of sending a nearby-only
// command over the relay; none when the command may go.
std::optional<WireRejection> refusalForKind(WireCommandKind kind, bool overRelay);
std::optional<WireRejection> refusalForExtension(const WireVariantDescriptor& descriptor, bool overRelay);

}  // namespace vesk::WireCommandTransportPolicy
