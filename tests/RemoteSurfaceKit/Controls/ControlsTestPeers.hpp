/*
 * Builds remote peers from a few arguments and fills the remaining fields with fixed values. One
 * helper takes any status, and the other calls it with a connected one.
 */
#pragma once

// Devices for the controls pane's tests: connected or not, nearby or on the
// relay, with an optional reported state.

#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteWireProtocol/WireState.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk::testing {

using ControlsStatus = RemotePeer::ConnectionStatus;

// Leaving out the state gives a default WireState; pass nullopt for a device that has reported
// none.
inline RemotePeer controlsPeer(std::string id, std::string name, ControlsStatus status,
                               std::optional<WireState> state = WireState{},
                               std::vector<CommandRecordRef> recent = {}) {
    // Worked out before the call below moves the id away. An id such as "relay:1" gives a relay
    // peer, any other a local one.
    const bool relay = id.rfind("relay:", 0) == 0;
    return RemotePeer::make(std::move(id), std::nullopt, std::move(name), "ios", std::move(status), std::nullopt,
                            std::move(state), std::nullopt,
                            relay ? RemotePeer::ConnectionKind::relay : RemotePeer::ConnectionKind::localNetwork,
                            std::move(recent), std::nullopt);
}

inline RemotePeer connectedPeer(std::string id, std::string name, std::optional<WireState> state = WireState{}) {
    return controlsPeer(std::move(id), std::move(name), ControlsStatus{ControlsStatus::Connected{}}, std::move(state));
}

}  // namespace vesk::testing
