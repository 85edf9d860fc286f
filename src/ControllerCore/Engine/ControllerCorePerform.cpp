/*
 * Turns operator presses into commands for phones and tracks each one in the ledger. A press is
 * first cut down to one target per physical device; each target then ends as a local refusal with
 * its reason, or as a command that is recorded before it is sent, so that a failed send has a
 * record to settle. Map seeks for relay phones take a detour through mapsSeeks_ and leave from a
 * later tick. Extension commands follow a similar path with their own tables and resends, and the
 * last part keeps phones told whether they are controlled.
 */
#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Engine/OperatorSentences.hpp"
#include "ControllerCore/Relay/RelayRoomClient.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "RemoteWireProtocol/WireCommandTransportPolicy.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>

namespace vesk {

namespace {

constexpr std::string_view performEndOfSceneDetail = "End of scene";
constexpr std::string_view performNothingToSkipDetail = "Nothing to skip";
constexpr std::string_view performNothingToUndoDetail = "Nothing to go back to";
// A reset while a take records waits for the phone to close the take first.
constexpr double performResetWhileRecordingLifetime = 180;

// These kinds are the ones sent with a maps target, which names the timeline revision and step
// they apply to.
bool performIsMapsKind(WireCommandKind kind) {
    return kind == WireCommandKind::mapsPause || kind == WireCommandKind::mapsResume ||
           kind == WireCommandKind::mapsSeek || kind == WireCommandKind::mapsSpeed;
}

// The intents whose command names the step it was aimed from, which the phone
// refuses once it stands elsewhere.
bool performAimsAtStep(const OperatorIntent& intent) {
    return std::holds_alternative<OperatorIntent::Go>(intent.value) ||
           std::holds_alternative<OperatorIntent::Back>(intent.value) ||
           std::holds_alternative<OperatorIntent::Skip>(intent.value) ||
           std::holds_alternative<OperatorIntent::Jump>(intent.value);
}

bool performListsFeature(const std::optional<WireHello>& hello, std::string_view feature) {
    return hello && std::find(hello->features.begin(), hello->features.end(), feature) != hello->features.end();
}

// The result is a reference, so a phone without a hello needs an empty list that outlives the
// call; the static one serves that.
const std::vector<std::string>& performPeerFeatures(const PeerSession& session) {
    static const std::vector<std::string> none;
    return session.peerHello() ? session.peerHello()->features : none;
}

// Without an estimate a cue cannot be timed. A phone that never offered clock
// synchronisation will never have one, so pressing again would not help it.
std::string performNoClockDetail(const PeerSession& session) {
    return performListsFeature(session.peerHello(), PeerSession::clockSyncFeature)
               ? OperatorSentences::clockPendingRefusal
               : OperatorSentences::clockUnsupportedRefusal;
}

}  // namespace

// All targets share one press ID, which is returned to the caller. The ledger change is noted once
// after the loop, however many phones were reached.
Uuid ControllerCore::sendIntent(const OperatorIntent& intent, const std::vector<PhoneID>& phones) {
    const Uuid press = Uuid::random();
    const ControllerInstant now = clock_->now();
    bool ledgerChanged = false;
    const auto* seek = std::get_if<OperatorIntent::MapsSeek>(&intent.value);
    for (const PhoneID& phone : oneTargetPerDevice(std::set<PhoneID>(phones.begin(), phones.end()))) {
        // A relay phone cannot take a seek per drag step: the latest one goes
        // out from a later tick, or none when the phone is not live.
        if (seek && phone.route == PhoneID::Route::relay) {
            const auto it = links_.find(phone);
            // A seek for a relay phone that is not live, or one with a progress that is not
            // finite, is dropped with no ledger record; the caller still gets a press ID.
            if (it != links_.end() && it->second.session.isLive() && std::isfinite(seek->progress)) {
                mapsSeeks_.queueSeek(phone, seek->progress, now);
            }
            continue;
        }
        // performOnPhone stands on the left of the || on purpose: the other way round, the first
        // true result would keep the remaining phones from being served.
        ledgerChanged = performOnPhone(intent, phone, press, now) || ledgerChanged;
    }
    if (ledgerChanged) noteLedgerChanged();
    publishSoon();
    return press;
}

// Each phone that has reported is flipped from its own state, not to a common one. With A black, B
// lit and C silent, A is told to light up, B to go black, and C is skipped because the group is
// mixed.
Uuid ControllerCore::toggleBlackScreen(const std::vector<PhoneID>& phones) {
    const Uuid press = Uuid::random();
    const ControllerInstant now = clock_->now();
    const std::vector<PhoneID> targets = oneTargetPerDevice(std::set<PhoneID>(phones.begin(), phones.end()));

    // An empty result means no link or no state yet, which must stay apart from a reported false,
    // meaning lit.
    const auto reported = [&](const PhoneID& phone) -> std::optional<bool> {
        const auto it = links_.find(phone);
        if (it == links_.end() || !it->second.session.state()) return std::nullopt;
        return it->second.session.state()->isBlackScreen;
    };
    bool anyBlack = false;
    bool anyLit = false;
    for (const PhoneID& phone : targets) {
        if (const auto black = reported(phone)) (*black ? anyBlack : anyLit) = true;
    }
    // If no phone has reported, both flags are false, so allBlack is false and mixed is too; each
    // silent phone is then asked to go black.
    const bool allBlack = anyBlack && !anyLit;
    const bool mixed = anyBlack && anyLit;

    bool ledgerChanged = false;
    for (const PhoneID& phone : targets) {
        std::optional<bool> own = reported(phone);
        // A phone that has not reported follows the group only when the group agrees.
        if (!own && mixed) continue;
        const bool black = own.value_or(allBlack);
        ledgerChanged = performOnPhone(OperatorIntent::blackScreen(!black), phone, press, now) || ledgerChanged;
    }
    if (ledgerChanged) noteLedgerChanged();
    publishSoon();
    return press;
}

// Goes straight to performOnPhone, past the device merging and the seek queue of sendIntent. That
// lets takeDueMapsSeeks send a relay seek without queueing it again.
void ControllerCore::sendIntentToPhone(const OperatorIntent& intent, const PhoneID& phone, Uuid press,
                                       ControllerInstant now) {
    if (performOnPhone(intent, phone, press, now)) noteLedgerChanged();
}

void ControllerCore::beginMapsDrag(const std::vector<PhoneID>& phones) {
    for (const PhoneID& phone : phones) {
        // Only relay seeks are queued, so only relay phones need the start and end of a drag
        // tracked.
        if (phone.route == PhoneID::Route::relay) mapsSeeks_.beginDrag(phone, clock_->now());
    }
}

void ControllerCore::endMapsDrag(const std::vector<PhoneID>& phones) {
    for (const PhoneID& phone : phones) {
        if (phone.route == PhoneID::Route::relay) mapsSeeks_.finishDrag(phone, clock_->now());
    }
}

void ControllerCore::cancelMapsDrag(const std::vector<PhoneID>& phones) {
    for (const PhoneID& phone : phones) mapsSeeks_.dropPhone(phone);
}

void ControllerCore::takeDueMapsSeeks(ControllerInstant now) {
    // Each seek that comes due is a press of its own with a fresh ID, unrelated to the one
    // sendIntent returned when the seek was queued.
    for (const auto& [phone, progress] : mapsSeeks_.takeDueSeeks(now)) {
        sendIntentToPhone(OperatorIntent::mapsSeek(progress), phone, Uuid::random(), now);
    }
}

void ControllerCore::requestResync(const PhoneID& phone, ControllerInstant now) {
    sendIntentToPhone(OperatorIntent::resync(), phone, Uuid::random(), now);
}

// One phone can be present over both routes, and acting on both entries would send a command
// twice. LAN phone d1 and relay peer p7, with relayDevices_ mapping p7 to d1, share the key
// "device:d1": the live one is kept, and if both or neither are live, the LAN one. Phones sharing
// no key are all kept.
std::vector<PhoneID> ControllerCore::oneTargetPerDevice(const std::set<PhoneID>& phones) const {
    const auto isLive = [&](const PhoneID& phone) {
        const auto it = links_.find(phone);
        return it != links_.end() && it->second.session.isLive();
    };
    // Whether b should be kept over a: live first, then nearby, then the smaller text.
    const auto preferred = [&](const PhoneID& b, const PhoneID& a) {
        const bool bLive = isLive(b);
        const bool aLive = isLive(a);
        if (bLive != aLive) return bLive;
        if (a.route != b.route) return b.route == PhoneID::Route::lan;
        return b.value < a.value;
    };
    // Nearby phones are their own devices: with no relay phone among them,
    // every one is a device of its own, already in order.
    if (std::none_of(phones.begin(), phones.end(),
                     [](const PhoneID& phone) { return phone.route == PhoneID::Route::relay; })) {
        return std::vector<PhoneID>(phones.begin(), phones.end());
    }
    std::map<std::string, PhoneID> kept;
    for (const PhoneID& phone : phones) {
        std::string key;
        if (const auto device = physicalDeviceKey(phone)) {
            key = "device:" + *device;
        } else {
            // A relay phone with no known device is keyed by its peer ID. The different prefix
            // keeps that ID from matching a device ID with the same text.
            key = "relay:" + phone.value;
        }
        const auto [it, inserted] = kept.try_emplace(std::move(key), phone);
        if (!inserted && preferred(phone, it->second)) it->second = phone;
    }
    std::vector<PhoneID> targets;
    targets.reserve(kept.size());
    for (auto& [key, phone] : kept) targets.push_back(std::move(phone));
    // The map is ordered by key text, so the targets are sorted back into PhoneID order, the order
    // the early return above gives as well.
    std::sort(targets.begin(), targets.end());
    return targets;
}

// True while a restart has been sent and the phone's state still dates from before it, when a
// command aimed at a step would be aimed from the old one. Once the wait is over both restart
// fields are cleared, so later calls return at the first check.
bool ControllerCore::awaitsStateAfterRestart(Link& link) const {
    if (!link.restartID) return false;
    const std::optional<WireState>& state = link.session.state();
    bool stillStands = false;
    // With no ledger record for the restart, stillStands stays false and the wait ends.
    if (const std::optional<CommandRecordRef> restart = ledger_.record(*link.restartID)) {
        const CommandReceiptState& answer = (*restart)->state;
        const auto* applied = std::get_if<CommandReceiptState::Applied>(&answer.value);
        // A Restart that left the phone where it stood (at the start already)
        // changes no state, and none may follow it.
        const bool leftInPlace = applied && applied->position && state &&
                                 state->timelineRevision == applied->position->timelineRevision &&
                                 state->step == applied->position->step;
        // A pending restart keeps the wait, as does an applied one that may have moved the phone.
        // Any other answer ends it.
        stillStands = answer.isPending() || (applied && !leftInPlace);
    }
    // Any change of sequence counts as a report, not just a higher one. If the restart left at
    // stateSeq 41, a state still at 41 keeps the wait and one at 42 ends it. Having no state at
    // all ends it too, since there is no old step to aim from.
    const bool reportedSince = !state || state->stateSeq != link.restartLeftStateSeq;
    if (stillStands && !reportedSince) return true;
    link.restartID.reset();
    link.restartLeftStateSeq.reset();
    return false;
}

// Returns true when the ledger gained a record, for a refusal as much as for a send; only a
// cancelled touch returns false. The checks run from transport policy through link, state, timing
// and encoding to the relay budget. The rundown assembly and the new restart marks are touched
// only after all of them pass, so a refused press does not disturb them.
bool ControllerCore::performOnPhone(const OperatorIntent& intent, const PhoneID& phone, Uuid press,
                                    ControllerInstant now) {
    // nothingToDo marks a press that found no work, such as going forward at the end of the scene,
    // apart from one that was turned down.
    const auto refuse = [&](std::string_view detail, bool nothingToDo = false) {
        ledger_.initRefusedLocally(intent.commandKind(), phone, press, now, std::string(detail), nothingToDo);
        return true;
    };

    if (const auto* touch = std::get_if<OperatorIntent::Touch>(&intent.value)) {
        if (touch->gesture.phase() == WireGesture::Phase::cancelled) return false;
    }
    const bool overRelay = phone.route == PhoneID::Route::relay;
    if (const auto rejection = WireCommandTransportPolicy::refusalForKind(intent.commandKind(), overRelay)) {
        return refuse(rejection->detail);
    }

    const auto linkIt = links_.find(phone);
    if (linkIt == links_.end() || !linkIt->second.session.isLive()) {
        // The row decides the wording: an Offline phone gets the offline sentence. Otherwise no
        // link reads as not connected, and a link that is not yet live as waiting for state.
        const auto row = rows_.find(phone);
        if (row != rows_.end() && std::holds_alternative<PhoneLinkStatus::Offline>(row->second.status.value)) {
            return refuse(OperatorSentences::offlineRefusalDetail);
        }
        return refuse(text(linkIt == links_.end() ? IntentRefusal::notConnected : IntentRefusal::waitingForState));
    }
    Link& link = linkIt->second;
    PeerSession& session = link.session;
    const std::optional<WireState>& state = session.state();
    if (performAimsAtStep(intent) && awaitsStateAfterRestart(link)) {
        return refuse(text(IntentRefusal::waitingForState));
    }

    // The rundown is handed over only when it belongs to the timeline the
    // phone plays; it is read in place, as it may hold many beats.
    static const std::optional<PhoneRundown> noRundown;
    // Both arms are existing objects of one type, so the reference binds without copying the
    // rundown. A missing state, a missing rundown or differing revisions all give the empty one.
    const std::optional<PhoneRundown>& rundown =
        state && session.rundown() && state->timelineRevision == session.rundown()->timelineRevision ? session.rundown()
                                                                                                     : noRundown;
    Expected<WireCommand, IntentRefusal> made = intent.makeCommand(state, rundown);
    if (!made) {
        // The first three errors mean there was nothing to act on and are flagged so; the rest are
        // plain refusals.
        switch (made.error()) {
            case IntentRefusal::endOfScene:
                return refuse(performEndOfSceneDetail, true);
            case IntentRefusal::nothingHeld:
                return refuse(performNothingToSkipDetail, true);
            case IntentRefusal::nothingToUndo:
                return refuse(performNothingToUndoDetail, true);
            default:
                return refuse(text(made.error()));
        }
    }
    // The kind is read here because the command is moved into the frame further down.
    const WireCommandKind kind = made->kind();

    std::optional<WireCueTiming> cueTiming;
    if (requiresCueTiming(kind)) {
        cueTiming = session.cueTiming(now, now);
        if (!cueTiming) return refuse(performNoClockDetail(session));
    }
    std::optional<WireMapsTarget> mapsTarget;
    if (performIsMapsKind(kind)) {
        // Both the revision and the step must be known, since the target is built from the two
        // together.
        if (!state || !state->timelineRevision || !state->step) return refuse(OperatorSentences::mapsPositionRefusal);
        mapsTarget = WireMapsTarget{*state->timelineRevision, *state->step};
    }

    WireFrame frame{WireFrame::CommandRequest{
        WireCommandRequest::make(std::move(*made), std::move(cueTiming), std::move(mapsTarget))}};
    // Encoded once: the bytes that judge the frame are the bytes sent.
    auto framed = WireCodec::encodeFramed(frame);
    if (!framed) return refuse(text(IntentRefusal::notEncodable));
    // The budget holds back only the kinds RelayRoomClient counts as settings; other commands go
    // over the relay even when it is spent.
    if (overRelay && RelayRoomClient::isSettingKind(kind) && relay_ && !relayMaySendSettings()) {
        return refuse(OperatorSentences::relayBudgetRefusal);
    }

    // Pages that arrive after a resync request make a new rundown from scratch.
    if (kind == WireCommandKind::resync) session.resetRundownAssembly();
    std::optional<double> answerLifetime;
    // Only a reset sent during a recording gets the longer lifetime; in other cases it stays empty
    // and the ledger is given no override.
    if (kind == WireCommandKind::reset && state && state->takeState == WireTakeState::recording) {
        answerLifetime = performResetWhileRecordingLifetime;
    }
    const auto& request = std::get<WireFrame::CommandRequest>(frame.value).request;
    // Recorded before the send, along with the timeline revision the command was made from, so
    // that markLinkDropped finds the record if the channel refuses the frame.
    ledger_.initForCommand(request, phone, press, now, state ? state->timelineRevision : std::nullopt, answerLifetime);
    if (kind == WireCommandKind::reset) {
        // awaitsStateAfterRestart reads these two fields. A second reset overwrites them, so the
        // wait follows the latest one and the state sequence seen as it left.
        link.restartID = request.id;
        link.restartLeftStateSeq = state ? std::optional<std::int64_t>(state->stateSeq) : std::nullopt;
    }
    // A refused frame leaves the record pending; the ledger settles it as lost.
    if (!link.channel->sendFramed(frame, std::move(*framed))) ledger_.markLinkDropped(phone);
    return true;
}

Uuid ControllerCore::sendExtensionCommand(const std::string& table, const WireExtensionCommand& command,
                                          const std::vector<PhoneID>& phones) {
    const Uuid press = Uuid::random();
    const ControllerInstant now = clock_->now();
    // Looked up once for all phones. An unknown command gives a null descriptor, which is still
    // passed on so that each phone gets a recorded refusal.
    const WireVariantDescriptor* descriptor = composition_.wireTables().descriptor(table, command.kind, false);
    const std::vector<PhoneID> targets = oneTargetPerDevice(std::set<PhoneID>(phones.begin(), phones.end()));
    for (const PhoneID& phone : targets) performExtensionOnPhone(table, command, descriptor, phone, press, now);
    // Each path through performExtensionOnPhone writes a record, so having one target is enough to
    // know the ledger changed.
    if (!targets.empty()) noteLedgerChanged();
    publish();
    return press;
}

// Builds a separate request with its own ID for each phone, then either records it with a refusal
// or records and sends it. The descriptor is checked first because the transport policy and the
// timing rule below both read it.
void ControllerCore::performExtensionOnPhone(const std::string& table, const WireExtensionCommand& command,
                                             const WireVariantDescriptor* descriptor, const PhoneID& phone, Uuid press,
                                             ControllerInstant now) {
    WireExtensionCommandRequest request{.table = table, .id = Uuid::random().upperText(), .command = command};
    // The ledger is handed a copy of the descriptor, not the pointer into the tables; it is empty
    // when the command is unknown.
    const std::optional<WireVariantDescriptor> recorded =
        descriptor ? std::optional<WireVariantDescriptor>(*descriptor) : std::nullopt;
    const auto refuse = [&](std::string_view detail) {
        ledger_.initForExtension(request, recorded, phone, press, now, std::string(detail));
    };

    if (!descriptor) return refuse(OperatorSentences::unsupportedExtensionRefusal);
    const bool overRelay = phone.route == PhoneID::Route::relay;
    if (const auto rejection = WireCommandTransportPolicy::refusalForExtension(*descriptor, overRelay)) {
        return refuse(rejection->detail);
    }
    const auto linkIt = links_.find(phone);
    if (linkIt == links_.end() || !linkIt->second.session.isLive()) return refuse(text(IntentRefusal::notConnected));
    Link& link = linkIt->second;
    // No extension command has priority over the relay.
    if (overRelay && relay_ && !relayMaySendSettings()) return refuse(OperatorSentences::relayBudgetRefusal);
    // The local features and those in the phone's hello are judged together; a phone without a
    // hello counts as offering none.
    if (!composition_.wireTables().isTableEnabled(table, localHello_.features, performPeerFeatures(link.session))) {
        return refuse(OperatorSentences::extensionNotEnabledRefusal);
    }
    // Durable commands carry no cue timing, so they can go out before there is a clock estimate.
    if (descriptor->expiry != WireExtensionExpiry::durable) {
        request.cueTiming = link.session.cueTiming(now, now);
        if (!request.cueTiming) return refuse(performNoClockDetail(link.session));
    }
    WireFrame frame{WireFrame::ExtCommandRequest{request}};
    // This encoding only tests the frame, and its bytes are discarded. The frame holds a copy of
    // the request, so the original is still whole for the ledger below.
    if (!WireCodec::encodeWithTables(frame, composition_.wireTables())) {
        return refuse(text(IntentRefusal::notEncodable));
    }

    ledger_.initForExtension(request, recorded, phone, press, now);
    if (!link.channel->send(frame)) ledger_.markLinkDropped(phone);
}

// Requests go out again under their original IDs. The ledger chooses them, with ignoreSpacing
// passed through to it, and only those the channel accepts are noted as resent.
void ControllerCore::resendExtensionCommands(const PhoneID& phone, Link& link, bool ignoreSpacing,
                                             ControllerInstant now) {
    std::vector<WireExtensionCommandRequest> requests = ledger_.extensionRequestsToResend(phone, ignoreSpacing, now);
    if (requests.empty()) return;
    const WireTableSet& tables = composition_.wireTables();
    const bool overRelay = phone.route == PhoneID::Route::relay;
    std::vector<std::string> sent;
    for (WireExtensionCommandRequest& request : requests) {
        // Skipped requests stay pending until the ledger's time-out settles them.
        if (!tables.isTableEnabled(request.table, localHello_.features, performPeerFeatures(link.session))) continue;
        if (overRelay) {
            const WireVariantDescriptor* descriptor = tables.descriptor(request.table, request.command.kind, false);
            // What may cross the relay is checked again here: a command the tables do not
            // describe, or one limited to LAN, is passed over.
            if (descriptor == nullptr || descriptor->lanOnly) continue;
        }
        // The ID is copied out first, because the request is moved into the frame and noteResent
        // still needs it.
        std::string id = request.id;
        if (link.channel->send(WireFrame{WireFrame::ExtCommandRequest{std::move(request)}})) {
            sent.push_back(std::move(id));
        }
    }
    if (sent.empty()) return;
    ledger_.noteResent(sent, now);
    noteLedgerChanged();
}

// Empty when the phone has no row, when its row holds no extension state, or when that state lacks
// the table.
std::optional<WireExtensionState> ControllerCore::extensionState(const PhoneID& phone, const std::string& table) const {
    const auto row = rows_.find(phone);
    if (row == rows_.end() || !row->second.extState) return std::nullopt;
    const auto found = row->second.extState->find(table);
    if (found == row->second.extState->end()) return std::nullopt;
    return found->second;
}

std::optional<PeerSession::ClockSample> ControllerCore::phoneClockEstimate(const PhoneID& phone) const {
    const auto it = links_.find(phone);
    if (it == links_.end()) return std::nullopt;
    return it->second.session.clockSample(clock_->now());
}

std::optional<std::string> ControllerCore::relayDeviceID(const std::string& peerID) const {
    const auto proof = relayDevices_.find(peerID);
    if (proof == relayDevices_.end()) return std::nullopt;
    return proof->second.deviceID;
}

// A LAN phone's value is its device ID already. A relay phone has a key only once relayDevices_
// has an entry for its peer ID, so an empty result means the device is unknown, not that it
// differs from the others.
std::optional<std::string> ControllerCore::physicalDeviceKey(const PhoneID& phone) const {
    if (phone.route == PhoneID::Route::lan) return phone.value;
    return relayDeviceID(phone.value);
}

// Control follows the device, not the route. If LAN phone d1 is controlled, relay peer p7 counts
// as controlled too once relayDevices_ maps p7 to d1.
bool ControllerCore::isControlled(const PhoneID& phone) const {
    if (controlledPhones_.contains(phone)) return true;
    const std::optional<std::string> key = physicalDeviceKey(phone);
    // Without this return, two relay phones of unknown device would compare as equal, both keys
    // being empty.
    if (!key) return false;
    return std::any_of(controlledPhones_.begin(), controlledPhones_.end(),
                       [&](const PhoneID& controlled) { return physicalDeviceKey(controlled) == key; });
}

void ControllerCore::setControlledPhones(std::set<PhoneID> phones) {
    if (phones == controlledPhones_) return;
    // The new set must be in place before the sync, which works out each phone's flag from it.
    controlledPhones_ = std::move(phones);
    const ControllerInstant now = clock_->now();
    syncControlled(now);
    publish();
}

void ControllerCore::syncControlled(ControllerInstant now) {
    syncControlledLinks(std::nullopt, now);
}

void ControllerCore::syncControlled(const PhoneID& phone, ControllerInstant now) {
    syncControlledLinks(phone, now);
}

// Tells phones whether they are controlled, but only where that is news: the due links are picked
// first, then sorted and sent to. Given a phone in only, it looks at that link alone. When nothing
// is due it returns without touching the ledger.
void ControllerCore::syncControlledLinks(const std::optional<PhoneID>& only, ControllerInstant now) {
    // Runs on every tick over every link, so the controlled devices are keyed
    // once and most links are passed over without a lookup in the ledger.
    std::set<std::string> controlledKeys;
    for (const PhoneID& controlled : controlledPhones_) {
        if (auto key = physicalDeviceKey(controlled)) controlledKeys.insert(std::move(*key));
    }
    const auto desiredFor = [&](const PhoneID& phone) {
        if (controlledPhones_.contains(phone)) return true;
        const std::optional<std::string> key = physicalDeviceKey(phone);
        return key && controlledKeys.contains(*key);
    };
    const auto needsSend = [&](const Link& link, bool desired) {
        // A link that was never told counts as due whatever the value, so a newly live phone
        // outside the controlled set is sent false once.
        if (!link.controlSent || *link.controlSent != desired) return true;
        if (!link.controlRequestID) return false;
        // Only a send that got no answer in time goes again; an answered,
        // refused or still pending one is left alone.
        const std::optional<CommandRecordRef> record = ledger_.record(*link.controlRequestID);
        return record && std::holds_alternative<CommandReceiptState::Unknown>((*record)->state.value);
    };
    const auto takesFlag = [&](const Link& link) {
        // The flag goes only to live phones whose hello lists the feature; others are passed over
        // without a record.
        return link.session.isLive() && performListsFeature(link.session.peerHello(), WireOperatorControl::feature);
    };

    std::vector<PhoneID> due;
    for (const auto& [phone, link] : links_) {
        if (only && phone != *only) continue;
        if (takesFlag(link) && needsSend(link, desiredFor(phone))) due.push_back(phone);
    }
    if (due.empty()) return;
    // Sorting makes the order of sending independent of how links_ is walked.
    std::sort(due.begin(), due.end());

    for (const PhoneID& phone : due) {
        Link& link = links_.find(phone)->second;
        const bool desired = desiredFor(phone);
        WireCommandRequest request = WireCommandRequest::make(WireCommand{WireCommand::SetControlled{desired}});
        // The value and request ID are kept on the link before the request is moved away. The next
        // pass compares against them, which stops the same flag from being sent on every tick.
        link.controlSent = desired;
        link.controlRequestID = request.id;
        // The flag belongs to no operator press.
        ledger_.initForCommand(request, phone, Uuid::random(), now);
        if (!link.channel->send(WireFrame{WireFrame::CommandRequest{std::move(request)}})) {
            ledger_.markLinkDropped(phone);
        }
    }
    noteLedgerChanged();
}

}  // namespace vesk
