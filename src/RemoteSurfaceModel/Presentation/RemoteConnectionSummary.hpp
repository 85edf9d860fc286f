#pragma once

#include "RemoteSurfaceModel/Values/RemoteDeviceLiveness.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteReconnectAttempt.hpp"

#include <optional>
#include <string>

namespace vesk {

// The connection as a whole, as the connection pill and its popover word it:
// which routes carry devices, how many, and what the operator is told.
struct RemoteConnectionSummary {
    enum class Route { relay, localNetwork, disconnected, mixed };
    // The state of the relay room's socket.
    using RelayLink = RemoteRelayLink;

    Route route = Route::disconnected;
    int relayConnectedCount = 0;
    int lanConnectedCount = 0;
    int totalConnectedCount = 0;
    std::optional<std::string> roomCode;
    bool isRoomEnding = false;
    std::optional<RemoteReconnectAttempt> lastAttempt;
    bool isBrowsing = false;
    int knownPeerCount = 0;
    bool isNetworkDown = false;
    RelayLink relayLink = RelayLink::ok;

    // The total and the route follow from the counts and the room code: a room
    // makes the route relay (mixed with nearby devices) even with no device in it.
    static RemoteConnectionSummary make(int relayConnectedCount, int lanConnectedCount,
                                        std::optional<std::string> roomCode,
                                        std::optional<RemoteReconnectAttempt> lastAttempt, bool isBrowsing,
                                        int knownPeerCount, bool isRoomEnding, bool isNetworkDown, RelayLink relayLink);

    // Discovery runs on a working network and nothing is known, connected or open yet.
    bool isSearching() const;
    // The pill's title ("Nearby", "Searching…", "Nearby + Relay").
    std::string title() const;
    // The popover's line under the title ("2 via Relay · 3 nearby").
    std::string detail() const;

    friend bool operator==(const RemoteConnectionSummary&, const RemoteConnectionSummary&) = default;
};

}  // namespace vesk
