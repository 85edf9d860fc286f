#pragma once

#include "ControllerCore/Nearby/LANAdvertisement.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// What discovery currently sees. The advertisements of lane lanRestricted come
// first, then those of lane peerCapable, each in its lane's order; a phone seen
// on both lanes is listed twice. The flags and the failure text describe lane
// lanRestricted only.
struct LANDiscoverySnapshot {
    std::vector<LANAdvertisement> advertisements;
    bool isBrowsing = false;
    std::optional<std::string> failure;
    // The system refuses local-network access to the application.
    bool isBlocked = false;

    friend bool operator==(const LANDiscoverySnapshot&, const LANDiscoverySnapshot&) = default;
};

// Nearby discovery as the engine sees it. Used on the Qt main thread only.
class LANDiscovery {
public:
    using SnapshotHandler = std::function<void(const LANDiscoverySnapshot&)>;

    virtual ~LANDiscovery() = default;
    virtual const SnapshotHandler& onSnapshot() const = 0;
    virtual void setOnSnapshot(SnapshotHandler handler) = 0;
    virtual void start() = 0;
    // Forgets the back-off and starts both lanes afresh.
    virtual void restart() = 0;
    // Stops browsing and publishes that it stopped.
    virtual void stop() = 0;
};

}  // namespace vesk
