// Device liveness and the relay room as the surface reads them: nothing is
// cached, every reading takes the engine's current values.

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

#include <algorithm>
#include <cmath>

namespace vesk {

// Gives nullopt when the id does not parse as a PhoneID or the engine holds no snapshot for it, so
// callers can tell an unknown device from an offline one. The caller's now is used solely to date
// the last contact of an offline phone; the age itself is measured on the engine's clock.
std::optional<RemoteDeviceLiveness> RemoteControllerSurfaceModel::liveness(const std::string& id, Date now) const {
    const std::optional<PhoneID> phone = PhoneID::fromDescription(id);
    if (!phone) return std::nullopt;
    const std::optional<PhoneSnapshot> snapshot = core_->phoneSnapshot(*phone);
    if (!snapshot) return std::nullopt;
    // Without a recorded contact there is no age to report, so this answer comes before the status
    // is looked at, whatever that status is.
    if (!snapshot->lastSeen) return RemoteDeviceLiveness{RemoteDeviceLiveness::Offline{std::nullopt}};
    // Both ends of the subtraction are engine clock readings. With 12.9 seconds elapsed the result
    // is 12, while 0.4 and -3 both give 0. The comparison below also turns NaN into 0, and
    // isfinite keeps infinity out of the integer cast, where it would be undefined behaviour.
    const double elapsed = core_->clock().now().seconds() - snapshot->lastSeen->seconds();
    // Truncated toward zero; a clock reading before the last contact counts as none elapsed.
    const std::int64_t seconds = elapsed >= 1 && std::isfinite(elapsed) ? static_cast<std::int64_t>(elapsed) : 0;
    if (std::holds_alternative<PhoneLinkStatus::Connected>(snapshot->status.value)) {
        return RemoteDeviceLiveness{RemoteDeviceLiveness::Live{seconds}};
    }
    if (std::holds_alternative<PhoneLinkStatus::NotResponding>(snapshot->status.value)) {
        return RemoteDeviceLiveness{RemoteDeviceLiveness::Stale{seconds}};
    }
    // The age is turned back into a moment on the caller's time line: with now at 10:00:30 and 30
    // seconds elapsed, the device was last seen at 10:00:00.
    return RemoteDeviceLiveness{RemoteDeviceLiveness::Offline{now - std::chrono::seconds(seconds)}};
}

std::optional<std::string> RemoteControllerSurfaceModel::relayRoomCode() const {
    return core_->relayRoom().value().code;
}

// Builds a fresh list on each call and keeps the engine's phone order, so a row's position follows
// the snapshot list.
std::vector<RemotePeer> RemoteControllerSurfaceModel::relayRoomPeers() const {
    const PhoneSnapshotList& phones = core_->relayPhones().value();
    std::vector<RemotePeer> peers;
    peers.reserve(phones.size());
    for (std::size_t i = 0; i < phones.size(); ++i) peers.push_back(RemotePeer::fromSnapshot(phones[i]));
    return peers;
}

std::vector<RemoteRelayJoinRequestRow> RemoteControllerSurfaceModel::relayJoinRequestRows() const {
    std::vector<RemoteRelayJoinRequestRow> rows;
    for (const std::string& request : core_->relayRoom().value().joinRequests) rows.push_back({request});
    return rows;
}

// Covers the first claim and connection alone. A room that lost its link and is Reconnecting is
// not starting; relayLink reports that case.
bool RemoteControllerSurfaceModel::isRelayRoomStarting() const {
    const RelayRoomStatus& status = core_->relayRoom().value().status;
    return status.is<RelayRoomStatus::Claiming>() || status.is<RelayRoomStatus::Connecting>();
}

std::optional<RelayRoomExpiryLine> RemoteControllerSurfaceModel::relayExpiryLine(
    Date now, const RelayExpiryCalendar& calendar) const {
    return core_->relayRoom().value().expiryLine(now, calendar);
}

bool RemoteControllerSurfaceModel::isRelayRoomEnding() const {
    return core_->relayRoom().value().isEnding;
}

// The checks run from most to least urgent and the first match wins, so moving one changes which
// message hides another.
std::optional<std::string> RemoteControllerSurfaceModel::relayStatusText() const {
    const RelayRoomSnapshot& room = core_->relayRoom().value();
    const RelayRoomStatus& status = room.status;
    // Ending is a flag beside the status, not a status of its own. Tested later, a room that is
    // ending while still Open would read as "Relay room open".
    if (room.isEnding) return room.endingNotice();
    if (status.is<RelayRoomStatus::Reconnecting>() || status.is<RelayRoomStatus::Failed>()) {
        return room.statusNotice();
    }
    if (status.is<RelayRoomStatus::Claiming>()) return "Creating Relay room\u2026";
    if (status.is<RelayRoomStatus::Connecting>()) return "Connecting to the relay\u2026";
    if (status.is<RelayRoomStatus::Open>()) {
        // A claim notice outranks the join requests: while it is set, a waiting device is not
        // mentioned in this text.
        if (room.claimNotice) return room.claimNotice;
        return room.joinRequests.empty() ? "Relay room open" : "A device is waiting for approval";
    }
    // Reached for a status none of the branches above name; the text is then the claim notice, or
    // nothing when there is none.
    return room.claimNotice;
}

// Narrower than relayStatusText having something to say: plain progress and an open room have text
// there but do not turn this line on by themselves.
bool RemoteControllerSurfaceModel::showsRelayStatusLine() const {
    const RelayRoomSnapshot& room = core_->relayRoom().value();
    return room.isEnding || room.claimNotice || room.status.is<RelayRoomStatus::Reconnecting>() ||
           room.status.is<RelayRoomStatus::Failed>();
}

// Anything other than Reconnecting or Failed maps to ok, including a room that is still Claiming
// or Connecting.
RemoteRelayLink RemoteControllerSurfaceModel::relayLink() const {
    const RelayRoomStatus& status = core_->relayRoom().value().status;
    if (status.is<RelayRoomStatus::Reconnecting>()) return RemoteRelayLink::reconnecting;
    if (status.is<RelayRoomStatus::Failed>()) return RemoteRelayLink::failed;
    return RemoteRelayLink::ok;
}

bool RemoteControllerSurfaceModel::isNetworkDown() const {
    return core_->isNetworkDown().value();
}

// Clears the surface's error, and the engine's too when both hold the same text. If the engine
// holds "A" while the surface shows "B", "A" stays in the engine, because the operator dismissed a
// different message.
void RemoteControllerSurfaceModel::dismissLastError() {
    const std::optional<std::string>& engineError = core_->lastError().value();
    // The comparison needs the surface's text, so it has to come before lastError_ is emptied
    // below.
    if (engineError && lastError_.value() == engineError) core_->setLastError(std::nullopt);
    lastError_.set(std::nullopt);
}

// Run before a relay room is created or ended, so that targets reached through the previous room
// do not carry over.
void RemoteControllerSurfaceModel::dropRelayOnlyTargets() {
    // Taken before the removal, so that a selection that was already empty is not mistaken for one
    // the room emptied.
    const bool hadTargets = controlGroupCoordinator_->hasDesiredTargets();
    controlGroupCoordinator_->removeTransportTargets(RemoteControlGroupTransport::relay, controlGroupConnections());
    // Emptied by the room rather than the operator: nothing is checked on its own afterwards.
    if (hadTargets && !controlGroupCoordinator_->hasDesiredTargets()) hasChosenCommandRecipients_ = true;
    // Comes last, once the targets are removed and the flag is settled, so the reconcile works
    // from the final state.
    reconcileCommandRecipients();
}

void RemoteControllerSurfaceModel::createRelayRoom() {
    dropRelayOnlyTargets();
    core_->createRelayRoom();
}

// Targets go first, while the room still exists in the engine; discarding it follows.
void RemoteControllerSurfaceModel::endRelayRoom() {
    dropRelayOnlyTargets();
    core_->discardRelayRoom();
}

bool RemoteControllerSurfaceModel::approveJoinRequest(const std::string& requestID) {
    return core_->approveJoinRequest(requestID);
}

void RemoteControllerSurfaceModel::denyJoinRequest(const std::string& requestID) {
    core_->denyJoinRequest(requestID);
}

bool RemoteControllerSurfaceModel::isRelayRoomOpen() const {
    return core_->isRelayRoomOpen();
}

// The peer must be listed, connected through the relay and not currently connected. For an id that
// parses as a PhoneID, the engine must also permit the release and have none pending already,
// which stops a second request for the same phone.
bool RemoteControllerSurfaceModel::canReleaseFromRelayRoom(const std::string& id) const {
    const RemotePeer* peer = peerWithID(id);
    if (!peer || peer->connectionKind != RemotePeer::ConnectionKind::relay) return false;
    if (const std::optional<PhoneID> phone = PhoneID::fromDescription(id)) {
        if (core_->isReleasePending(*phone) || !core_->canReleaseRelayPhone(*phone)) return false;
    }
    return !peer->status.isConnected();
}

// Asks canReleaseFromRelayRoom again at the moment of the call, so a request from a row that has
// since gone out of date does nothing.
void RemoteControllerSurfaceModel::releaseFromRelayRoom(const std::string& id) {
    if (!canReleaseFromRelayRoom(id)) return;
    if (const std::optional<PhoneID> phone = PhoneID::fromDescription(id)) core_->releaseRelayPhone(*phone);
}

// Stricter about status than canReleaseFromRelayRoom: the peer has to report isOffline(), where
// that method accepts whatever is not connected.
bool RemoteControllerSurfaceModel::canRemoveOfflineDevice(const std::string& id) const {
    const RemotePeer* peer = peerWithID(id);
    return peer && peer->connectionKind == RemotePeer::ConnectionKind::localNetwork && peer->status.isOffline();
}

// Takes the device out of the command targets first and has the engine forget it afterwards, so
// the connection can still be looked up while it is being untargeted.
void RemoteControllerSurfaceModel::removeOfflineDevice(const std::string& id) {
    if (!canRemoveOfflineDevice(id)) return;
    const std::optional<PhoneID> phone = PhoneID::fromDescription(id);
    if (!phone) return;
    for (const RemoteControlGroupConnection& connection : controlGroupConnections()) {
        if (connection.connectionID != id) continue;
        // Untargeting is skipped for a device that is not controlled. The loop ends at the
        // matching connection either way, so it does not go on through the list after the targets
        // have changed.
        if (isControlled(id)) setTargetedAndReconcile(connection, false);
        break;
    }
    core_->forgetLANPhone(*phone);
}

}  // namespace vesk
