#pragma once

#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include <string>

namespace vesk {

// The words of the chip naming a connected device's route, in the roster row
// and in the connection popover's list of joined devices.
struct RemoteRouteChipPresentation {
    // "NEARBY" or "RELAY".
    std::string title;
    // "Nearby" or "Relay".
    std::string accessibilityLabel;
    bool isRelay = false;

    static RemoteRouteChipPresentation make(RemotePeer::ConnectionKind kind);

    friend bool operator==(const RemoteRouteChipPresentation&, const RemoteRouteChipPresentation&) = default;
};

}  // namespace vesk
