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

RemoteControllerSurfaceModel::~RemoteControllerSurfaceModel() {
    writePendingRecipients();
}

template <class T>
void RemoteControllerSurfaceModel::watch(const Published<T>& field) {
    changeWatches_.push_back(
        std::make_shared<typename Published<T>::Subscription>(field.subscribe([this](const T&) { noteChanged(); })));
}

void RemoteControllerSurfaceModel::noteChanged() {
    forgetDerivedReadings();
    if (changePending_) return;
    changePending_ = true;
    // A burst (a GO's receipts and states from every phone) is told once a
    // frame: each telling redraws every pane, and a pane cannot show more.
    const ControllerInstant now = core_->clock().now();
    const double sinceTold = lastChangeToldAt_ ? now.difference(*lastChangeToldAt_) : changeFrameInterval;
    const double delay = sinceTold >= 0 && sinceTold < changeFrameInterval ? changeFrameInterval - sinceTold : 0;
    scheduler_->schedule(delay, [model = QPointer<RemoteControllerSurfaceModel>(this)] {
        if (!model) return;
        model->changePending_ = false;
        model->lastChangeToldAt_ = model->core_->clock().now();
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
            core_->savePins();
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

void RemoteControllerSurfaceModel::persistRecipients(PersistedRecipients record, RecipientsWrite write) {
    recipientsSettled_ = false;
    if (!hasChosenCommandRecipients_) return;
    if (lastPersistedRecipients_ == record) return;
    lastPersistedRecipients_ = std::move(record);
    if (write == RecipientsWrite::now) {
        if (recipientsWrite_) recipientsWrite_->cancel();
        recipientsWrite_.reset();
        writeRecipients(*lastPersistedRecipients_);
        return;
    }
    if (recipientsWrite_) return;
    recipientsWrite_ =
        scheduler_->schedule(recipientsWriteDelay, [model = QPointer<RemoteControllerSurfaceModel>(this)] {
            if (model) model->writePendingRecipients();
        });
}

void RemoteControllerSurfaceModel::writePendingRecipients() {
    if (!recipientsWrite_) return;
    recipientsWrite_->cancel();
    recipientsWrite_.reset();
    if (lastPersistedRecipients_) writeRecipients(*lastPersistedRecipients_);
}

void RemoteControllerSurfaceModel::flushPersistedRecipients() {
    if (recipientsWrite_) recipientsWrite_->cancel();
    recipientsWrite_.reset();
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

namespace {

// Whether the peer differs in what decides who is a recipient, which link
// stands for a device, the roster's order or the names kept for the devices.
bool RemoteControllerSurfaceModelRosterFieldsDiffer(const RemotePeer& a, const RemotePeer& b) {
    return a.id != b.id || a.status != b.status || a.hasDurableIdentity != b.hasDurableIdentity ||
           a.stableDeviceID != b.stableDeviceID || a.name != b.name || a.connectionKind != b.connectionKind ||
           a.isSavedOfflinePlaceholder != b.isSavedOfflinePlaceholder;
}

bool RemoteControllerSurfaceModelReportsVFX(const RemotePeer& peer) {
    return peer.state && peer.state->vfxSettings.has_value();
}

}  // namespace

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

    // 2. A peer is rebuilt only when what it is made of changed. The engine
    // hands on the very same row for a phone that did not change, usually in
    // the same place, so most phones are passed over without a lookup.
    const std::size_t count = snapshots.size();
    bool sameLinksInPlace = count == previous.size();
    std::vector<std::ptrdiff_t> previousIndex(count, -1);
    std::vector<std::size_t> rebuilt;
    for (std::size_t i = 0; i < count; ++i) {
        if (i < peerSnapshots_.size() && peerSnapshots_[i] == snapshots.row(i)) {
            previousIndex[i] = static_cast<std::ptrdiff_t>(i);
            continue;
        }
        const auto found = peerIndexByID_.find(snapshots[i].id);
        if (found != peerIndexByID_.end()) {
            previousIndex[i] = static_cast<std::ptrdiff_t>(found->second);
            if (RemotePeer::snapshotChangesPeer(*peerSnapshots_[found->second], snapshots[i])) rebuilt.push_back(i);
        } else {
            rebuilt.push_back(i);
        }
        if (previousIndex[i] != static_cast<std::ptrdiff_t>(i)) sameLinksInPlace = false;
    }

    // The rebuilt peers, and what about them changed.
    bool rosterChanged = !sameLinksInPlace;
    bool reportingChanged = !sameLinksInPlace;
    std::vector<RemotePeer> fresh;
    fresh.reserve(rebuilt.size());
    std::vector<bool> stateChanged;
    stateChanged.reserve(rebuilt.size());
    for (const std::size_t i : rebuilt) {
        RemotePeer peer = RemotePeer::fromSnapshot(snapshots[i]);
        const RemotePeer* before =
            previousIndex[i] >= 0 ? &previous[static_cast<std::size_t>(previousIndex[i])] : nullptr;
        rosterChanged = rosterChanged || !before || RemoteControllerSurfaceModelRosterFieldsDiffer(*before, peer);
        reportingChanged =
            reportingChanged || !before || before->state.has_value() != peer.state.has_value() ||
            RemoteControllerSurfaceModelReportsVFX(*before) != RemoteControllerSurfaceModelReportsVFX(peer);
        stateChanged.push_back(!before || !(before->state == peer.state));
        fresh.push_back(std::move(peer));
    }
    const bool anyChange = !sameLinksInPlace || !rebuilt.empty();

    if (anyChange) {
        // 3 to 7. Only the rebuilt peers are written; the others stay where
        // they are when the links kept their places, and are moved otherwise.
        peers_.update([&](std::vector<RemotePeer>& peers) {
            if (sameLinksInPlace) {
                for (std::size_t k = 0; k < rebuilt.size(); ++k) {
                    peers[rebuilt[k]] = std::move(fresh[k]);
                    peerSnapshots_[rebuilt[k]] = snapshots.row(rebuilt[k]);
                }
                return true;
            }
            std::vector<RemotePeer> next;
            next.reserve(count);
            std::vector<PhoneSnapshotList::Row> nextSnapshots;
            nextSnapshots.reserve(count);
            std::size_t k = 0;
            for (std::size_t i = 0; i < count; ++i) {
                if (k < rebuilt.size() && rebuilt[k] == i) {
                    next.push_back(std::move(fresh[k++]));
                    nextSnapshots.push_back(snapshots.row(i));
                } else {
                    const auto j = static_cast<std::size_t>(previousIndex[i]);
                    next.push_back(std::move(peers[j]));
                    nextSnapshots.push_back(std::move(peerSnapshots_[j]));
                }
            }
            peers = std::move(next);
            peerSnapshots_ = std::move(nextSnapshots);
            peerIndexByID_.clear();
            for (std::size_t i = 0; i < count; ++i) peerIndexByID_.emplace(snapshots[i].id, i);
            return true;
        });
    }

    const std::vector<RemotePeer>& peers = peers_.value();
    if (anyChange) {
        // A peer that was not rebuilt has its name recorded and its drafts in step already.
        recordDeviceNames(peers, rebuilt);
        std::vector<std::size_t> reported;
        for (std::size_t k = 0; k < rebuilt.size(); ++k) {
            if (stateChanged[k]) reported.push_back(rebuilt[k]);
        }
        keepDraftsInStep(peers, reportingChanged, reported);
    }
    pruneBrightnessHolds(peers);          // 8
    releaseStaleOperatorFeedback(peers);  // 9
    // 10 to 12. With the same links in the roster, the same selection and
    // nothing chosen since the last reconcile, the selection and the
    // recipients would come out as they are; a change of state alone moves
    // only the picture controls.
    if (rosterChanged || !recipientsSettled_) {
        repairSelection(rememberedIdentity);
        refreshGradingAndVFX();
        reconcileCommandRecipients(RecipientsWrite::soon);
        autoCheckSoleDevice();
    } else if (reportingChanged || std::find(stateChanged.begin(), stateChanged.end(), true) != stateChanged.end()) {
        refreshGradingAndVFX();
    }
    clearSettledDockNotice();      // 13
    checkPendingAttempt();         // 14
    cancelDragWhenTargetsMoved();  // 15
}

const RemotePeer* RemoteControllerSurfaceModel::peerWithID(const std::string& id) const {
    const std::optional<PhoneID> phone = PhoneID::fromDescription(id);
    if (!phone) return nullptr;
    const auto found = peerIndexByID_.find(*phone);
    const std::vector<RemotePeer>& peers = peers_.value();
    if (found == peerIndexByID_.end() || found->second >= peers.size()) return nullptr;
    const RemotePeer& peer = peers[found->second];
    return peer.id == id ? &peer : nullptr;
}

void RemoteControllerSurfaceModel::recordDeviceNames(const std::vector<RemotePeer>& peers,
                                                     const std::vector<std::size_t>& rebuilt) {
    for (const std::size_t i : rebuilt) {
        const RemotePeer& peer = peers[i];
        if (!peer.hasDurableIdentity || !peer.stableDeviceID) continue;
        auto [entry, inserted] = lastKnownDeviceNames_.try_emplace(*peer.stableDeviceID, peer.name);
        if (!inserted && entry->second != peer.name) entry->second = peer.name;
    }
}

void RemoteControllerSurfaceModel::keepDraftsInStep(const std::vector<RemotePeer>& peers, bool reportingChanged,
                                                    const std::vector<std::size_t>& reported) {
    // Drafts go with the devices that stopped reporting; only a sync in which
    // a device began or stopped reporting can leave one behind.
    if (reportingChanged) {
        std::unordered_set<std::string_view> reporting;
        std::unordered_set<std::string_view> reportingVFX;
        for (const RemotePeer& peer : peers) {
            if (!peer.state) continue;
            reporting.insert(peer.id);
            if (peer.state->vfxSettings) reportingVFX.insert(peer.id);
        }
        const std::size_t before = gradingDrafts_.size() + vfxDrafts_.size();
        std::erase_if(gradingDrafts_, [&](const auto& entry) { return !reporting.contains(entry.first); });
        std::erase_if(vfxDrafts_, [&](const auto& entry) { return !reportingVFX.contains(entry.first); });
        if (gradingDrafts_.size() + vfxDrafts_.size() != before) pruneGradingThrottle();
    }

    // Reports reach the drafts of the devices whose state changed; a device
    // whose state is the one it reported before has nothing new to say.
    const ControllerInstant now = core_->clock().now();
    for (const std::size_t i : reported) {
        const RemotePeer& peer = peers[i];
        if (!peer.state) continue;
        const WireState& state = *peer.state;
        if (const auto draft = gradingDrafts_.find(peer.id); draft == gradingDrafts_.end()) {
            gradingDrafts_.emplace(peer.id, RemoteControlDraft<WireColorGrading>(state.colorGrading));
        } else {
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
        } else {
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
