/*
 * Sums up how devices reach this computer and words it as a title and a detail line. make()
 * derives the route and the total from the counts and the room code; title(), detail() and
 * isSearching() then read only the stored fields. A missing network overrides everything else in
 * all three.
 */
#include "RemoteSurfaceModel/Presentation/RemoteConnectionSummary.hpp"

#include "RemoteSurfaceModel/Presentation/RemoteDiscoveryEmptyStateCopy.hpp"

#include <utility>

namespace vesk {
namespace {

// Only a count of exactly 1 takes the singular: "1 device nearby", "2 devices nearby".
std::string remoteConnectionSummaryDevices(int count, const char* where) {
    return std::to_string(count) + (count == 1 ? " device " : " devices ") + where;
}

}  // namespace

RemoteConnectionSummary RemoteConnectionSummary::make(int relayConnectedCount, int lanConnectedCount,
                                                      std::optional<std::string> roomCode,
                                                      std::optional<RemoteReconnectAttempt> lastAttempt,
                                                      bool isBrowsing, int knownPeerCount, bool isRoomEnding,
                                                      bool isNetworkDown, RelayLink relayLink) {
    RemoteConnectionSummary summary;
    summary.relayConnectedCount = relayConnectedCount;
    summary.lanConnectedCount = lanConnectedCount;
    summary.totalConnectedCount = relayConnectedCount + lanConnectedCount;
    // A room code counts as a relay route even before anyone joins, so 0 relay devices, 2 nearby
    // ones and a code make the route mixed.
    if (relayConnectedCount > 0 || roomCode) {
        summary.route = lanConnectedCount > 0 ? Route::mixed : Route::relay;
    } else {
        summary.route = lanConnectedCount > 0 ? Route::localNetwork : Route::disconnected;
    }
    // Moved only after the route has been derived from it.
    summary.roomCode = std::move(roomCode);
    summary.isRoomEnding = isRoomEnding;
    summary.lastAttempt = std::move(lastAttempt);
    summary.isBrowsing = isBrowsing;
    summary.knownPeerCount = knownPeerCount;
    summary.isNetworkDown = isNetworkDown;
    summary.relayLink = relayLink;
    return summary;
}

bool RemoteConnectionSummary::isSearching() const {
    // These conditions match the ones under which title() says "Searching…", so a change to one
    // needs the same change in the other.
    return !isNetworkDown && isBrowsing && knownPeerCount == 0 && totalConnectedCount == 0 && !roomCode;
}

std::string RemoteConnectionSummary::title() const {
    if (isNetworkDown) return "No Network on This Computer";
    // Trouble with the relay link takes over the title only while an open room has no connected
    // devices; one connected device, even a nearby one, brings back the route's title.
    if (roomCode && !isRoomEnding && totalConnectedCount == 0) {
        if (relayLink == RelayLink::reconnecting) return "Relay Reconnecting\u2026";
        if (relayLink == RelayLink::failed) return "Relay Not Connected";
    }
    switch (route) {
        case Route::localNetwork:
            return "Nearby";
        case Route::disconnected:
            if (!isBrowsing) return "Disconnected";
            // A device that is known but not connected turns "Searching…" into "Not Connected".
            if (knownPeerCount == 0 && totalConnectedCount == 0 && !roomCode) return "Searching\u2026";
            return "Not Connected";
        case Route::mixed:
            return "Nearby + Relay";
        case Route::relay:
            // The relay route can have no devices, so the title must tell a room in use from one
            // that is ending or still waiting.
            if (totalConnectedCount > 0) return "Internet Relay";
            if (isRoomEnding) return "Ending Relay Room\u2026";
            return "Relay Room Open";
    }
    return "Disconnected";
}

std::string RemoteConnectionSummary::detail() const {
    if (isNetworkDown) return RemoteDiscoveryEmptyStateCopy::noNetwork;
    // Handled before the route, because an empty room has the relay route and would otherwise read
    // "0 devices via Relay".
    if (totalConnectedCount == 0) {
        if (roomCode) return isRoomEnding ? "Ending the relay room\u2026" : "Waiting for devices to join";
        if (isBrowsing && knownPeerCount == 0) return "Searching for nearby devices";
        return "No devices connected";
    }
    switch (route) {
        case Route::localNetwork:
            return remoteConnectionSummaryDevices(lanConnectedCount, "nearby");
        case Route::disconnected:
            return isBrowsing ? "Searching for nearby devices" : "No devices connected";
        case Route::mixed:
            // A mixed route may rest on the room code alone, and then only the nearby devices are
            // named. With 1 relay device and 2 nearby ones the text is "1 via Relay · 2 nearby".
            if (relayConnectedCount > 0) {
                return std::to_string(relayConnectedCount) + " via Relay \u00B7 " + std::to_string(lanConnectedCount) +
                       " nearby";
            }
            return remoteConnectionSummaryDevices(lanConnectedCount, "nearby");
        case Route::relay:
            return remoteConnectionSummaryDevices(relayConnectedCount, "via Relay");
    }
    return "No devices connected";
}

}  // namespace vesk
