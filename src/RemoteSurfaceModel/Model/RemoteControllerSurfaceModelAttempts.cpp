// Connect attempts: a rescan or a nearby reconnect is followed to a result the
// operator can read, or settled when nothing happened in time.

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vesk {

// Follows one connect attempt at a time from its start to a published outcome. beginConnectAttempt
// notes which peers are connected, publishes InProgress and starts a timer, so it has to run
// before the core is asked to reconnect or rescan. checkPendingAttempt then compares the peer list
// with that starting point, and settleAttemptAfterTimeout decides the outcome when the timer runs
// first. Both end in finishAttempt, which clears the attempt and publishes the result. An attempt
// with a target follows that peer; one without a target waits for a newly connected peer.
void RemoteControllerSurfaceModel::beginConnectAttempt(std::optional<std::string> target) {
    std::set<std::string> connectedAtStart;
    for (const RemotePeer& peer : peers_.value()) {
        if (peer.status.isConnected()) connectedAtStart.insert(peer.id);
    }
    // Worked out before target and connectedAtStart are moved into the attempt below. Without a
    // target it is false and is not consulted.
    const bool targetWentDown = target && !connectedAtStart.contains(*target);
    const std::string label = target ? reconnectingLabel : rescanningLabel;
    const Uuid id = Uuid::random();
    pendingAttempt_ = PendingAttempt{.id = id,
                                     .target = std::move(target),
                                     .connectedAtStart = std::move(connectedAtStart),
                                     .targetWentDown = targetWentDown};
    lastReconnectAttempt_.set(
        RemoteReconnectAttempt{.outcome = RemoteReconnectAttempt::InProgress{label}, .date = now_()});

    // A replaced attempt's time-out finds another id and does nothing; it is
    // also called off so that it does not linger on the scheduler.
    if (attemptTimeout_) attemptTimeout_->cancel();
    // NaN, an infinite value or a negative value gives a delay of 0; a finite 5 stays 5.
    const double delay = std::isfinite(reconnectAttemptTimeout) ? std::max(0.0, reconnectAttemptTimeout) : 0.0;
    attemptTimeout_ = scheduler_->schedule(delay, [model = QPointer<RemoteControllerSurfaceModel>(this), id] {
        if (model) model->settleAttemptAfterTimeout(id);
    });
}

// Without a target, a peer counts as new when it is connected now and was not at the start. With A
// connected at the start, A dropping and returning settles nothing, while B connecting ends the
// attempt as Succeeded.
void RemoteControllerSurfaceModel::checkPendingAttempt() {
    if (!pendingAttempt_) return;
    PendingAttempt& attempt = *pendingAttempt_;
    if (!attempt.target) {
        for (const RemotePeer& peer : peers_.value()) {
            if (peer.status.isConnected() && !attempt.connectedAtStart.contains(peer.id)) {
                finishAttempt(RemoteReconnectAttempt::Succeeded{});
                return;
            }
        }
        return;
    }
    const auto& peers = peers_.value();
    const auto peer = std::find_if(peers.begin(), peers.end(),
                                   [&](const RemotePeer& candidate) { return candidate.id == *attempt.target; });
    // A target that is not in the list leaves the attempt pending, so the time-out decides.
    if (peer == peers.end()) return;
    const auto& status = peer->status.value;
    if (const auto* failed = std::get_if<RemotePeer::ConnectionStatus::Failed>(&status)) {
        finishAttempt(RemoteReconnectAttempt::Failed{failed->message});
    } else if (std::holds_alternative<RemotePeer::ConnectionStatus::IdentityConflict>(status)) {
        finishAttempt(RemoteReconnectAttempt::Failed{peer->status.label(now_(), PhoneDateContext::current())});
    } else if (std::holds_alternative<RemotePeer::ConnectionStatus::Connected>(status)) {
        // Connected all along proves nothing about the reconnect.
        if (attempt.targetWentDown) finishAttempt(RemoteReconnectAttempt::Succeeded{});
    } else {
        // Any other status counts as having gone down, so the next check that finds the target
        // connected may report success.
        attempt.targetWentDown = true;
    }
}

void RemoteControllerSurfaceModel::settleAttemptAfterTimeout(const Uuid& attempt) {
    if (!pendingAttempt_ || pendingAttempt_->id != attempt) return;
    // target refers into pendingAttempt_, which finishAttempt clears, so nothing may read it after
    // that call.
    if (const std::optional<std::string>& target = pendingAttempt_->target) {
        // A target that never dropped and still answers was never in
        // trouble: telling the operator it did not answer would be false.
        for (const RemotePeer& peer : peers_.value()) {
            if (peer.id == *target && peer.status.isConnected() &&
                std::holds_alternative<PhoneLinkStatus::Connected>(peer.linkStatus.value)) {
                finishAttempt(RemoteReconnectAttempt::Succeeded{});
                return;
            }
        }
        finishAttempt(RemoteReconnectAttempt::Failed{deviceDidNotAnswerReason});
        return;
    }
    // A rescan that found nothing new is a failure only when no peer is connected. If A was
    // connected throughout, the outcome is NoNewPhone.
    const bool anyConnected = std::any_of(peers_.value().begin(), peers_.value().end(),
                                          [](const RemotePeer& peer) { return peer.status.isConnected(); });
    if (anyConnected) {
        finishAttempt(RemoteReconnectAttempt::NoNewPhone{});
    } else {
        finishAttempt(RemoteReconnectAttempt::Failed{noDeviceConnectedReason});
    }
}

// The attempt and its timer are dropped before the outcome is published, so a check made in
// response finds nothing pending and cannot finish it twice.
void RemoteControllerSurfaceModel::finishAttempt(RemoteReconnectAttempt::Outcome outcome) {
    pendingAttempt_.reset();
    if (attemptTimeout_) {
        attemptTimeout_->cancel();
        attemptTimeout_.reset();
    }
    lastReconnectAttempt_.set(RemoteReconnectAttempt{.outcome = std::move(outcome), .date = now_()});
}

void RemoteControllerSurfaceModel::reconnectAll() {
    beginConnectAttempt(std::nullopt);
    core_->rescanNearby();
    // Checked at once, in case the rescan has already changed the peer list.
    checkPendingAttempt();
}

void RemoteControllerSurfaceModel::reconnectSelected() {
    const std::optional<std::string>& selected = selectedID_.value();
    if (!selected) return;
    const std::optional<PhoneID> phone = PhoneID::fromDescription(*selected);
    if (!phone) return;
    // Only a lan reconnect is followed as an attempt; on other routes the request is sent without
    // one.
    if (phone->route == PhoneID::Route::lan) beginConnectAttempt(phone->description());
    core_->reconnectPhone(*phone);
    checkPendingAttempt();
}

void RemoteControllerSurfaceModel::reconnectOrRescan() {
    const std::optional<std::string>& selected = selectedID_.value();
    // No selection, an unreadable id and a route other than lan all lead to a full rescan.
    const std::optional<PhoneID> phone = selected ? PhoneID::fromDescription(*selected) : std::nullopt;
    if (phone && phone->route == PhoneID::Route::lan) {
        reconnectSelected();
    } else {
        reconnectAll();
    }
}

void RemoteControllerSurfaceModel::reconnectUnavailablePeers() {
    std::vector<PhoneID> phones;
    for (const RemotePeer& peer : peers_.value()) {
        if (!peer.status.isUnavailable()) continue;
        if (std::optional<PhoneID> phone = peer.phoneID()) phones.push_back(std::move(*phone));
    }
    // Collected first: a reconnect republishes the list being walked.
    for (const PhoneID& phone : phones) core_->reconnectPhone(phone);
}

void RemoteControllerSurfaceModel::removeSelectedDevice() {
    const std::optional<std::string> selected = selectedID_.value();
    if (!selected) return;
    const std::optional<PhoneID> phone = PhoneID::fromDescription(*selected);
    // An id that cannot be read as a PhoneID ends here, before forwarding, previews or the
    // connection are touched.
    if (!phone) return;
    setKeyboardForwardingEnabled(false);
    liveMonitors_->stopPreview(*phone);
    persistLiveMonitorIDs();
    core_->disconnectPhone(*phone);
}

}  // namespace vesk
