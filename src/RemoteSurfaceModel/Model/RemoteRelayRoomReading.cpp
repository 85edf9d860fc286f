/*
 * Turns one engine snapshot into what the surface shows: a room snapshot into its status line,
 * link state and join rows, a phone snapshot into a liveness value. Each function works from its
 * arguments alone, so calls may come in any order. Where several conditions hold at once, the
 * first test that matches decides.
 */
#include "RemoteSurfaceModel/Model/RemoteRelayRoomReading.hpp"

#include <cmath>
#include <cstdint>

namespace vesk {

bool RemoteRelayRoomReading::isStarting(const RelayRoomSnapshot& room) {
    return room.status.is<RelayRoomStatus::Claiming>() || room.status.is<RelayRoomStatus::Connecting>();
}

std::optional<std::string> RemoteRelayRoomReading::statusText(const RelayRoomSnapshot& room) {
    const RelayRoomStatus& status = room.status;
    // Tested before the status, because an ending room still carries one: an open room being ended
    // shows the ending notice, not "Relay room open".
    if (room.isEnding) return room.endingNotice();
    if (status.is<RelayRoomStatus::Reconnecting>() || status.is<RelayRoomStatus::Failed>()) {
        return room.statusNotice();
    }
    if (status.is<RelayRoomStatus::Claiming>()) return "Creating Relay room\u2026";
    if (status.is<RelayRoomStatus::Connecting>()) return "Connecting to the relay\u2026";
    if (status.is<RelayRoomStatus::Open>()) {
        // A claim notice outranks the waiting devices: with a notice and two join requests, the
        // notice is shown.
        if (room.claimNotice) return room.claimNotice;
        return room.joinRequests.empty() ? "Relay room open" : "A device is waiting for approval";
    }
    return room.claimNotice;
}

bool RemoteRelayRoomReading::showsStatusLine(const RelayRoomSnapshot& room) {
    return room.isEnding || room.claimNotice || room.status.is<RelayRoomStatus::Reconnecting>() ||
           room.status.is<RelayRoomStatus::Failed>();
}

RemoteRelayLink RemoteRelayRoomReading::link(const RelayRoomSnapshot& room) {
    if (room.status.is<RelayRoomStatus::Reconnecting>()) return RemoteRelayLink::reconnecting;
    if (room.status.is<RelayRoomStatus::Failed>()) return RemoteRelayLink::failed;
    return RemoteRelayLink::ok;
}

std::vector<RemoteRelayJoinRequestRow> RemoteRelayRoomReading::joinRequestRows(const RelayRoomSnapshot& room) {
    std::vector<RemoteRelayJoinRequestRow> rows;
    for (const std::string& request : room.joinRequests) rows.push_back({request});
    return rows;
}

RemoteDeviceLiveness RemoteRelayRoomReading::liveness(const PhoneSnapshot& snapshot, ControllerInstant now, Date date) {
    // Without a last contact there is no age to count, so the answer is offline with no date,
    // whatever the link status says.
    if (!snapshot.lastSeen) return RemoteDeviceLiveness{RemoteDeviceLiveness::Offline{std::nullopt}};
    const double elapsed = now.seconds() - snapshot.lastSeen->seconds();
    // Truncated toward zero; a clock reading before the last contact counts as none elapsed.
    const std::int64_t seconds = elapsed >= 1 && std::isfinite(elapsed) ? static_cast<std::int64_t>(elapsed) : 0;
    if (std::holds_alternative<PhoneLinkStatus::Connected>(snapshot.status.value)) {
        return RemoteDeviceLiveness{RemoteDeviceLiveness::Live{seconds}};
    }
    if (std::holds_alternative<PhoneLinkStatus::NotResponding>(snapshot.status.value)) {
        return RemoteDeviceLiveness{RemoteDeviceLiveness::Stale{seconds}};
    }
    // The age comes from the engine's clock and is taken off the calendar date, since the two
    // clocks share no origin: last seen at 10.0, now 100.4, gives `date` minus 90 seconds.
    return RemoteDeviceLiveness{RemoteDeviceLiveness::Offline{date - std::chrono::seconds(seconds)}};
}

}  // namespace vesk
