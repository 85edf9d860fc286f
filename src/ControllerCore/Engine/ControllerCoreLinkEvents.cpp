// How a phone's frames move the engine: link events, the session's effects,
// and the device identities a link proves.

#include "ControllerCore/Engine/ControllerCore.hpp"

#include "ControllerCore/Engine/OperatorSentences.hpp"
#include "Foundation/Overloaded.hpp"
#include "RemoteWireProtocol/WireRawValue.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <utility>

namespace vesk {

namespace {

// The detail of the protocol violation an undecodable frame closes the link
// with: the error's case, then what it carries. It reaches the operator's
// sentence and the diagnostics, so it holds no frame content beyond the
// schema's own path and problem.
std::string linkEventsErrorText(const WireError& error) {
    // std::visit compiles only when every kind of error has its text here. A frame of 70000 bytes
    // gives "frameTooLarge(70000)", an empty one just "emptyFrame".
    return std::visit(
        Overloaded{
            [](const WireError::FrameTooLarge& e) { return "frameTooLarge(" + std::to_string(e.byteCount) + ")"; },
            [](const WireError::Schema& e) { return "schema(" + e.violation.text() + ")"; },
            [](const WireError::WrongSender& e) {
                return "wrongSender(" + std::string(rawValue(e.frameType)) + ", " + std::string(rawValue(e.role)) + ")";
            },
            [](const WireError::RundownTooLong& e) { return "rundownTooLong(" + std::to_string(e.beatCount) + ")"; },
            [](const WireError::EmptyFrame&) { return std::string("emptyFrame"); },
            [](const WireError::NonCanonical&) { return std::string("nonCanonical"); },
            [](const WireError::NotObject&) { return std::string("notObject"); },
            [](const WireError::DuplicateBeatID&) { return std::string("duplicateBeatID"); },
            [](const WireError::UnsentGesture&) { return std::string("unsentGesture"); },
        },
        error.value);
}

// Both fields are optionals compared as such, so losing a value counts as a change like gaining
// one. Revision 4, step 2 followed by revision 4, step 3 is a change; the same pair again is not.
// A first state counts only if it carries a position at all.
bool linkEventsPositionChanged(const std::optional<WireState>& before, const WireState& after) {
    if (!before) return after.timelineRevision.has_value() || after.step.has_value();
    return before->timelineRevision != after.timelineRevision || before->step != after.step;
}

}  // namespace

// Ties an event to the link it came from. handleLinkEvent goes by the phone alone, so without the
// channel check here an old channel closing would drop the link that took its place.
void ControllerCore::receiveLinkEvent(const LinkEvent& event, const PhoneID& phone,
                                      const std::shared_ptr<LinkChannel>& channel) {
    const auto it = links_.find(phone);
    // A replaced or released channel may still deliver what it had queued.
    if (it == links_.end() || it->second.channel != channel) return;
    // The phone may live in the very handler that a teardown is about to
    // clear, so it is copied before anything can end the link.
    const PhoneID current = phone;
    handleLinkEvent(event, current);
}

// Link events publish once a turn: the receipts and states of a GO to many
// phones mostly arrive in one turn of the event loop.
void ControllerCore::handleLinkEvent(const LinkEvent& event, const PhoneID& phone) {
    const ControllerInstant now = clock_->now();
    std::visit(Overloaded{
                   [&](const LinkEvent::Frame& frame) {
                       const auto it = links_.find(phone);
                       if (it == links_.end()) return;
                       // The session is stepped in place, which stores it back.
                       const PeerSession::Effects effects = it->second.session.receive(frame.frame, now);
                       // Every frame counts as contact, also one the session ignores. A
                       // connected phone's contact time is read from its live row, so a
                       // frame that did nothing else (most often the answer to a ping)
                       // publishes nothing.
                       const auto row = rows_.find(phone);
                       if (effects.empty() && row != rows_.end() &&
                           std::holds_alternative<PhoneLinkStatus::Connected>(row->second.status.value)) {
                           // Written straight to the row, with neither mutableRow nor publishSoon,
                           // so a quiet link costs no publishing. A phone in another status takes
                           // the long way even without effects.
                           row->second.lastSeen = now;
                           return;
                       }
                       // Set before the effects run, because one of them may end the link, and
                       // offlineStatus dates a phone's last contact from lastSeen.
                       if (PhoneSnapshot* changed = mutableRow(phone)) changed->lastSeen = now;
                       applySessionEffects(effects, phone, now);
                       publishSoon();
                   },
                   [&](const LinkEvent::Undecodable& undecodable) {
                       // The true stands where the Close effect passes isRecoverable(), so a link
                       // lost to a bad frame counts as recoverable, as does one whose channel
                       // closes.
                       dropLink(phone, PeerSessionClose::protocolViolation(linkEventsErrorText(undecodable.error)),
                                true, false);
                       publishSoon();
                   },
                   [&](const LinkEvent::Closed& closed) {
                       dropLink(
                           phone,
                           PeerSessionClose::local(closed.reason.value_or(OperatorSentences::channelClosedSentence)),
                           true, false);
                       publishSoon();
                   },
               },
               event.value);
}

// Applies the effects in the order the session gave them and stops at the first that ends the
// link. From a state, a close and a receipt, the receipt is not applied.
void ControllerCore::applySessionEffects(const PeerSession::Effects& effects, const PhoneID& phone,
                                         ControllerInstant now) {
    for (const PeerSession::Effect& effect : effects) {
        // Looked up again for every effect: the one before may have ended the link.
        const auto linkIt = links_.find(phone);
        if (linkIt == links_.end()) return;
        if (!applySessionEffect(effect, phone, linkIt->second, now)) return;
    }
}

// Returns false after a Close, when link may refer to an entry that is gone; nothing here uses
// link after dropLink, and the caller must not either.
bool ControllerCore::applySessionEffect(const PeerSession::Effect& effect, const PhoneID& phone, Link& link,
                                        ControllerInstant now) {
    std::visit(
        Overloaded{
            [&](const PeerSession::Effect::Send& send) { link.channel->send(send.frame); },
            [&](const PeerSession::Effect::HelloAccepted& accepted) { acceptHello(accepted.hello, phone); },
            [&](const PeerSession::Effect::ExtensionState& extension) { applyExtensionState(extension.state, phone); },
            [&](const PeerSession::Effect::StateChanged& changed) { applyPhoneState(changed.state, phone, link, now); },
            [&](const PeerSession::Effect::RundownChanged& changed) {
                updateRundownOrder(link.rundownKey, changed.rundown);
                if (PhoneSnapshot* row = mutableRow(phone)) row->rundown = link.session.currentRundown();
            },
            [&](const PeerSession::Effect::Receipt& receipt) { applyReceipt(receipt.receipt, phone, now); },
            [&](const PeerSession::Effect::LivenessChanged& changed) { applyLiveness(changed.liveness, phone); },
            [&](const PeerSession::Effect::Close& close) {
                dropLink(phone, close.reason, close.reason.isRecoverable(), false);
            },
            [&](const PeerSession::Effect::BecameOperable&) { becameOperable(phone, now); },
            [&](const PeerSession::Effect::RequestResync&) { requestResync(phone, now); },
        },
        effect.value);
    return !std::holds_alternative<PeerSession::Effect::Close>(effect.value);
}

// A hello only brings the phone to Syncing; becameOperable makes it Connected. Remote mode is
// reset because the last link's value says nothing about this one, and stays false until a state
// reports it.
void ControllerCore::acceptHello(const WireHello& hello, const PhoneID& phone) {
    if (phone.route == PhoneID::Route::relay) applyRelayDeviceProof(phone.value, hello);
    if (PhoneSnapshot* row = mutableRow(phone)) {
        row->hello = hello;
        row->status = PhoneLinkStatus{PhoneLinkStatus::Syncing{}};
        row->isInRemoteMode = false;
    }
}

void ControllerCore::applyExtensionState(const WireExtensionState& state, const PhoneID& phone) {
    if (PhoneSnapshot* row = mutableRow(phone)) {
        if (!row->extState) row->extState.emplace();
        (*row->extState)[state.table] = state;
    }
    if (const auto& hook = composition_.controllerExtension()) hook->receiveExtensionState(state, phone);
}

void ControllerCore::applyPhoneState(const WireState& state, const PhoneID& phone, Link& link, ControllerInstant now) {
    const auto rowIt = rows_.find(phone);
    const std::optional<WireState> noState;
    const std::optional<WireState>& before = rowIt == rows_.end() ? noState : rowIt->second.state;
    // before refers into the row, so the comparison has to come before the row takes the new
    // state; afterwards it would compare the state with itself. noState gives the reference
    // something to bind to when there is no row.
    if (linkEventsPositionChanged(before, state)) mapsSeeks_.positionChanged(phone);
    link.lastStateAt = now;
    if (PhoneSnapshot* row = mutableRow(phone)) {
        row->state = state;
        row->rundown = link.session.currentRundown();
    }
    rememberStateName(state, phone);
    if (PhoneSnapshot* row = mutableRow(phone)) row->isInRemoteMode = state.inRemoteMode.value_or(false);
}

// The ledger judges the answer and this acts on the outcome. Settled and late answers can both
// carry a stale target, so both may lead to a resync. A duplicate changes nothing here.
void ControllerCore::applyReceipt(const WireReceipt& receipt, const PhoneID& phone, ControllerInstant now) {
    const ReceiptResult result = ledger_.applyReceipt(receipt, phone, now);
    std::visit(
        Overloaded{
            [&](const ReceiptResult::Settled& settled) {
                noteLedgerChanged();
                recoverStaleTarget(*settled.record, phone, now);
            },
            [&](const ReceiptResult::LateAnswer& late) {
                noteLedgerChanged();
                recoverStaleTarget(*late.record, phone, now);
            },
            [&](const ReceiptResult::InvalidAnswer&) {
                noteLedgerChanged();
                // Filed under the phone, so becameOperable clears it when this phone comes back,
                // not when another does.
                assignLastError(phoneLabel(phone) + " gave an invalid answer to a command.", phone);
            },
            [&](const ReceiptResult::Duplicate&) {},
            [&](const ReceiptResult::UnknownCommand&) {
                recordDiagnostic("receipt:" + phone.description(),
                                 phoneLabel(phone) + " answered an unknown command (" + receipt.commandID + ").", now);
            },
            [&](const ReceiptResult::WrongPhone&) {
                recordDiagnostic("foreign:" + phone.description(),
                                 phoneLabel(phone) + " answered a command sent to another device; ignored.", now);
            },
        },
        result.value);
}

// Moves a phone only between Connected and NotResponding. One that is still Syncing stays so
// whatever the heartbeat says, since its first step to Connected belongs to becameOperable.
void ControllerCore::applyLiveness(WireHeartbeat::Liveness liveness, const PhoneID& phone) {
    const auto row = rows_.find(phone);
    if (row == rows_.end()) return;
    const auto& status = row->second.status.value;
    if (!std::holds_alternative<PhoneLinkStatus::Connected>(status) &&
        !std::holds_alternative<PhoneLinkStatus::NotResponding>(status)) {
        return;
    }
    mutableRow(phone)->status = liveness == WireHeartbeat::Liveness::suspect
                                    ? PhoneLinkStatus{PhoneLinkStatus::NotResponding{}}
                                    : PhoneLinkStatus{PhoneLinkStatus::Connected{}};
}

void ControllerCore::becameOperable(const PhoneID& phone, ControllerInstant now) {
    if (PhoneSnapshot* row = mutableRow(phone)) row->status = PhoneLinkStatus{PhoneLinkStatus::Connected{}};
    // An error filed under another phone stays; one without a phone or about this one is settled
    // by the phone working again.
    if (!lastErrorPhone_ || *lastErrorPhone_ == phone) assignLastError(std::nullopt);
    relayRecoveryDeadlines_.erase(phone);
    if (phone.route == PhoneID::Route::lan) {
        planner_.recordLinkUp(phone.value);
        lanRecoveryStarted_.erase(phone.value);
    }
    const auto it = links_.find(phone);
    if (it != links_.end()) resendOnLink(phone, it->second, true, now);
    syncControlled(phone, now);
    if (phone.route == PhoneID::Route::lan && videoRouteReady_) videoRouteReady_(phone);
}

// "  Stage " is stored as "Stage"; a blank name leaves the one known before, and an unchanged name
// returns early so that the row is not fetched for changing.
void ControllerCore::rememberStateName(const WireState& state, const PhoneID& phone) {
    std::string name(WireText::trimmedOfASCIIWhiteSpace(state.deviceName));
    if (name.empty()) return;
    const auto row = rows_.find(phone);
    if (row == rows_.end() || row->second.lastStateName == name) return;
    mutableRow(phone)->lastStateName = std::move(name);
}

// Asks for the phone's state again when the phone itself refused a command for a stale target; any
// other outcome ends at the first checks. With the command last sent at 10, a state received at 12
// makes a resync needless, one at 9 does not.
void ControllerCore::recoverStaleTarget(const CommandRecord& record, const PhoneID& phone, ControllerInstant now) {
    const auto* rejected = std::get_if<CommandReceiptState::Rejected>(&record.state.value);
    if (!rejected) return;
    const auto* code = std::get_if<CommandRejection::Phone>(&rejected->rejection.code);
    if (!code || code->code != WireRejection::Code::staleTarget) return;
    const auto it = links_.find(phone);
    if (it == links_.end() || !it->second.session.isLive()) return;
    // A state that came after the command was last sent already set things right.
    if (it->second.lastStateAt && *it->second.lastStateAt > record.lastSentAt) return;
    // A resync still pending will bring the state, so several commands refused together need not
    // each ask for one.
    for (const CommandRecordRef& other : ledger_.allRecordsForPhone(phone)) {
        if (other->kind == WireCommandKind::resync && other->state.isPending()) return;
    }
    requestResync(phone, now);
}

void ControllerCore::applyRelayDeviceProof(const std::string& peerID, const WireHello& hello) {
    const std::optional<RelayClaim> claim = relayClaim();
    if (!claim) {
        relayDevices_.erase(peerID);
        return;
    }
    applyRelayDeviceProof(*claim, peerID, hello);
}

// A peer stays in relayDevices_ only while its latest hello proves a device: each failed check
// removes an earlier entry instead of leaving it. The proof is verified with the claim's code and
// both peer IDs.
void ControllerCore::applyRelayDeviceProof(const RelayClaim& claim, const std::string& peerID, const WireHello& hello) {
    const std::optional<RelayDeviceProof> proof = RelayDeviceProof::fromFields(hello.features);
    if (!proof || !proof->verify(claim.code, claim.peerId, peerID)) {
        relayDevices_.erase(peerID);
        return;
    }
    // The pinned key counts, not only one proved during this run: a relay phone
    // cannot pass for a nearby device it has never been.
    const std::optional<Bytes> known = lanTargetKey(proof->deviceID);
    // With no key known yet the proof is accepted as it stands; reconcileDeviceIdentity tests it
    // again once it is given the device's key.
    if (known && !proof->matchesPublicKey(*known)) {
        relayDevices_.erase(peerID);
        recordDiagnostic("relay-device:" + peerID, OperatorSentences::relayDeviceKeySentence, clock_->now());
        return;
    }
    relayDevices_.insert_or_assign(peerID, *proof);
}

void ControllerCore::reconcileDeviceIdentity(const std::string& deviceID, const Bytes& key) {
    // lanTargetKeys_ follows the latest key, while the pin keeps the first; lanTargetKey prefers
    // the pin, so the two may differ without changing what is expected.
    lanTargetKeys_.insert_or_assign(deviceID, key);
    pinRefusedDevices_.erase(deviceID);
    // A pin is never replaced here: a dial that knows a pin refuses another key
    // before any link exists. Only forgetting the device lets a new key in.
    if (!pinnedTargetKeys_.contains(deviceID)) {
        // The pin counts in memory at once; only writing it is put off. Without a repository it
        // lasts no longer than the engine.
        pinnedTargetKeys_.insert_or_assign(deviceID, key);
        if (pinRepository_) {
            unsavedPins_.insert_or_assign(deviceID, key);
            savePinsSoon();
        }
    }
    // Relay peers accepted before this key was known are tested now. If p1 and p2 both claim the
    // device and only p1's proof matches, p2 loses its entry. They are collected first because
    // erasing inside the loop would break its iteration.
    std::vector<std::string> parted;
    for (const auto& [peerID, proof] : relayDevices_) {
        if (proof.deviceID == deviceID && !proof.matchesPublicKey(key)) parted.push_back(peerID);
    }
    for (const std::string& peerID : parted) {
        relayDevices_.erase(peerID);
        recordDiagnostic("relay-device:" + peerID, OperatorSentences::relayDeviceKeySentence, clock_->now());
    }
}

// The pin wins over a key proved in this run, so a device is held to the key first accepted for
// it. nullopt means none is known.
std::optional<Bytes> ControllerCore::lanTargetKey(const std::string& deviceID) const {
    if (const auto pinned = pinnedTargetKeys_.find(deviceID); pinned != pinnedTargetKeys_.end()) {
        return pinned->second;
    }
    if (const auto proved = lanTargetKeys_.find(deviceID); proved != lanTargetKeys_.end()) return proved->second;
    return std::nullopt;
}

void ControllerCore::loadPinnedTargetKeys() {
    if (!pinRepository_) return;
    auto loaded = pinRepository_->load();
    if (!loaded) {
        // Keys proved during this run still count; only the earlier runs' are unknown.
        recordDiagnostic("pins-load",
                         "The known device keys could not be read (" + loaded.error().description() +
                             "); devices are trusted by the key they prove next.",
                         clock_->now());
        return;
    }
    // A pin this run could not store stays known until the engine is gone.
    for (auto& [deviceID, key] : *loaded) pinnedTargetKeys_.insert_or_assign(deviceID, std::move(key));
}

// One timer serves all pins: those added while it runs wait in unsavedPins_ and go out in the same
// write.
void ControllerCore::savePinsSoon() {
    if (pinSave_) return;
    if (!scheduler_) {
        savePins();
        return;
    }
    // The timer holds the engine weakly: it neither keeps it alive nor touches it once it is gone.
    std::weak_ptr<ControllerCore> weak = weak_from_this();
    pinSave_ = scheduler_->schedule(pinSaveDelay, [weak] {
        if (const auto self = weak.lock()) self->savePins();
    });
}

void ControllerCore::savePins() {
    // Ends a timer still waiting, so a direct call takes over its work, and clears pinSave_,
    // without which savePinsSoon would return early from then on.
    if (pinSave_) pinSave_->cancel();
    pinSave_.reset();
    if (!pinRepository_ || unsavedPins_.empty()) return;
    std::map<std::string, Bytes> saving;
    // Taken out before the write, so the set is empty whatever the outcome. A batch that fails is
    // not queued again; its pins remain in pinnedTargetKeys_ for this run.
    saving.swap(unsavedPins_);
    const auto stored = pinRepository_->pin(saving);
    if (stored) return;
    for (const auto& [deviceID, key] : saving) {
        recordDiagnostic("pin:" + deviceID,
                         "The key of device " + deviceID + " could not be kept (" + stored.error().description() +
                             "); it is known until VeskController quits.",
                         clock_->now());
    }
}

void ControllerCore::forgetPinnedTargetKey(const std::string& deviceID) {
    // The pending write goes first: left in unsavedPins_, the key would be stored again by the
    // next save after it had been forgotten.
    unsavedPins_.erase(deviceID);
    pinnedTargetKeys_.erase(deviceID);
    lanTargetKeys_.erase(deviceID);
    pinRefusedDevices_.erase(deviceID);
    if (!pinRepository_) return;
    if (const auto forgotten = pinRepository_->forget(deviceID); !forgotten) {
        recordDiagnostic("pin:" + deviceID,
                         "The key of device " + deviceID + " could not be forgotten (" +
                             forgotten.error().description() + "); it is still expected.",
                         clock_->now());
        // The stored pin is still what the next run loads; this run keeps
        // expecting it too, so the two agree.
        if (auto reloaded = pinRepository_->load()) {
            // If the pins cannot be read again either, or hold no entry for the device, it stays
            // forgotten in memory.
            if (const auto stored = reloaded->find(deviceID); stored != reloaded->end()) {
                pinnedTargetKeys_.insert_or_assign(deviceID, stored->second);
            }
        }
    }
}

}  // namespace vesk
