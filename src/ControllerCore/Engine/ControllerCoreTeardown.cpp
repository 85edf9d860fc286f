// The one road by which a phone's link ends, what the phone's row shows
// afterwards, failed nearby dials, and the nearby recovery window.

#include "ControllerCore/Engine/ControllerCore.hpp"

#include "ControllerCore/Engine/NearbyAuthorizationControllerMessage.hpp"
#include "ControllerCore/Engine/OperatorSentences.hpp"
#include "Foundation/Overloaded.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace vesk {

namespace {

template <typename Status>
bool teardownStatusIs(const PhoneSnapshot& row) {
    return std::holds_alternative<Status>(row.status.value);
}

}  // namespace

std::optional<PhoneSnapshot> ControllerCore::phoneSnapshot(const PhoneID& phone) const {
    const auto it = rows_.find(phone);
    if (it == rows_.end()) return std::nullopt;
    return it->second;
}

// Falls back to the ID's description, so messages can name a phone that has no row yet.
std::string ControllerCore::phoneLabel(const PhoneID& phone) const {
    const auto it = rows_.find(phone);
    return it == rows_.end() ? phone.description() : it->second.rosterName(phones_.value());
}

// Returns one label per phone in the order given. The known rows are named together in one call,
// and next walks through those names. For phones A, B and C where B has no row, the names are
// those of A and C, and the labels become named[0], B's description, named[1].
std::vector<std::string> ControllerCore::phoneLabels(const std::vector<PhoneID>& phones) const {
    std::vector<const PhoneSnapshot*> rows;
    for (const PhoneID& phone : phones) {
        if (const auto it = rows_.find(phone); it != rows_.end()) rows.push_back(&it->second);
    }
    const std::vector<std::string> named = PhoneSnapshot::rosterNamesAmong(rows, phones_.value());
    std::vector<std::string> labels;
    labels.reserve(phones.size());
    std::size_t next = 0;
    for (const PhoneID& phone : phones) {
        labels.push_back(rows_.contains(phone) ? named[next++] : phone.description());
    }
    return labels;
}

// Ends a link in a fixed order: out of the table, channel silenced, ledger told, row cleared, then
// status and holds. With keep the phone is expected back and its rundown stays cached. With
// quietly the work stops after the row is cleared, and the caller decides what the row shows. The
// phone argument must not refer to a key inside links_, as it is used after the erase.
void ControllerCore::dropLink(const PhoneID& phone, const PeerSessionClose& reason, bool keep, bool quietly) {
    // Waiting seeks go even when the phone has no link, so this stands before the early return.
    mapsSeeks_.dropPhone(phone);
    const auto it = links_.find(phone);
    if (it == links_.end()) return;
    // Out of the table before anything else reads it, so that whatever the
    // channel still had queued finds no link.
    Link link = std::move(it->second);
    links_.erase(it);
    if (!keep) {
        rundowns_.erase(link.rundownKey);
        std::erase(rundownOrder_, link.rundownKey);
    }
    // The handler is cleared before the cancel, so that cancelling cannot report back into the
    // engine.
    link.channel->setOnEvent(nullptr);
    link.channel->cancel();
    const ControllerInstant now = clock_->now();
    ledger_.markLinkDropped(phone);
    noteLedgerChanged();
    if (videoEnded_) videoEnded_(phone);
    // The earlier status is kept because the nearby recovery below asks whether the phone was up
    // when it was lost.
    std::optional<PhoneLinkStatus> statusBefore;
    if (PhoneSnapshot* row = mutableRow(phone)) {
        statusBefore = row->status;
        row->state.reset();
        row->extState.reset();
        row->rundown.reset();
        row->supportsPreview = false;
    }
    if (quietly) return;

    const std::string text = reason.operatorMessage(identity_.platform);
    const std::string label = phoneLabel(phone);
    // A kept link that merely broke leaves no diagnostic, since recovery follows. A final close or
    // a protocol violation is written down.
    if (!keep || std::holds_alternative<PeerSessionClose::ProtocolViolation>(reason.value)) {
        recordDiagnostic("link:" + phone.description(), label + ": " + text, now);
    }
    const auto setStatus = [&](PhoneLinkStatus status) {
        if (PhoneSnapshot* row = mutableRow(phone)) row->status = std::move(status);
    };

    if (phone.route == PhoneID::Route::relay) {
        const auto hold = relayHolds_.find(phone.value);
        // The operator's own disconnect outranks the other outcomes, so the row does not promise a
        // reconnection.
        if (hold != relayHolds_.end() && hold->second == RelayHold::operatorDisconnected) {
            setStatus(PhoneLinkStatus{PhoneLinkStatus::Disconnected{}});
        } else if (keep && relaySeats_.contains(phone.value)) {
            // The deadline restarts with this drop. No hold is placed, so the seat's next frame or
            // availability report can open a new link.
            setStatus(PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}});
            relayRecoveryDeadlines_[phone] = now.advanced(relayRecoveryWindow);
            return;
        } else {
            // The refused hold stops later frames from reopening the link, until
            // relaySeatAvailable lifts it. This branch also takes a kept link whose seat is
            // unknown, and then no error is assigned below.
            relayHolds_[phone.value] = RelayHold::refused;
            relayRecoveryDeadlines_.erase(phone);
            setStatus(PhoneLinkStatus{PhoneLinkStatus::Failed{text}});
        }
        if (!keep) assignLastError(label + ": " + text, phone);
        return;
    }

    const std::string& deviceID = phone.value;
    // The planner hears of the failure first, because the hold read next decides what the row
    // shows.
    planner_.recordFailure(deviceID, keep, text, now);
    const std::optional<LANReconnectPlanner::Hold> hold = planner_.hold(deviceID);
    if (hold && std::holds_alternative<LANReconnectPlanner::OperatorDisconnected>(*hold)) {
        lanRecoveryStarted_.erase(deviceID);
        setStatus(PhoneLinkStatus{PhoneLinkStatus::Disconnected{}});
        if (!keep) assignLastError(label + ": " + text, phone);
        return;
    }
    if (!keep) {
        lanRecoveryStarted_.erase(deviceID);
        setStatus(PhoneLinkStatus{PhoneLinkStatus::Failed{text}});
        assignLastError(label + ": " + text, phone);
        return;
    }
    // A phone that went silent is counted from when it was last heard, but
    // never from before a pause of the whole application.
    const auto row = rows_.find(phone);
    const bool wasUp = statusBefore && (std::holds_alternative<PhoneLinkStatus::Connected>(statusBefore->value) ||
                                        std::holds_alternative<PhoneLinkStatus::NotResponding>(statusBefore->value));
    if (std::holds_alternative<PeerSessionClose::Dead>(reason.value) && !lanRecoveryStarted_.contains(deviceID) &&
        wasUp && row != rows_.end() && row->second.lastSeen) {
        const ControllerInstant lastSeen = *row->second.lastSeen;
        // The later of the two times is the start. Last heard at 10 s and dropped at 14 s,
        // recovery counts from 10 s, so 4 s of the window are already spent. Had the application
        // resumed at 12 s, it would count from 12 s. continueLANRecovery keeps a start that is
        // already set.
        lanRecoveryStarted_[deviceID] = std::max(lastSeen, resumedAfterGapAt_.value_or(lastSeen));
    }
    continueLANRecovery(deviceID, now);
}

// Stops automatic dialing after a failure that another attempt would not cure. A hold already in
// place is left alone, so an operator's disconnect is not turned into Failed. The recovery start
// is erased, so a later recovery gets a full window.
void ControllerCore::holdAfterFailedDial(const std::string& deviceID, const std::string& text) {
    LANReconnectPlanner::Entry entry = planner_.entry(deviceID).value_or(LANReconnectPlanner::Entry{});
    entry.dialing = false;
    entry.linkUp = false;
    entry.nextDialAt.reset();
    if (!entry.hold) entry.hold = LANReconnectPlanner::Failed{text};
    planner_.store(deviceID, entry);
    lanRecoveryStarted_.erase(deviceID);
}

void ControllerCore::handleAuthorizationFailure(const std::string& deviceID, std::uint64_t generation,
                                                const LANDialFailure& failure) {
    const auto dial = dials_.find(deviceID);
    // A result from an older dial is ignored. If generation 3 reports after generation 4 has
    // begun, the newer dial stays in the table untouched.
    if (dial == dials_.end() || dial->second.generation != generation) return;
    dials_.erase(dial);
    const ControllerInstant now = clock_->now();
    const PhoneID phone{PhoneID::Route::lan, deviceID};
    const auto setStatus = [&](PhoneLinkStatus status) {
        if (PhoneSnapshot* row = mutableRow(phone)) row->status = std::move(status);
    };
    // A retry counts as a failure that may recover: the planner is told, and the row shows
    // Reconnecting until the window runs out.
    const auto retry = [&](const std::string& text) {
        planner_.recordFailure(deviceID, true, text, now);
        continueLANRecovery(deviceID, now);
    };

    std::visit(Overloaded{
                   [&](const LANDialFailure::Transport& transport) { retry(transport.text); },
                   [&](const LANDialFailure::Unavailable& unavailable) {
                       holdAfterFailedDial(deviceID, unavailable.text);
                       setStatus(PhoneLinkStatus{PhoneLinkStatus::Failed{unavailable.text}});
                   },
                   [&](const LANDialFailure::Authorization& authorization) {
                       const NearbyOperatorAuthorizationFailure& f = authorization.failure;
                       // A dial's only key comparison is with the pin: the phone
                       // proved another key than the one it is known by.
                       const bool pinRefused =
                           f.get<NearbyOperatorAuthorizationFailure::TargetKeyMismatch>() != nullptr;
                       const std::string text = pinRefused ? std::string(OperatorSentences::pinnedKeyMismatchSentence)
                                                           : controllerMessage(f);
                       recordDiagnostic("authorization:" + deviceID, phoneLabel(phone) + ": " + text, now);
                       // These failures concern the connection or its timing, not the phone's
                       // answer, so dialing may go on.
                       if (f.get<NearbyOperatorAuthorizationFailure::TransportFailed>() ||
                           f.get<NearbyOperatorAuthorizationFailure::ProofDeadlineExceeded>() ||
                           f.get<NearbyOperatorAuthorizationFailure::TransportClosed>()) {
                           retry(text);
                           return;
                       }
                       if (f.get<NearbyOperatorAuthorizationFailure::Cancelled>()) {
                           // The operator's hold must be placed before holdAfterFailedDial, which
                           // would otherwise put Failed in the empty place.
                           planner_.placeHold(deviceID, LANReconnectPlanner::OperatorDisconnected{});
                           holdAfterFailedDial(deviceID, text);
                           setStatus(PhoneLinkStatus{PhoneLinkStatus::Disconnected{}});
                           return;
                       }
                       holdAfterFailedDial(deviceID, text);
                       setStatus(PhoneLinkStatus{PhoneLinkStatus::Failed{text}});
                       if (pinRefused) {
                           // The operator must see which phone to remove from the list.
                           pinRefusedDevices_.insert(deviceID);
                           assignLastError(phoneLabel(phone) + ": " + text, phone);
                       } else {
                           assignLastError(text);
                       }
                   },
               },
               failure.value);
}

// Shows a lost nearby phone as Reconnecting inside the window and with its offline status after
// it. A row already Offline is left so, and further failed dials do not bring it back to
// Reconnecting.
void ControllerCore::continueLANRecovery(const std::string& deviceID, ControllerInstant now) {
    const PhoneID phone{PhoneID::Route::lan, deviceID};
    const auto row = rows_.find(phone);
    if (row == rows_.end() || teardownStatusIs<PhoneLinkStatus::Offline>(row->second)) return;
    // try_emplace keeps the first start, so repeated failures do not stretch the window. With a
    // start at 100 s, a failure at 103 s measures 3 s, not zero.
    const ControllerInstant start = lanRecoveryStarted_.try_emplace(deviceID, now).first->second;
    PhoneLinkStatus status = now.difference(start) < nearbyRecoveryWindow
                                 ? PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}}
                                 : offlineStatus(phone, now);
    if (row->second.status != status) mutableRow(phone)->status = std::move(status);
}

// Ends recovery by time alone, for phones where no new failure comes to trigger
// continueLANRecovery. An entry is erased here only when its row is gone.
void ControllerCore::expireLANRecovery(ControllerInstant now) {
    for (auto it = lanRecoveryStarted_.begin(); it != lanRecoveryStarted_.end();) {
        const PhoneID phone{PhoneID::Route::lan, it->first};
        const auto row = rows_.find(phone);
        if (row == rows_.end()) {
            it = lanRecoveryStarted_.erase(it);
            continue;
        }
        // A linked phone follows its link's statuses; the entry stays until the
        // link is operable.
        if (!links_.contains(phone) &&
            (teardownStatusIs<PhoneLinkStatus::Reconnecting>(row->second) ||
             teardownStatusIs<PhoneLinkStatus::Connecting>(row->second)) &&
            now.difference(it->second) >= nearbyRecoveryWindow) {
            mutableRow(phone)->status = offlineStatus(phone, now);
        }
        ++it;
    }
}

}  // namespace vesk
