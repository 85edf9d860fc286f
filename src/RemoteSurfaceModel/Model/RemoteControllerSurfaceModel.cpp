#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

#include "RemoteWireProtocol/WirePlatform.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>
#include <utility>

namespace vesk {
namespace {

// The operator verbs whose feedback stays until the next press: a black-out
// is confirmed by the screen itself, not by a timeline.
constexpr std::array<std::string_view, 3> blackScreenVerbs{"Black Out Screen", "Show Screen Again", "Toggle Black Out"};

bool differs(double a, double b) {
    return !(a == b);
}  // a NaN differs from everything

}  // namespace

// --- Identity ---------------------------------------------------------------------

ControllerIdentity RemoteControllerSurfaceModel::makeOperatorIdentity(UserDefaults& defaults,
                                                                      const RemoteOperatorHost& host) {
    std::string deviceID = defaults.text(operatorDeviceIDKey).value_or(std::string());
    if (deviceID.empty()) {
        deviceID = std::string(operatorDeviceIDPrefix) + Uuid::random().lowerText();
        // A failed write costs only this id's permanence; the next launch makes another.
        (void)defaults.set(operatorDeviceIDKey, UserDefaultsValue::text(deviceID));
    }
    std::string version = host.applicationVersion().value_or(std::string());
    if (version.empty()) version = fallbackAppVersion;
    std::string name(WireText::trimmedOfUnicodeWhiteSpace(host.computerName().value_or(std::string())));
    if (name.empty()) name = fallbackDeviceName;
    return ControllerIdentity{.deviceId = std::move(deviceID),
                              .deviceName = std::move(name),
                              .appVersion = std::move(version),
                              .platform = std::string(WirePlatform::linux)};
}

// --- Construction ----------------------------------------------------------------

RemoteControllerSurfaceModel::RemoteControllerSurfaceModel(Parts parts)
    : core_(std::move(parts.core)),
      recipientDefaults_(std::move(parts.recipientDefaults)),
      now_(std::move(parts.now)),
      scheduler_(std::move(parts.scheduler)),
      liveMonitors_(std::move(parts.liveMonitors)),
      termination_(std::move(parts.termination)),
      activity_(std::move(parts.activity)),
      keyMonitoring_(std::move(parts.keyMonitoring)) {
    lastKnownDeviceNames_ =
        recipientDefaults_->stringDictionary(checkedRecipientNamesKey).value_or(std::map<std::string, std::string>());
    // Never fails: unreadable saved groups end in the coordinator's recovery message.
    controlGroupCoordinator_ =
        std::make_unique<RemoteControlGroupCoordinator>(std::move(parts.groupStore), std::move(parts.groupEnvironment));
    restoreCheckedRecipients();
    restoreLiveMonitors();

    watch(peers_);
    watch(selectedID_);
    watch(controlledIDs_);
    watch(controlGroups_);
    watch(activeControlGroupID_);
    watch(controlGroupRecoveryMessage_);
    watch(lastError_);
    watch(dockNotice_);
    watch(keyboardForwardingEnabled_);
    watch(touchForwardingEnabled_);
    watch(colorGrading_);
    watch(colorGradingMixedFields_);
    watch(vfxSettings_);
    watch(vfxSettingsMixed_);
    watch(lastReconnectAttempt_);
    watch(lastGoPress_);
    watch(lastTakePress_);
    watch(lastOperatorPress_);

    subscribeToEngine();
    syncPeers(core_->phones().value());
}

RemoteControllerSurfaceModel::~RemoteControllerSurfaceModel() = default;

template <class T>
void RemoteControllerSurfaceModel::watch(const Published<T>& field) {
    changeWatches_.push_back(
        std::make_shared<typename Published<T>::Subscription>(field.subscribe([this](const T&) { noteChanged(); })));
}

void RemoteControllerSurfaceModel::noteChanged() {
    if (changePending_) return;
    changePending_ = true;
    scheduler_->schedule(0, [model = QPointer<RemoteControllerSurfaceModel>(this)] {
        if (!model) return;
        model->changePending_ = false;
        emit model->changed();
    });
}

void RemoteControllerSurfaceModel::subscribeToEngine() {
    // Our Published stores before it notifies and says nothing on subscribing:
    // each handler below is run once by hand with the current value, and
    // every handler uses only the value it is handed.
    if (termination_) {
        terminationSubscription_ = termination_->subscribeToWillTerminate([this] {
            persistLiveMonitorIDs();
            flushPersistedRecipients();
        });
    }
    const ControllerCore& engine = *core_;
    watch(engine.phones());
    watch(engine.relayPhones());
    watch(engine.relayRoom());
    watch(engine.ledgerRevision());
    watch(engine.isBrowsing());
    watch(engine.isDiscoveryBlocked());
    watch(engine.lastError());
    watch(engine.diagnostics());
    watch(engine.isNetworkDown());
    monitorsSubscription_ = liveMonitors_->subscribeToChanges([this] { noteChanged(); });

    phonesSubscription_ = engine.phones().subscribe([this](const PhoneSnapshotList& phones) { syncPeers(phones); });
    syncPeers(engine.phones().value());

    keepAwakePhonesSubscription_ = engine.phones().subscribe(
        [this](const PhoneSnapshotList& phones) { applyKeepAwake(phones, core_->relayRoom().value()); });
    keepAwakeRoomSubscription_ = engine.relayRoom().subscribe(
        [this](const RelayRoomSnapshot& room) { applyKeepAwake(core_->phones().value(), room); });
    applyKeepAwake(engine.phones().value(), engine.relayRoom().value());

    const auto ledgerChanged = [this] {
        const CommandLedger& ledger = core_->ledger();
        resolveRenameWaiters(ledger);
        refreshGoPressPresentation(ledger);
        refreshOperatorPressPresentation(ledger);
    };
    ledgerSubscription_ = engine.ledgerRevision().subscribe([ledgerChanged](const std::uint64_t&) { ledgerChanged(); });
    ledgerChanged();

    errorSubscription_ =
        engine.lastError().subscribe([this](const std::optional<std::string>& error) { mirrorCoreError(error); });
    mirrorCoreError(engine.lastError().value());
}

// --- Restores and saves ----------------------------------------------------------

void RemoteControllerSurfaceModel::restoreCheckedRecipients() {
    const std::optional<std::vector<std::string>> ids = recipientDefaults_->stringArray(checkedRecipientIDsKey);
    if (!ids) return;
    const auto routes = recipientDefaults_->stringDictionary(checkedRecipientRoutesKey);
    const auto restrictions = recipientDefaults_->stringDictionary(checkedRecipientRouteRestrictionsKey);
    controlGroupCoordinator_->restoreTargets(*ids, routes.value_or(std::map<std::string, std::string>()),
                                             restrictions.value_or(std::map<std::string, std::string>()));
    restoredUnseenIDs_ = std::set<std::string>(ids->begin(), ids->end());
    hasChosenCommandRecipients_ = true;
}

void RemoteControllerSurfaceModel::restoreLiveMonitors() {
    const std::optional<std::vector<std::string>> stored = recipientDefaults_->stringArray(liveMonitorPhoneIDsKey);
    if (!stored) return;
    std::set<PhoneID> phones;
    for (const std::string& text : *stored) {
        if (auto phone = PhoneID::fromDescription(text)) phones.insert(std::move(*phone));
    }
    liveMonitors_->queueResume(phones);
}

void RemoteControllerSurfaceModel::persistLiveMonitorIDs() {
    std::vector<std::string> ids = RemotePeerList::phoneIDStrings(liveMonitors_->monitoredPhones());
    std::sort(ids.begin(), ids.end());
    if (recipientDefaults_->stringArray(liveMonitorPhoneIDsKey) == ids) return;
    // Saving is best effort: a store that cannot be written keeps the last list.
    (void)recipientDefaults_->set(liveMonitorPhoneIDsKey, UserDefaultsValue::stringArray(ids));
}

void RemoteControllerSurfaceModel::writeRecipients(const PersistedRecipients& record) {
    (void)recipientDefaults_->set(checkedRecipientIDsKey, UserDefaultsValue::stringArray(record.ids));
    (void)recipientDefaults_->set(checkedRecipientRoutesKey, UserDefaultsValue::stringDictionary(record.routes));
    (void)recipientDefaults_->set(checkedRecipientRouteRestrictionsKey,
                                  UserDefaultsValue::stringDictionary(record.restrictions));
    (void)recipientDefaults_->set(checkedRecipientNamesKey, UserDefaultsValue::stringDictionary(record.names));
}

void RemoteControllerSurfaceModel::persistRecipients(PersistedRecipients record) {
    recipientsSettled_ = false;
    if (!hasChosenCommandRecipients_) return;
    if (lastPersistedRecipients_ == record) return;
    lastPersistedRecipients_ = std::move(record);
    writeRecipients(*lastPersistedRecipients_);
}

void RemoteControllerSurfaceModel::flushPersistedRecipients() {
    if (!lastPersistedRecipients_) return;
    PersistedRecipients kept;
    for (const std::string& id : lastPersistedRecipients_->ids) {
        if (!restoredUnseenIDs_.contains(id)) kept.ids.push_back(id);
    }
    const std::set<std::string> keptIDs(kept.ids.begin(), kept.ids.end());
    for (const auto& [id, route] : lastPersistedRecipients_->routes) {
        if (keptIDs.contains(id)) kept.routes.emplace(id, route);
    }
    for (const auto& [id, restriction] : lastPersistedRecipients_->restrictions) {
        if (keptIDs.contains(id)) kept.restrictions.emplace(id, restriction);
    }
    kept.names = lastPersistedRecipients_->names;
    writeRecipients(kept);
}

// --- Observed fields -----------------------------------------------------------

void RemoteControllerSurfaceModel::setSelectedID(std::optional<std::string> id) {
    std::optional<std::string> previous = selectedID_.value();
    selectedID_.set(std::move(id));
    selectedIDDidSet(previous);
}

void RemoteControllerSurfaceModel::modifySelectedID(const SelectionEdit& edit) {
    std::optional<std::string> value = selectedID_.value();
    edit(value);
    setSelectedID(std::move(value));
}

void RemoteControllerSurfaceModel::setControlledIDs(std::set<std::string> ids) {
    std::set<std::string> previous = controlledIDs_.value();
    controlledIDs_.set(std::move(ids));
    controlledIDsDidSet(previous);
}

void RemoteControllerSurfaceModel::modifyControlledIDs(const std::function<void(std::set<std::string>&)>& edit) {
    std::set<std::string> value = controlledIDs_.value();
    edit(value);
    setControlledIDs(std::move(value));
}

void RemoteControllerSurfaceModel::setKeyboardForwardingEnabled(bool enabled) {
    const bool wasEnabled = keyboardForwardingEnabled_.value();
    keyboardForwardingEnabled_.set(enabled);
    if (wasEnabled || !enabled) return;
    // Forwarded keys go only to the devices checked when forwarding began.
    std::set<std::string> recipients;
    for (std::string& key : RemotePeerList::stableDeviceKeys(peers_.value(), controlledIDs_.value())) {
        recipients.insert(std::move(key));
    }
    for (std::string& id : controlGroupCoordinator_->desiredStableDeviceIDs()) recipients.insert(std::move(id));
    keyboardRecipientIdentities_ = std::move(recipients);
}

void RemoteControllerSurfaceModel::selectedIDDidSet(const std::optional<std::string>& previous) {
    if (selectedID_.value() == previous) return;
    recipientsSettled_ = false;
    cancelMapsDrag();
    setKeyboardForwardingEnabled(false);
    refreshGradingAndVFX();
}

void RemoteControllerSurfaceModel::controlledIDsDidSet(const std::set<std::string>& previous) {
    if (controlledIDs_.value() == previous) return;
    recipientsSettled_ = false;
    refreshKeyboardRecipients();
    cancelMapsDrag();
    refreshGradingAndVFX();
    std::set<PhoneID> phones;
    for (const std::string& id : controlledIDs_.value()) {
        if (auto phone = PhoneID::fromDescription(id)) phones.insert(std::move(*phone));
    }
    core_->setControlledPhones(std::move(phones));
}

void RemoteControllerSurfaceModel::refreshKeyboardRecipients() {
    if (!keyboardForwardingEnabled_.value()) return;
    const std::vector<std::string> currentKeys =
        RemotePeerList::stableDeviceKeys(peers_.value(), controlledIDs_.value());
    const bool onlyRecipients = std::all_of(currentKeys.begin(), currentKeys.end(), [&](const std::string& key) {
        return keyboardRecipientIdentities_.contains(key);
    });
    if (!onlyRecipients) {
        // A device checked after forwarding began never receives keys.
        setKeyboardForwardingEnabled(false);
        return;
    }
    std::set<std::string> allowed(currentKeys.begin(), currentKeys.end());
    for (std::string& id : controlGroupCoordinator_->desiredStableDeviceIDs()) allowed.insert(std::move(id));
    std::erase_if(keyboardRecipientIdentities_, [&](const std::string& key) { return !allowed.contains(key); });
}

void RemoteControllerSurfaceModel::cancelMapsDrag() {
    if (mapsDragTargets_) mapsDragCancelled_ = true;
    core_->cancelMapsSeeks();
}

void RemoteControllerSurfaceModel::setMapsDrag(std::optional<std::vector<PhoneID>> targets) {
    mapsDragTargets_ = std::move(targets);
    mapsDragCancelled_ = false;
}

void RemoteControllerSurfaceModel::mirrorCoreError(const std::optional<std::string>& error) {
    if (error) {
        lastError_.set(error);
    } else if (lastError_.value() && lastError_.value() == mirroredCoreError_) {
        lastError_.set(std::nullopt);
    }
    mirroredCoreError_ = error;
}

// --- Derived values ----------------------------------------------------------------

WireVFXSettings RemoteControllerSurfaceModel::defaultVFXSettings() {
    return WireVFXSettings{.backgroundPreset = WireVFXBackgroundPreset::green,
                           .backgroundColor = WireColorRGBA::make(0, 0.71, 0.29, 1.0),
                           .markerShape = WireVFXMarkerShape::plus,
                           .markerColor = WireColorRGBA::make(0, 0.71 * 0.85, 0.29 * 0.85, 1.0),
                           .markerSize = 60.0,
                           .proximityEnabled = false,
                           .markersEnabled = true};
}

std::string RemoteControllerSurfaceModel::stableDeviceKey(const std::string& id) const {
    return RemotePeerList::stableDeviceKey(peers_.value(), id);
}

std::vector<RemotePeer> RemoteControllerSurfaceModel::connectedControlledPeers() const {
    std::vector<RemotePeer> result;
    for (const RemotePeer& peer : peers_.value()) {
        if (peer.status.isConnected() && controlledIDs_.value().contains(peer.id)) result.push_back(peer);
    }
    return result;
}

std::vector<PhoneID> RemoteControllerSurfaceModel::controlledTargetPhoneIDs() const {
    std::vector<std::string> connected;
    for (const RemotePeer& peer : peers_.value()) {
        if (peer.status.isConnected() && controlledIDs_.value().contains(peer.id)) connected.push_back(peer.id);
    }
    std::sort(connected.begin(), connected.end());
    connected.erase(std::unique(connected.begin(), connected.end()), connected.end());
    std::vector<PhoneID> phones;
    for (const std::string& id : connected) {
        if (auto phone = PhoneID::fromDescription(id)) phones.push_back(std::move(*phone));
    }
    return phones;
}

bool RemoteControllerSurfaceModel::anyTargetState(const std::function<bool(const WireState&)>& test) const {
    for (const RemotePeer& peer : peers_.value()) {
        if (peer.state && peer.status.isConnected() && controlledIDs_.value().contains(peer.id) && test(*peer.state)) {
            return true;
        }
    }
    return false;
}

// --- Picture aggregates -------------------------------------------------------------

void RemoteControllerSurfaceModel::refreshGradingAndVFX() {
    std::vector<const WireColorGrading*> gradings;
    std::vector<const WireVFXSettings*> vfx;
    for (const RemotePeer& peer : peers_.value()) {
        if (!peer.status.isConnected() || !controlledIDs_.value().contains(peer.id)) continue;
        if (const auto draft = gradingDrafts_.find(peer.id); draft != gradingDrafts_.end()) {
            gradings.push_back(&draft->second.value());
        }
        if (const auto draft = vfxDrafts_.find(peer.id); draft != vfxDrafts_.end())
            vfx.push_back(&draft->second.value());
    }

    WireColorGrading shownGrading = WireColorGrading::neutral;
    if (!gradings.empty()) {
        shownGrading = *gradings.front();
    } else if (selectedID_.value()) {
        if (const auto draft = gradingDrafts_.find(*selectedID_.value()); draft != gradingDrafts_.end()) {
            shownGrading = draft->second.value();
        }
    }
    colorGrading_.set(shownGrading);

    std::set<RemoteGradingField> mixed;
    for (const RemoteGradingField field : remoteGradingFields) {
        // The grading's brightness is driven by the screen-brightness control.
        if (field == RemoteGradingField::brightness) continue;
        const auto member = gradingMember(field);
        if (std::any_of(gradings.begin(), gradings.end(), [&](const WireColorGrading* grading) {
                return differs(grading->*member, shownGrading.*member);
            })) {
            mixed.insert(field);
        }
    }
    colorGradingMixedFields_.set(std::move(mixed));

    WireVFXSettings shownVFX = defaultVFXSettings();
    if (!vfx.empty()) {
        shownVFX = *vfx.front();
    } else if (selectedID_.value()) {
        if (const auto draft = vfxDrafts_.find(*selectedID_.value()); draft != vfxDrafts_.end()) {
            shownVFX = draft->second.value();
        }
    }
    vfxSettings_.set(shownVFX);
    vfxSettingsMixed_.set(vfx.size() >= 2 && std::any_of(vfx.begin() + 1, vfx.end(), [&](const WireVFXSettings* v) {
                              return !(*v == *vfx.front());
                          }));
}

// --- Peers from engine snapshots ------------------------------------------------------

void RemoteControllerSurfaceModel::syncPeers(const PhoneSnapshotList& snapshots) {
    const std::vector<RemotePeer>& previous = peers_.value();

    // 1. The selected device's identity, to follow it to another of its links.
    std::optional<std::string> rememberedIdentity;
    if (selectedID_.value()) {
        for (const RemotePeer& peer : previous) {
            if (peer.id == *selectedID_.value() && peer.hasDurableIdentity) {
                rememberedIdentity = peer.stableDeviceID;
                break;
            }
        }
    }

    // 2. A peer is rebuilt only when what it is made of changed. Every other
    // step that depends on a peer's content then has nothing to do for it.
    const std::size_t count = snapshots.size();
    std::vector<std::ptrdiff_t> previousIndex(count, -1);
    std::vector<bool> rebuilt(count, true);
    bool sameLinksInPlace = count == previous.size();
    bool anyChange = !sameLinksInPlace;
    for (std::size_t i = 0; i < count; ++i) {
        const auto found = peerIndexByID_.find(snapshots[i].id);
        if (found != peerIndexByID_.end()) {
            previousIndex[i] = static_cast<std::ptrdiff_t>(found->second);
            // The engine hands on the very same row for a phone that did not change.
            const PhoneSnapshotList::Row& before = peerSnapshots_[found->second];
            rebuilt[i] = before != snapshots.row(i) && RemotePeer::snapshotChangesPeer(*before, snapshots[i]);
        }
        if (previousIndex[i] != static_cast<std::ptrdiff_t>(i)) sameLinksInPlace = false;
        if (rebuilt[i] || !sameLinksInPlace) anyChange = true;
    }

    if (anyChange) {
        std::vector<RemotePeer> next;
        next.reserve(count);
        std::vector<PhoneSnapshotList::Row> nextSnapshots;
        nextSnapshots.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            if (rebuilt[i]) {
                next.push_back(RemotePeer::fromSnapshot(snapshots[i]));
                nextSnapshots.push_back(snapshots.row(i));
            } else {
                const auto j = static_cast<std::size_t>(previousIndex[i]);
                next.push_back(previous[j]);
                nextSnapshots.push_back(std::move(peerSnapshots_[j]));
            }
        }

        // 3 to 6 look at the new peers and the peers from before the sync.
        recordDeviceNames(next);
        std::vector<const RemotePeer*> previousPeers(count, nullptr);
        for (std::size_t i = 0; i < count; ++i) {
            if (previousIndex[i] >= 0) previousPeers[i] = &previous[static_cast<std::size_t>(previousIndex[i])];
        }
        keepDraftsInStep(next, rebuilt, previousPeers);

        peerSnapshots_ = std::move(nextSnapshots);
        if (!sameLinksInPlace) {
            peerIndexByID_.clear();
            for (std::size_t i = 0; i < count; ++i) peerIndexByID_.emplace(snapshots[i].id, i);
        }
        // 7. Unchanged peers share their large members, so this compare is cheap.
        peers_.set(std::move(next));
    }

    const std::vector<RemotePeer>& peers = peers_.value();
    pruneBrightnessHolds(peers);          // 8
    releaseStaleOperatorFeedback(peers);  // 9
    repairSelection(rememberedIdentity);  // 10
    refreshGradingAndVFX();               // 11
    // 12. With the same links, the same selection and nothing chosen since the
    // last reconcile, reconciling again would find everything as it left it.
    if (anyChange || !recipientsSettled_) {
        reconcileCommandRecipients();
        autoCheckSoleDevice();
    }
    clearSettledDockNotice();      // 13
    checkPendingAttempt();         // 14
    cancelDragWhenTargetsMoved();  // 15
}

void RemoteControllerSurfaceModel::recordDeviceNames(const std::vector<RemotePeer>& peers) {
    for (const RemotePeer& peer : peers) {
        if (!peer.hasDurableIdentity || !peer.stableDeviceID) continue;
        auto [entry, inserted] = lastKnownDeviceNames_.try_emplace(*peer.stableDeviceID, peer.name);
        if (!inserted && entry->second != peer.name) entry->second = peer.name;
    }
}

void RemoteControllerSurfaceModel::keepDraftsInStep(const std::vector<RemotePeer>& peers,
                                                    const std::vector<bool>& rebuilt,
                                                    const std::vector<const RemotePeer*>& previousPeers) {
    // Drafts go with the devices that stopped reporting. Usually none did:
    // then every draft belongs to a reporting device and nothing is looked for.
    std::size_t reportingCount = 0;
    std::size_t reportingVFXCount = 0;
    bool draftsKept = true;
    for (const RemotePeer& peer : peers) {
        if (!peer.state) continue;
        ++reportingCount;
        draftsKept = draftsKept && gradingDrafts_.contains(peer.id);
        if (!peer.state->vfxSettings) continue;
        ++reportingVFXCount;
        draftsKept = draftsKept && vfxDrafts_.contains(peer.id);
    }
    if (!draftsKept || gradingDrafts_.size() != reportingCount || vfxDrafts_.size() != reportingVFXCount) {
        std::unordered_set<std::string_view> reporting;
        std::unordered_set<std::string_view> reportingVFX;
        for (const RemotePeer& peer : peers) {
            if (!peer.state) continue;
            reporting.insert(peer.id);
            if (peer.state->vfxSettings) reportingVFX.insert(peer.id);
        }
        std::erase_if(gradingDrafts_, [&](const auto& entry) { return !reporting.contains(entry.first); });
        std::erase_if(vfxDrafts_, [&](const auto& entry) { return !reportingVFX.contains(entry.first); });
        pruneGradingThrottle();
    }

    const ControllerInstant now = core_->clock().now();
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const RemotePeer& peer = peers[i];
        if (!peer.state) continue;
        const WireState& state = *peer.state;
        // A peer that was not rebuilt reports the state it reported before.
        const bool unchanged = !rebuilt[i] || (previousPeers[i] && previousPeers[i]->state == peer.state);

        if (const auto draft = gradingDrafts_.find(peer.id); draft == gradingDrafts_.end()) {
            gradingDrafts_.emplace(peer.id, RemoteControlDraft<WireColorGrading>(state.colorGrading));
        } else if (!unchanged) {
            auto& grading = draft->second;
            const WireColorGrading& report = state.colorGrading;
            grading.applyReport(&WireColorGrading::contrast, report, now);
            grading.applyReport(&WireColorGrading::saturation, report, now);
            grading.applyReport(&WireColorGrading::brightness, report, now);
            grading.applyReport(&WireColorGrading::hueRotation, report, now);
            grading.applyReport(&WireColorGrading::temperature, report, now);
            grading.applyReport(&WireColorGrading::gamma, report, now);
            grading.applyReport(&WireColorGrading::whitePoint, report, now);
        }

        if (!state.vfxSettings) continue;
        if (const auto draft = vfxDrafts_.find(peer.id); draft == vfxDrafts_.end()) {
            vfxDrafts_.emplace(peer.id, RemoteControlDraft<WireVFXSettings>(*state.vfxSettings));
        } else if (!unchanged) {
            auto& vfx = draft->second;
            const WireVFXSettings& report = *state.vfxSettings;
            vfx.applyReport(&WireVFXSettings::backgroundPreset, report, now);
            vfx.applyReport(&WireVFXSettings::backgroundColor, report, now);
            vfx.applyReport(&WireVFXSettings::markerShape, report, now);
            vfx.applyReport(&WireVFXSettings::markerColor, report, now);
            vfx.applyReport(&WireVFXSettings::markerSize, report, now);
            vfx.applyReport(&WireVFXSettings::proximityEnabled, report, now);
            vfx.applyReport(&WireVFXSettings::markersEnabled, report, now);
        }
    }
}

void RemoteControllerSurfaceModel::releaseStaleOperatorFeedback(const std::vector<RemotePeer>& peers) {
    if (std::find(blackScreenVerbs.begin(), blackScreenVerbs.end(), lastOperatorVerb_) != blackScreenVerbs.end()) {
        return;
    }
    bool anyTarget = false;
    for (const RemotePeer& peer : peers) {
        if (!peer.status.isConnected() || !controlledIDs_.value().contains(peer.id)) continue;
        anyTarget = true;
        if (peer.state && peer.state->timelineRevision) return;
    }
    if (!anyTarget) return;
    // A refusal is kept until read: it is often why no device has a scene.
    if (lastOperatorPressHasRejection()) return;
    lastOperatorVerb_.clear();
    lastOperatorPresentationCache_.reset();
}

void RemoteControllerSurfaceModel::repairSelection(const std::optional<std::string>& rememberedIdentity) {
    const std::vector<RemotePeer>& peers = peers_.value();
    const std::optional<std::string> current = selectedID_.value();
    const std::vector<std::size_t> roster =
        RemotePeer::collapsedIndices(peers, current, controlledIDs_.value(), currentControlledPeerIDs());
    if (current && std::any_of(roster.begin(), roster.end(), [&](std::size_t i) { return peers[i].id == *current; })) {
        return;
    }
    std::optional<std::string> next;
    for (const std::size_t i : roster) {
        if (peers[i].hasDurableIdentity && peers[i].stableDeviceID == rememberedIdentity) {
            next = peers[i].id;
            break;
        }
    }
    if (!next) {
        for (const std::size_t i : roster) {
            if (peers[i].status.isConnected()) {
                next = peers[i].id;
                break;
            }
        }
    }
    if (!next && !roster.empty()) next = peers[roster.front()].id;
    setSelectedID(std::move(next));
}

void RemoteControllerSurfaceModel::clearSettledDockNotice() {
    if (!dockNotice_.value()) return;
    const bool takeMoving = anyTargetState([](const WireState& state) {
        return state.takeState == WireTakeState::starting || state.takeState == WireTakeState::finishing;
    });
    if (!takeMoving) dockNotice_.set(std::nullopt);
}

void RemoteControllerSurfaceModel::cancelDragWhenTargetsMoved() {
    if (!mapsDragTargets_) return;
    if (*mapsDragTargets_ == controlledTargetPhoneIDs()) return;
    mapsDragCancelled_ = true;
    core_->cancelMapsSeeks();
}

// --- Hooks -------------------------------------------------------------------------

void RemoteControllerSurfaceModel::applyKeepAwake(const PhoneSnapshotList& phones, const RelayRoomSnapshot& room) {
    if (activity_) activity_->apply(phones, room);
}

}  // namespace vesk
