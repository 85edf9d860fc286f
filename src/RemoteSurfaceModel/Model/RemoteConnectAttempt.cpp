/*
 * Follows one reconnect or rescan from its start to a single outcome. Beginning takes a snapshot
 * of the connected devices, each check compares newer peers with it, and the time-out settles what
 * is still open. Both endings go through finish, which clears the pending attempt, so an attempt
 * yields its final outcome once.
 */
#include "RemoteSurfaceModel/Model/RemoteConnectAttempt.hpp"

#include <algorithm>
#include <utility>
#include <variant>

namespace vesk {

RemoteConnectAttempt::Outcome RemoteConnectAttempt::begin(const Uuid& id, std::optional<std::string> target,
                                                          const std::vector<RemotePeer>& peers) {
    std::set<std::string> connectedAtStart;
    for (const RemotePeer& peer : peers) {
        if (peer.status.isConnected()) connectedAtStart.insert(peer.id);
    }
    // A target already down at the start needs no further drop: its first connected status counts
    // as success.
    const bool targetWentDown = target && !connectedAtStart.contains(*target);
    // The label is chosen before the target is moved into the pending attempt, which leaves the
    // parameter unspecified.
    const std::string label = target ? reconnectingLabel : rescanningLabel;
    pending_ = Pending{.id = id,
                       .target = std::move(target),
                       .connectedAtStart = std::move(connectedAtStart),
                       .targetWentDown = targetWentDown};
    return RemoteReconnectAttempt::InProgress{label};
}

std::optional<RemoteConnectAttempt::Outcome> RemoteConnectAttempt::finish(Outcome outcome) {
    // This destroys the pending attempt, so references into it must not be used after the call.
    pending_.reset();
    return outcome;
}

std::optional<RemoteConnectAttempt::Outcome> RemoteConnectAttempt::check(const std::vector<RemotePeer>& peers) {
    if (!pending_) return std::nullopt;
    Pending& attempt = *pending_;
    if (!attempt.target) {
        for (const RemotePeer& peer : peers) {
            // The snapshot does not change during the attempt: if A was connected at the start, A
            // dropping and returning settles nothing, but a new B does.
            if (peer.status.isConnected() && !attempt.connectedAtStart.contains(peer.id)) {
                return finish(RemoteReconnectAttempt::Succeeded{});
            }
        }
        return std::nullopt;
    }
    const auto peer = std::find_if(peers.begin(), peers.end(),
                                   [&](const RemotePeer& candidate) { return candidate.id == *attempt.target; });
    // A target missing from the list is neither failed nor marked as down; the attempt stays open.
    if (peer == peers.end()) return std::nullopt;
    const auto& status = peer->status.value;
    if (const auto* failed = std::get_if<RemotePeer::ConnectionStatus::Failed>(&status)) {
        return finish(RemoteReconnectAttempt::Failed{failed->message});
    }
    if (std::holds_alternative<RemotePeer::ConnectionStatus::IdentityConflict>(status)) {
        return finish(RemoteReconnectAttempt::Failed{RemotePeer::ConnectionStatus::IdentityConflict::label});
    }
    if (std::holds_alternative<RemotePeer::ConnectionStatus::Connected>(status)) {
        // Connected all along proves nothing about the reconnect.
        if (attempt.targetWentDown) return finish(RemoteReconnectAttempt::Succeeded{});
        return std::nullopt;
    }
    // Any other status means the link is not up, so the next connected status will prove a real
    // reconnect.
    attempt.targetWentDown = true;
    return std::nullopt;
}

std::optional<RemoteConnectAttempt::Outcome> RemoteConnectAttempt::timeOut(const Uuid& id,
                                                                           const std::vector<RemotePeer>& peers) {
    // A late timer for a replaced or settled attempt carries an id that no longer matches and must
    // not end the current one.
    if (!pending_ || pending_->id != id) return std::nullopt;
    if (const std::optional<std::string>& target = pending_->target) {
        // A target that never dropped and still answers was never in
        // trouble: telling the operator it did not answer would be false.
        for (const RemotePeer& peer : peers) {
            // Both the peer status and the link status must say connected; a stale peer status
            // alone is not enough.
            if (peer.id == *target && peer.status.isConnected() &&
                std::holds_alternative<PhoneLinkStatus::Connected>(peer.linkStatus.value)) {
                return finish(RemoteReconnectAttempt::Succeeded{});
            }
        }
        return finish(RemoteReconnectAttempt::Failed{deviceDidNotAnswerReason});
    }
    const bool anyConnected =
        std::any_of(peers.begin(), peers.end(), [](const RemotePeer& peer) { return peer.status.isConnected(); });
    // For a rescan, devices still connected mean the search merely found nothing new, which is not
    // reported as a failure.
    if (anyConnected) return finish(RemoteReconnectAttempt::NoNewPhone{});
    return finish(RemoteReconnectAttempt::Failed{noDeviceConnectedReason});
}

}  // namespace vesk
