// The operator's requests on links: reconnect or disconnect one phone, rescan
// for nearby phones, and start the discovery that waited for the operator.

#include "ControllerCore/Engine/ControllerCore.hpp"

#include "ControllerCore/Engine/OperatorSentences.hpp"
#include "ControllerCore/Relay/RelayRoomClient.hpp"

namespace vesk {

// The two routes recover differently. A relay phone has its hold lifted and its seat opened at
// once if the room shows it connected. A LAN phone is released in the planner, loses its present
// link if it has one, and is left to serviceDials to connect again.
void ControllerCore::reconnectPhone(const PhoneID& phone) {
    if (phone.route == PhoneID::Route::relay) {
        // While a release is pending the hold must stay, so the request ends here with only a
        // publish.
        if (isReleasePending(phone)) {
            publish();
            return;
        }
        relayHolds_.erase(phone.value);
        if (relay_) {
            const auto seat = relay_->seats().find(phone.value);
            if (seat != relay_->seats().end() && seat->second.connected) {
                openRelaySeat(phone.value);
                publish();
                return;
            }
        }
        // With the hold gone, the phone's next arrival in the room reopens its seat.
        assignLastError(std::string(OperatorSentences::relayNotInRoomSentence));
        // Only a row shown as Disconnected turns to Reconnecting; a row with another status keeps
        // it, and a phone without a row is left alone.
        const auto row = rows_.find(phone);
        if (row != rows_.end() && std::holds_alternative<PhoneLinkStatus::Disconnected>(row->second.status.value)) {
            mutableRow(phone)->status = PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}};
        }
        publish();
        return;
    }

    const std::string& deviceID = phone.value;
    // A forgotten phone is brought back first, by replaying the last snapshot, so that the
    // lanPhones_ check below can find it. The snapshot is copied, which keeps the argument
    // independent of lastLANSnapshot_ during the call.
    if (!unforgetLANDevices({deviceID}).empty() && lastLANSnapshot_) {
        const LANDiscoverySnapshot snapshot = *lastLANSnapshot_;
        applyDiscoverySnapshot(snapshot);
    }
    if (!lanPhones_.contains(deviceID)) return;

    const ControllerInstant now = clock_->now();
    planner_.releaseHold(deviceID, now);
    const auto row = rows_.find(phone);
    if (row != rows_.end() && row->second.status.isOffline()) {
        lanRecoveryStarted_[deviceID] = now;
        mutableRow(phone)->status = PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}};
    }
    // A phone that is still linked is cut off and counted as a failure, then released again, all
    // before serviceDials runs with the same instant.
    if (links_.contains(phone)) {
        dropLink(phone, PeerSessionClose::local(OperatorSentences::reconnectingSentence), true, true);
        planner_.recordFailure(deviceID, true, OperatorSentences::reconnectingSentence, now);
        planner_.releaseHold(deviceID, now);
        if (PhoneSnapshot* linked = mutableRow(phone)) linked->status = PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}};
    }
    serviceDials(now);
    publish();
}

void ControllerCore::disconnectPhone(const PhoneID& phone) {
    if (phone.route == PhoneID::Route::relay) {
        // Nothing goes to the relay: the phone keeps its seat, and only the
        // operator's reconnect lifts the hold.
        relayHolds_[phone.value] = RelayHold::operatorDisconnected;
        relayRecoveryDeadlines_.erase(phone);
        dropLink(phone, PeerSessionClose::local(OperatorSentences::operatorDisconnectedSentence), true, false);
        if (PhoneSnapshot* row = mutableRow(phone)) row->status = PhoneLinkStatus{PhoneLinkStatus::Disconnected{}};
        publish();
        return;
    }

    const std::string& deviceID = phone.value;
    // The hold goes in before the dial is cancelled and the link dropped, so the planner already
    // has it when those steps run.
    planner_.placeHold(deviceID, LANReconnectPlanner::OperatorDisconnected{});
    const auto dial = dials_.find(deviceID);
    if (dial != dials_.end()) {
        // The dial is copied and erased before cancel(), so code run from the cancel no longer
        // finds it in dials_.
        const Dial cancelled = dial->second;
        dials_.erase(dial);
        if (cancelled.attempt) cancelled.attempt->cancel();
        // The entry is a copy, so the cleared flags and dial time count only once stored back.
        if (std::optional<LANReconnectPlanner::Entry> entry = planner_.entry(deviceID)) {
            entry->dialing = false;
            entry->linkUp = false;
            entry->nextDialAt.reset();
            planner_.store(deviceID, *entry);
        }
    }
    dropLink(phone, PeerSessionClose::local(OperatorSentences::operatorDisconnectedSentence), true, false);
    lanRecoveryStarted_.erase(deviceID);
    if (PhoneSnapshot* row = mutableRow(phone)) row->status = PhoneLinkStatus{PhoneLinkStatus::Disconnected{}};
    publish();
}

void ControllerCore::rescanNearby() {
    std::set<std::string> forgotten;
    for (const auto& [deviceID, advertisements] : forgottenLAN_) forgotten.insert(deviceID);
    if (!unforgetLANDevices(forgotten).empty() && lastLANSnapshot_) {
        const LANDiscoverySnapshot snapshot = *lastLANSnapshot_;
        applyDiscoverySnapshot(snapshot);
    }

    const ControllerInstant now = clock_->now();
    for (const auto& [deviceID, entry] : lanPhones_) {
        // Phones that have a LAN link are passed over; the others get the same release as in
        // reconnectPhone.
        if (!links_.contains(PhoneID{PhoneID::Route::lan, deviceID})) planner_.releaseHold(deviceID, now);
    }
    if (!discoveryDeferred_ && discovery_) discovery_->restart();
    publish();
}

void ControllerCore::startDeferredDiscovery() {
    // Clearing the flag before the start makes a second call do nothing, and lets later rescans
    // restart discovery.
    if (!discoveryDeferred_) return;
    discoveryDeferred_ = false;
    if (discovery_) discovery_->start();
    publish();
}

}  // namespace vesk
