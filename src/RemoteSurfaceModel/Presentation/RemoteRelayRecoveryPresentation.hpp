#pragma once

#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include <optional>
#include <string>

namespace vesk {

// What to do about a relay device that is not connected.
struct RemoteRelayRecoveryPresentation {
    std::string title;
    std::string detail;
    // A symbol name; the style maps it to an icon.
    std::string systemImage;

    // None for a connected device.
    static std::optional<RemoteRelayRecoveryPresentation> make(const RemotePeer::ConnectionStatus& status,
                                                               bool roomHasCode);

    friend bool operator==(const RemoteRelayRecoveryPresentation&, const RemoteRelayRecoveryPresentation&) = default;
};

}  // namespace vesk
