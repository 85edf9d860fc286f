#pragma once

#include "ControllerCore/Groups/RemoteControlGroupTransport.hpp"

#include <optional>
#include <string>

namespace vesk {

// One device link as the group code sees it at one moment (or the placeholder
// of an absent member). Built by the surface from its peers; never kept.
struct RemoteControlGroupConnection {
    std::string connectionID;                   // one per link; two routes of one device are two
    std::optional<std::string> stableDeviceID;  // absent until the device's identity is known
    std::string displayName;
    bool isConnected = false;
    RemoteControlGroupTransport transport = RemoteControlGroupTransport::localNetwork;

    RemoteControlGroupConnection() = default;
    // The stable identity is trimmed of white space at both ends; one that is
    // empty then counts as unknown. The name is kept as given.
    RemoteControlGroupConnection(std::string connectionID, std::optional<std::string> stableDeviceID,
                                 std::string displayName, bool isConnected, RemoteControlGroupTransport transport);

    friend bool operator==(const RemoteControlGroupConnection&, const RemoteControlGroupConnection&) = default;
};

}  // namespace vesk
