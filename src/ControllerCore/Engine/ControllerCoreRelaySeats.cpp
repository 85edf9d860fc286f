// Phones seated in the relay room: join decisions, seats adopted as links,
// seat events, release, and the relay links dropped with the connection.

#include "ControllerCore/Engine/ControllerCore.hpp"

#include "ControllerCore/Engine/OperatorSentences.hpp"
#include "ControllerCore/Relay/RelayRoomClient.hpp"
#include "ControllerCore/Relay/RelaySeatChannel.hpp"

#include <utility>

namespace vesk {

namespace {

// The peer ID becomes the phone's value, so phone.value can be looked up directly in relaySeats_,
// relayHolds_ and relayDevices_. The relay route keeps such a phone apart from a nearby one whose
// value happens to be the same.
PhoneID relaySeatsPhone(const std::string& peerID) {
    return PhoneID{PhoneID::Route::relay, peerID};
}

}  // namespace

bool ControllerCore::approveJoinRequest(const std::string& peerID) {
    // The local copy keeps the client alive through the call, even if relay_ is replaced while the
    // approval opens the seat.
    const std::shared_ptr<RelayRoomClient> client = relay_;
    if (!client) {
        publish();
        return false;
    }
    // A successful approval reports the seat at once, which opens it.
    if (client->approveJoin(peerID)) {
        noteRelayActivity();
        publish();
        return true;
    }
    // An error is shown only when the request is still waiting, because the operator can then try
    // again. A request that has gone in the meantime fails without a sentence.
    if (client->pendingJoins().contains(peerID)) assignLastError(std::string(OperatorSentences::relayDownSentence));
    publish();
    return false;
}

void ControllerCore::denyJoinRequest(const std::string& peerID) {
    const std::shared_ptr<RelayRoomClient> client = relay_;
    if (client && !client->denyJoin(peerID) && client->pendingJoins().contains(peerID)) {
        assignLastError(std::string(OperatorSentences::relayDownSentence));
    }
    publish();
}

// Builds the channel for a seat and hands it to adoptRelayLink. The channel gets only a weak
// reference to the room client, so a link left in the table does not keep a closed client alive.
void ControllerCore::openRelaySeat(const std::string& peerID) {
    if (!relay_) return;
    adoptRelayLink(
        std::make_shared<RelaySeatChannel>(peerID, composition_.wireTables(), std::weak_ptr<RelayRoomClient>(relay_)),
        relaySeatsPhone(peerID));
}

void ControllerCore::adoptRelayLink(std::shared_ptr<RelaySeatChannel> channel, const PhoneID& phone) {
    const ControllerInstant now = clock_->now();
    // A second link for the same phone replaces the first. Keeping the rundown lets the lookup
    // below find it again, and dropping quietly avoids a hold, a recovery deadline or an error for
    // a phone that is being linked anew.
    if (links_.contains(phone))
        dropLink(phone, PeerSessionClose::local(OperatorSentences::replacedSentence), true, true);

    const std::optional<RelayClaim> claim = relayClaim();
    if (!claim) {
        // Without a claim the phone cannot tell this controller from another.
        channel->cancel();
        PhoneSnapshot& row = rowOrNew(phone, PhoneLinkStatus{PhoneLinkStatus::Connecting{}});
        row.status = PhoneLinkStatus{PhoneLinkStatus::Failed{OperatorSentences::unprovenIdentitySentence}};
        noteRowsChanged();
        assignLastError(phoneLabel(phone) + ": " + OperatorSentences::unprovenIdentitySentence, phone);
        publish();
        return;
    }

    // The claim's peer ID and code are part of the key, so a rundown cached under another claim is
    // not offered to this session.
    RundownKey rundownKey{phone, claim->peerId, claim->code};
    std::optional<PhoneRundown> cached;
    if (const auto found = rundowns_.find(rundownKey); found != rundowns_.end()) cached = found->second;

    // In the room this controller is known by its seat, not by its operator identity.
    ControllerIdentity seatIdentity = identity_;
    seatIdentity.deviceId = claim->peerId;
    PeerSession session(phone, seatIdentity.makeHello(composition_.helloFeatures()), std::move(cached),
                        composition_.wireTables());
    // The session is started before it is moved into the table, but its effects wait until the
    // link is stored and listened to, so that they act on a phone whose link can be found.
    const PeerSession::Effects startEffects = session.start(now);

    links_.insert_or_assign(phone, Link{.channel = channel, .session = std::move(session), .rundownKey = rundownKey});

    listenToLinkAndShowConnecting(channel, phone);

    applySessionEffects(startEffects, phone, now);
    publish();
}

// The seat is recorded even when a hold keeps it closed, so later code knows it exists. A refused
// hold ends here, since a newly available seat earns another attempt. An operator's disconnect
// stays in force and stops the link from opening.
void ControllerCore::relaySeatAvailable(const std::string& peerID) {
    relaySeats_.insert(peerID);
    const auto hold = relayHolds_.find(peerID);
    if (hold != relayHolds_.end() && hold->second == RelayHold::refused) relayHolds_.erase(hold);
    if (relayHolds_.contains(peerID)) return;
    openRelaySeat(peerID);
}

void ControllerCore::relaySeatDisconnected(const std::string& peerID) {
    // The phone has left but its seat remains. It must be recorded before dropLink, which shows
    // Reconnecting only for a known seat and would otherwise place a refused hold.
    relaySeats_.insert(peerID);
    const PhoneID phone = relaySeatsPhone(peerID);
    if (links_.contains(phone)) {
        dropLink(phone, PeerSessionClose::local(OperatorSentences::deviceLeftRelaySentence), true, false);
        return;
    }
    // An existing row or hold already says what the operator should see, so neither the status nor
    // a running deadline is touched.
    if (rows_.contains(phone) || relayHolds_.contains(peerID)) return;
    // How a resumed room shows the seats whose phones are away.
    rowOrNew(phone, PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}});
    noteRowsChanged();
    relayRecoveryDeadlines_[phone] = clock_->now().advanced(relayRecoveryWindow);
}

void ControllerCore::relayFrame(const std::string& peerID, const std::string& text) {
    noteRelayActivity();
    const PhoneID phone = relaySeatsPhone(peerID);
    // A frame from a known seat without a hold opens the link on demand, so the first text is not
    // lost when it comes before a link exists.
    if (!links_.contains(phone) && relaySeats_.contains(peerID) && !relayHolds_.contains(peerID)) {
        openRelaySeat(peerID);
    }
    // Looked up after the possible opening, which leaves no link when there is no claim. The frame
    // is then dropped.
    const auto link = links_.find(phone);
    if (link == links_.end()) return;
    // The cast yields a shared pointer of its own, so the channel outlives receiveText even if
    // handling the text drops the link.
    if (const auto seat = std::dynamic_pointer_cast<RelaySeatChannel>(link->second.channel)) seat->receiveText(text);
}

// Removes what is kept about a relay phone, its row included. The drop is quiet because a loud one
// would place a new refused hold and a failure status on a phone that is being forgotten.
void ControllerCore::forgetRelayPhone(const PhoneID& phone, const char* reason) {
    if (lastError_.value() == std::optional<std::string>(OperatorSentences::relayNotInRoomSentence))
        assignLastError(std::nullopt);
    relaySeats_.erase(phone.value);
    relayDevices_.erase(phone.value);
    relayHolds_.erase(phone.value);
    dropLink(phone, PeerSessionClose::local(reason), false, true);
    // dropLink removes only the rundown of the current link, and nothing when there is no link.
    // This sweep also takes those cached for the phone under other claims.
    std::erase_if(rundowns_, [&](const auto& entry) { return entry.first.phone == phone; });
    std::erase_if(rundownOrder_, [&](const RundownKey& key) { return key.phone == phone; });
    if (rows_.erase(phone) != 0) noteRowsChanged();
    relayRecoveryDeadlines_.erase(phone);
}

// Release has two roads. A seat the room still lists must be given up through the relay, and its
// row stays with the releasing sentence. A phone with a row but no such seat is simply forgotten
// here.
void ControllerCore::releaseRelayPhone(const PhoneID& phone) {
    if (phone.route != PhoneID::Route::relay) return;
    if (isReleasePending(phone)) return;
    const std::shared_ptr<RelayRoomClient> client = relay_;
    if (client && client->seats().contains(phone.value)) {
        // The request goes first, so a failure leaves the link, holds and row as they were.
        if (!client->releaseSeat(phone.value)) {
            assignLastError(std::string(OperatorSentences::relayDownSentence));
            publish();
            return;
        }
        // Quiet, because the row's status is set just below and a refused hold must not be placed.
        dropLink(phone, PeerSessionClose::local(OperatorSentences::releasedSentence), false, true);
        relayHolds_.erase(phone.value);
        relayRecoveryDeadlines_.erase(phone);
        if (PhoneSnapshot* row = mutableRow(phone)) {
            row->status = PhoneLinkStatus{PhoneLinkStatus::Failed{OperatorSentences::releasingSentence}};
        }
        noteRelayActivity();
        publish();
        return;
    }
    if (rows_.contains(phone)) forgetRelayPhone(phone, OperatorSentences::releasedSentence);
    publish();
}

bool ControllerCore::isReleasePending(const PhoneID& phone) const {
    return phone.route == PhoneID::Route::relay && relay_ && relay_->releasingPeerIds().contains(phone.value);
}

// Release is offered only for a phone that has a row, is not already being released and is not up.
// NotResponding counts as up, while Reconnecting or Failed allows release unless the relay is
// paused.
bool ControllerCore::canReleaseRelayPhone(const PhoneID& phone) const {
    if (phone.route != PhoneID::Route::relay || isReleasePending(phone)) return false;
    const auto row = rows_.find(phone);
    if (row == rows_.end()) return false;
    if (relayPaused()) return false;
    const auto& status = row->second.status.value;
    return !std::holds_alternative<PhoneLinkStatus::Connected>(status) &&
           !std::holds_alternative<PhoneLinkStatus::NotResponding>(status);
}

// Links are kept and dropped loudly, so a phone with a known seat and no operator hold goes to
// Reconnecting with a fresh recovery deadline, and its rundown stays cached.
void ControllerCore::relayConnectionDropped() {
    dropRelayLinks(OperatorSentences::relayDroppedSentence, true, false);
}

void ControllerCore::dropRelayLinks(const char* reason, bool keep, bool quietly) {
    // Teardown changes the link table, so the phones are listed first.
    std::vector<PhoneID> relayLinks;
    // The IDs are copied, not referenced: dropLink goes on reading its phone argument after
    // erasing the table entry that owns the key.
    for (const auto& [phone, link] : links_) {
        if (phone.route == PhoneID::Route::relay) relayLinks.push_back(phone);
    }
    for (const PhoneID& phone : relayLinks) dropLink(phone, PeerSessionClose::local(reason), keep, quietly);
}

}  // namespace vesk
