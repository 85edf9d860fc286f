// The press road: which devices a press goes to, the take guard, one intent to
// the engine for all of them, and the records the dock reports from.

#include "RemoteSurfaceModel/Commands/RemoteSurfacePressSentences.hpp"
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteBooleanAggregate.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk {

namespace {

bool pressIsBlackScreenVerb(const std::string& verb) {
    return verb == "Black Out Screen" || verb == "Show Screen Again" || verb == "Toggle Black Out";
}

std::optional<std::string> pressVerb(const OperatorIntent& intent, bool toggle, bool wasMixed) {
    if (const auto* black = std::get_if<OperatorIntent::BlackScreen>(&intent.value)) {
        if (toggle && wasMixed) return "Toggle Black Out";
        return black->enabled ? "Black Out Screen" : "Show Screen Again";
    }
    if (std::holds_alternative<OperatorIntent::Go>(intent.value)) return "GO";
    if (std::holds_alternative<OperatorIntent::Back>(intent.value)) return "Back";
    if (std::holds_alternative<OperatorIntent::Skip>(intent.value)) return "Skip";
    if (std::holds_alternative<OperatorIntent::Reset>(intent.value)) return "Restart";
    return std::nullopt;
}

bool pressHasRejection(const std::vector<CommandRecordRef>& records) {
    return std::any_of(records.begin(), records.end(), [](const CommandRecordRef& record) {
        return std::holds_alternative<CommandReceiptState::Rejected>(record->state.value);
    });
}

}  // namespace

// --- Presses ------------------------------------------------------------------------

int RemoteControllerSurfaceModel::pressSentCount(const PressSummary& summary) {
    return static_cast<int>(
        std::count_if(summary.records.begin(), summary.records.end(),
                      [](const CommandRecordRef& r) { return r->request.has_value() && !r->linkDroppedWhilePending; }));
}

int RemoteControllerSurfaceModel::sentCountOf(const Uuid& press) const {
    return pressSentCount(core_->ledger().pressSummary(press));
}

int RemoteControllerSurfaceModel::perform(const OperatorIntent& intent) {
    return perform(intent, false);
}

int RemoteControllerSurfaceModel::perform(const OperatorIntent& intent, bool toggle) {
    const bool isGo = std::holds_alternative<OperatorIntent::Go>(intent.value);
    if (isGo) {
        const bool starting =
            anyTargetState([](const WireState& state) { return state.takeState == WireTakeState::starting; });
        const bool finishing =
            anyTargetState([](const WireState& state) { return state.takeState == WireTakeState::finishing; });
        if (starting || finishing) {
            dockNotice_.set(std::string(starting ? RemoteSurfacePressSentences::goWhileTakeStarts
                                                 : RemoteSurfacePressSentences::goWhileTakeFinishes));
            return 0;
        }
    }

    const std::vector<PhoneID> targets = controlledTargetPhoneIDs();
    if (targets.empty()) return 0;

    dockNotice_.set(std::nullopt);
    if (lastError_.value() && lastError_.value() != mirroredCoreError_) lastError_.set(std::nullopt);

    const auto* black = std::get_if<OperatorIntent::BlackScreen>(&intent.value);
    bool wasMixed = false;
    Uuid press;
    if (toggle && black) {
        wasMixed = blackScreenAggregate() == RemoteBooleanAggregate::mixed;
        press = core_->toggleBlackScreen(targets);
    } else if (const auto* brightness = std::get_if<OperatorIntent::Brightness>(&intent.value)) {
        // Held and sent as one clamped level, so a device reporting what it took releases its hold.
        const double level = clampedBrightnessLevel(brightness->level);
        press = core_->sendIntent(OperatorIntent::brightness(level), targets);
        recordBrightnessHolds(targets, level);
    } else {
        press = core_->sendIntent(intent, targets);
    }

    const std::optional<std::string> verb = pressVerb(intent, toggle && black, wasMixed);
    if (verb) {
        // Named once for both records: every label counts its namesakes among all the phones.
        const PressNames names{phoneLabels(targets), offlineRecipientNames()};
        if (isGo) recordGoPress(press, names);
        recordOperatorPress(*verb, press, names);
    }
    recordTakePress(intent, targets, press);
    return sentCountOf(press);
}

int RemoteControllerSurfaceModel::toggleBlackOut() {
    return perform(OperatorIntent::blackScreen(nextToggleBlacksOut()), true);
}

bool RemoteControllerSurfaceModel::nextToggleBlacksOut() const {
    return blackScreenAggregate() != RemoteBooleanAggregate::on;
}

RemoteBooleanAggregate RemoteControllerSurfaceModel::blackScreenAggregate() const {
    // A checked device that has not reported (offline, or gone) must not turn the
    // others' screens into "unknown": the toggle would then black out screens
    // that are already black. It counts only when no checked device has reported.
    std::vector<std::optional<bool>> flags;
    flags.reserve(controlledIDs_.value().size());
    bool anyReported = false;
    for (const std::string& id : controlledIDs_.value()) {
        const WireState* state = reportedState(id);
        flags.push_back(state ? std::optional<bool>(state->isBlackScreen) : std::nullopt);
        anyReported = anyReported || state != nullptr;
    }
    if (anyReported) std::erase(flags, std::nullopt);
    return combineRemoteBooleanAggregate(flags);
}

int RemoteControllerSurfaceModel::performOnSelected(const OperatorIntent& intent) {
    const std::optional<std::string> selected = connectedSelectedID();
    if (!selected) return 0;
    const std::optional<PhoneID> phone = PhoneID::fromDescription(*selected);
    if (!phone) return 0;
    return sentCountOf(core_->sendIntent(intent, {*phone}));
}

int RemoteControllerSurfaceModel::sendTakeCommand(RemoteInspectorTakeIntent intent, const PhoneID& phone) {
    const std::vector<std::string> targets = checkedTargetIDs();
    if (std::find(targets.begin(), targets.end(), phone.description()) == targets.end()) return 0;
    const OperatorIntent take =
        intent == RemoteInspectorTakeIntent::roll ? OperatorIntent::recordTake() : OperatorIntent::finishTake();
    const Uuid press = core_->sendIntent(take, {phone});
    recordTakePress(take, {phone}, press);
    return sentCountOf(press);
}

// --- Extension operations --------------------------------------------------------------

namespace {

bool pressIsTarget(const std::vector<std::string>& targets, const PhoneID& phone) {
    return std::find(targets.begin(), targets.end(), phone.description()) != targets.end();
}

}  // namespace

std::optional<Uuid> RemoteControllerSurfaceModel::sendToChecked(const std::string& table,
                                                                const WireExtensionCommand& command) {
    const std::vector<PhoneID> targets = controlledTargetPhoneIDs();
    if (targets.empty()) return std::nullopt;
    return core_->sendExtensionCommand(table, command, targets);
}

std::optional<Uuid> RemoteControllerSurfaceModel::sendCommand(const PhoneID& phone, const std::string& table,
                                                              const WireExtensionCommand& command) {
    if (!pressIsTarget(checkedTargetIDs(), phone)) return std::nullopt;
    return core_->sendExtensionCommand(table, command, {phone});
}

std::optional<WireExtensionState> RemoteControllerSurfaceModel::readState(const PhoneID& phone,
                                                                          const std::string& table) const {
    if (!pressIsTarget(checkedTargetIDs(), phone)) return std::nullopt;
    return core_->extensionState(phone, table);
}

std::optional<PeerSession::ClockSample> RemoteControllerSurfaceModel::readClockSample(const PhoneID& phone) const {
    if (!pressIsTarget(checkedTargetIDs(), phone)) return std::nullopt;
    return core_->phoneClockEstimate(phone);
}

// --- Maps route drag ------------------------------------------------------------------

void RemoteControllerSurfaceModel::beginRouteSeek() {
    setMapsDrag(controlledTargetPhoneIDs());
    core_->beginMapsDrag(*mapsDragTargets_);
}

std::optional<Uuid> RemoteControllerSurfaceModel::updateRouteSeek(double fraction) {
    const std::vector<PhoneID> targets = controlledTargetPhoneIDs();
    if (mapsDragTargets_) {
        // A drag whose devices changed under the hand stays open but moves nothing.
        if (mapsDragCancelled_ || *mapsDragTargets_ != targets) return std::nullopt;
        core_->beginMapsDrag(*mapsDragTargets_);
    }
    return core_->sendIntent(OperatorIntent::mapsSeek(fraction), targets);
}

void RemoteControllerSurfaceModel::endRouteSeek() {
    if (mapsDragTargets_) {
        if (mapsDragCancelled_) {
            core_->cancelMapsDrag(*mapsDragTargets_);
        } else {
            core_->endMapsDrag(*mapsDragTargets_);
        }
    }
    setMapsDrag(std::nullopt);
}

void RemoteControllerSurfaceModel::cancelRouteSeek(const std::vector<std::string>& ids) {
    std::vector<PhoneID> phones;
    for (const std::string& id : ids) {
        if (auto phone = PhoneID::fromDescription(id)) phones.push_back(std::move(*phone));
    }
    if (mapsDragTargets_) {
        for (const PhoneID& phone : *mapsDragTargets_) {
            if (std::find(ids.begin(), ids.end(), phone.description()) != ids.end()) mapsDragCancelled_ = true;
        }
    }
    core_->cancelMapsDrag(phones);
}

// --- Press records --------------------------------------------------------------------

std::map<PhoneID, std::string> RemoteControllerSurfaceModel::phoneLabels(const std::vector<PhoneID>& phones) const {
    const std::vector<std::string> names = core_->phoneLabels(phones);
    std::map<PhoneID, std::string> labels;
    for (std::size_t i = 0; i < phones.size(); ++i) labels.emplace(phones[i], names[i]);
    return labels;
}

std::vector<std::string> RemoteControllerSurfaceModel::offlineRecipientNames() const {
    const RemoteRoster::RemoteDisplayNames names = displayNames();
    std::vector<std::string> result;
    for (const RemotePeer& peer : rosterPeers()) {
        if (!peer.status.isConnected() && isControlled(peer.id)) result.push_back(names.displayName(peer));
    }
    for (const RemotePeer& peer : missingTargetPlaceholderPeers()) result.push_back(names.displayName(peer));
    std::sort(result.begin(), result.end());
    return result;
}

void RemoteControllerSurfaceModel::recordGoPress(const Uuid& press, const PressNames& names) {
    // A GO ends the take line: the take it reported is over or was cut by the cue.
    lastTakePress_.set(std::nullopt);
    lastTakeDate_.reset();
    lastTakeVerb_.clear();
    lastTakeNames_.clear();

    lastGoDate_ = now_();
    lastGoNames_ = names.labels;
    lastGoOfflineNames_ = names.offline;
    lastGoPress_.set(press);
    lastGoSettled_ = false;
    lastGoRecords_.clear();
    refreshGoPressPresentation(core_->ledger());
}

void RemoteControllerSurfaceModel::recordOperatorPress(const std::string& verb, const Uuid& press,
                                                       const PressNames& names) {
    lastOperatorVerb_ = verb;
    lastOperatorDate_ = now_();
    lastOperatorNames_ = names.labels;
    lastOperatorOfflineNames_ = names.offline;
    lastOperatorPresentationCache_.reset();
    lastOperatorPress_.set(press);
    refreshOperatorPressPresentation(core_->ledger());
}

void RemoteControllerSurfaceModel::recordTakePress(const OperatorIntent& intent, const std::vector<PhoneID>& phones,
                                                   const Uuid& press) {
    const bool record = std::holds_alternative<OperatorIntent::RecordTake>(intent.value);
    if (!record && !std::holds_alternative<OperatorIntent::FinishTake>(intent.value)) return;
    lastTakeDate_ = now_();
    lastTakeVerb_ = record ? "Record Take" : "Finish Take";
    lastTakeNames_ = phoneLabels(phones);
    lastTakePress_.set(press);
}

void RemoteControllerSurfaceModel::refreshGoPressPresentation(const CommandLedger& ledger) {
    if (!lastGoPress_.value() || !lastGoDate_ || lastGoSettled_) return;
    const PressSummary summary = ledger.pressSummary(*lastGoPress_.value());
    // The ledger drops old records; the GO result keeps its own copy so the
    // dock still tells what became of the press.
    // Every receipt of the press comes here, so the records are matched by id
    // through a table rather than searched for one by one.
    std::unordered_map<std::string_view, const CommandRecordRef*> fresh;
    fresh.reserve(summary.records.size());
    for (const CommandRecordRef& record : summary.records) fresh.emplace(record->id, &record);
    std::vector<CommandRecordRef> merged;
    merged.reserve(std::max(lastGoRecords_.size(), summary.records.size()));
    for (const CommandRecordRef& stored : lastGoRecords_) {
        const auto found = fresh.find(stored->id);
        if (found == fresh.end()) {
            merged.push_back(stored);
            continue;
        }
        merged.push_back(*found->second);
        found->second = nullptr;
    }
    for (const CommandRecordRef& record : summary.records) {
        if (const auto found = fresh.find(record->id); found != fresh.end() && found->second) merged.push_back(record);
    }
    if (merged.empty()) return;
    lastGoRecords_ = merged;
    lastGoPresentationCache_ =
        RemotePressPresentation::forOperatorPress(PressSummary{.press = *lastGoPress_.value(), .records = merged}, "GO",
                                                  lastGoOfflineNames_, *lastGoDate_, lastGoNames_);
    lastGoSettled_ = std::all_of(merged.begin(), merged.end(),
                                 [](const CommandRecordRef& record) { return record->state.isFinal(); });
    noteChanged();
}

void RemoteControllerSurfaceModel::refreshOperatorPressPresentation(const CommandLedger& ledger) {
    if (!lastOperatorPress_.value() || !lastOperatorDate_ || lastOperatorVerb_ == "GO") return;
    const PressSummary summary = ledger.pressSummary(*lastOperatorPress_.value());
    if (summary.records.empty()) return;
    lastOperatorPresentationCache_ = RemotePressPresentation::forOperatorPress(
        summary, lastOperatorVerb_, lastOperatorOfflineNames_, *lastOperatorDate_, lastOperatorNames_);
    noteChanged();
}

bool RemoteControllerSurfaceModel::lastOperatorPressHasRejection() const {
    if (lastOperatorVerb_ == "GO") return pressHasRejection(lastGoRecords_);
    if (!lastOperatorPress_.value()) return false;
    return pressHasRejection(core_->ledger().pressSummary(*lastOperatorPress_.value()).records);
}

std::optional<RemotePressPresentation> RemoteControllerSurfaceModel::lastPressPresentation() const {
    if (lastOperatorVerb_.empty()) return std::nullopt;
    if (pressIsBlackScreenVerb(lastOperatorVerb_)) return lastOperatorPresentationCache_;
    // Without a scene on any checked device a transport result says little,
    // unless a device refused it: then the refusal is the news.
    const std::vector<RemotePeer> targets = connectedControlledPeers();
    const bool anyScene = std::any_of(targets.begin(), targets.end(), [](const RemotePeer& peer) {
        return peer.state && peer.state->timelineRevision.has_value();
    });
    if (!anyScene && !lastOperatorPressHasRejection()) return std::nullopt;
    return lastOperatorVerb_ == "GO" ? lastGoPresentationCache_ : lastOperatorPresentationCache_;
}

std::optional<RemotePressPresentation> RemoteControllerSurfaceModel::takePressPresentation() const {
    if (!lastTakePress_.value() || !lastTakeDate_) return std::nullopt;
    const PressSummary summary = core_->ledger().pressSummary(*lastTakePress_.value());
    if (summary.records.empty()) return std::nullopt;
    return RemotePressPresentation::make(summary, lastTakeVerb_, {}, *lastTakeDate_, [this](const PhoneID& phone) {
        const auto found = lastTakeNames_.find(phone);
        return found != lastTakeNames_.end() ? found->second : core_->phoneLabel(phone);
    });
}

}  // namespace vesk
