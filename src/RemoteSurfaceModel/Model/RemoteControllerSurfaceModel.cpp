/*
 * Turns the engine's phone snapshots into the peers, selection, checked recipients and picture
 * controls that the panes read, and turns operator presses into engine intents for the connected
 * checked devices. Engine publications arrive through subscribeToEngine; syncPeers rebuilds what
 * changed in them. A choice of recipients goes to the group coordinator first and is then
 * reconciled, because controlledIDs_ is derived from the coordinator's desired devices. Changes of
 * watched fields meet in noteChanged, which drops the cached roster readings and gathers bursts
 * into one changed() signal.
 */
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

#include "RemoteSurfaceModel/Commands/RemoteSurfacePressSentences.hpp"
#include "RemoteSurfaceModel/Model/RemoteRelayRoomReading.hpp"
#include "RemoteSurfaceModel/Values/RemoteBooleanAggregate.hpp"
#include "RemoteWireProtocol/WirePlatform.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>
#include <utility>

namespace vesk {

// --- Identity ---------------------------------------------------------------------

ControllerIdentity RemoteControllerSurfaceModel::makeOperatorIdentity(UserDefaults& defaults,
                                                                      const RemoteOperatorHost& host) {
    // A missing entry and a stored empty text are treated alike. Both lead to a new id, the prefix
    // followed by a random UUID in lower case, which is stored so that later launches read the
    // same id back.
    std::string deviceID = defaults.text(operatorDeviceIDKey).value_or(std::string());
    if (deviceID.empty()) {
        deviceID = std::string(operatorDeviceIDPrefix) + Uuid::random().lowerText();
        // A failed write costs only this id's permanence; the next launch makes another.
        (void)defaults.set(operatorDeviceIDKey, UserDefaultsValue::text(deviceID));
    }
    // Both texts fall back when they are absent or empty. The computer name is trimmed first, so a
    // name of nothing but white space also ends as fallbackDeviceName; the version is taken as it
    // comes.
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
      recipientStore_(recipientDefaults_, scheduler_),
      activity_(std::move(parts.activity)),
      keyMonitoring_(std::move(parts.keyMonitoring)) {
    // Loaded before the first sync, because the reconcile inside that sync compares this map with
    // the last saved record and may write it. Starting from an empty map, it could replace the
    // stored names with those of the few devices seen so far.
    lastKnownDeviceNames_ = recipientStore_.savedNames();
    // Never fails: unreadable saved groups end in the coordinator's recovery message.
    controlGroupCoordinator_ =
        std::make_unique<RemoteControlGroupCoordinator>(std::move(parts.groupStore), std::move(parts.groupEnvironment));
    // Needs the coordinator built just above, and has to come before subscribeToEngine. The first
    // sync there resolves the restored targets into checked links; without them in place,
    // autoCheckSoleDevice would find no desired target and could check a lone connected device
    // instead.
    restoreCheckedRecipients();
    restoreLiveMonitors();

    // The watches stand before subscribeToEngine runs, so the values its first sync sets already
    // lead to a changed() and already drop cached readings. A field added to the model that the
    // panes read needs a watch here too, or a call to noteChanged wherever it changes.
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
    watch(pressLog_.goPress());
    watch(pressLog_.takePress());
    watch(pressLog_.operatorPress());

    subscribeToEngine();
    syncPeers(core_->phones().value());
}

RemoteControllerSurfaceModel::~RemoteControllerSurfaceModel() {
    // Before the other parts go: a write's observers may still read the model.
    recipientStore_.writePending();
}

// The new value is ignored: listeners get one plain changed() and read what they need. The
// subscription is kept in changeWatches_ through a shared pointer, since each value type has a
// subscription type of its own and the list has to hold them all.
template <class T>
void RemoteControllerSurfaceModel::watch(const Published<T>& field) {
    changeWatches_.push_back(
        std::make_shared<typename Published<T>::Subscription>(field.subscribe([this](const T&) { noteChanged(); })));
}

// Takes a change from any watch, or from code that altered something unpublished, and arranges for
// one telling. The flag read first is set by syncPeers just before it updates the peers;
// std::exchange uses it up, so it spares the cached readings for that one change alone.
void RemoteControllerSurfaceModel::noteChanged() {
    // Told of the peers' change, which left the roster as it was: once only, any other change forgets.
    if (!std::exchange(peersChangeKeepsRoster_, false)) forgetDerivedReadings();
    // The cached readings are dropped above this return, not below it. A second change while a
    // telling is pending must still drop them, because a pane or a press may read names or
    // recipients before the telling comes.
    if (changePending_) return;
    changePending_ = true;
    // A burst (a GO's receipts and states from every phone) is told once a
    // frame: each telling redraws every pane, and a pane cannot show more.
    const ControllerInstant now = core_->clock().now();
    // The delay is what is left of the frame. A telling a quarter of an interval ago gives a delay
    // of three quarters of it; one two intervals ago gives 0. The first telling counts as a full
    // interval old, and a clock that went backwards gives a negative age, so both also get 0.
    const double sinceTold = lastChangeToldAt_ ? now.difference(*lastChangeToldAt_) : changeFrameInterval;
    const double delay = sinceTold >= 0 && sinceTold < changeFrameInterval ? changeFrameInterval - sinceTold : 0;
    scheduler_->schedule(delay, [model = QPointer<RemoteControllerSurfaceModel>(this)] {
        if (!model) return;
        // Before the telling is over: what the settle changes goes with it.
        model->settlePressLogForTelling();
        // Cleared before the signal goes out. A listener that changes a watched field while it
        // handles changed() then finds no telling pending and schedules the next one; if the flag
        // were cleared afterwards, that change would return early in noteChanged and never be
        // told.
        model->changePending_ = false;
        model->lastChangeToldAt_ = model->core_->clock().now();
        emit model->changed();
    });
}

// Marks the press results as out of date at once and schedules at most one settle for the turn.
// The two flags are separate because a reader may settle early: that clears pressLogStale_, while
// the scheduled task still runs to tell of what the early settle changed.
void RemoteControllerSurfaceModel::notePressLogStale() {
    pressLogStale_ = true;
    if (pressLogSettleScheduled_) return;
    pressLogSettleScheduled_ = true;
    // A GO's receipts come one per phone, most of them in one turn: the press
    // results are made again once for the turn, not once per receipt.
    scheduler_->schedule(0, [model = QPointer<RemoteControllerSurfaceModel>(this)] {
        if (!model) return;
        model->pressLogSettleScheduled_ = false;
        model->settlePressLog();
        // Set by a settle that found something new, including one made earlier in the turn by a
        // reader that told nobody. If a frame's telling came in between, settlePressLogForTelling
        // has cleared the flag, and no second telling follows for the same results.
        if (std::exchange(model->pressLogChanged_, false)) model->noteChanged();
    });
}

void RemoteControllerSurfaceModel::settlePressLogForTelling() {
    // The panes read the press results while they are told of a change: made
    // here, they go with this telling, and none follows for them alone.
    settlePressLog();
    pressLogChanged_ = false;
}

// Moves the waiting press into the log, if there is one. The slot is emptied before anything else
// runs, so a nested call finds nothing to record twice. Kind, targets and date are those of the
// press itself; the names are read now, when it is recorded.
void RemoteControllerSurfaceModel::recordPendingPress() const {
    if (!pendingPressRecord_) return;
    const PendingPressRecord pending = std::move(*std::exchange(pendingPressRecord_, std::nullopt));
    // Named once for both records: every label counts its namesakes among all the phones.
    const RemotePressLog::Names names{phoneLabels(pending.targets), offlineRecipientNames()};
    if (pressLog_.record(pending.kind, pending.press, names, pending.date, core_->ledger())) pressLogChanged_ = true;
}

// Any reader of the press results calls this first, which is why it is const and works on mutable
// state. It costs almost nothing with no press waiting and nothing stale. The waiting press is
// recorded before the refresh, so that the refresh takes it in as well.
void RemoteControllerSurfaceModel::settlePressLog() const {
    recordPendingPress();
    if (!pressLogStale_) return;
    pressLogStale_ = false;
    // Read before the turn ends: brought up to date here, told at the turn's end.
    if (pressLog_.refresh(core_->ledger())) pressLogChanged_ = true;
}

void RemoteControllerSurfaceModel::subscribeToEngine() {
    // Our Published stores before it notifies and says nothing on subscribing:
    // each handler below is run once by hand with the current value, and
    // every handler uses only the value it is handed.
    if (termination_) {
        // The monitors are saved directly here rather than through persistLiveMonitorIDsSoon,
        // whose scheduled turn may not come once the application is ending. The flush does the
        // same for recipient writes that a sync had put off.
        terminationSubscription_ = termination_->subscribeToWillTerminate([this] {
            persistLiveMonitorIDs();
            recipientStore_.flush();
            core_->savePins();
        });
    }
    const ControllerCore& engine = *core_;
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

    // Keeping awake depends on both the phones and the relay room, so each has its own
    // subscription. Each handler uses the value it is handed for its own half and reads the other
    // half from the engine.
    keepAwakePhonesSubscription_ = engine.phones().subscribe(
        [this](const PhoneSnapshotList& phones) { applyKeepAwake(phones, core_->relayRoom().value()); });
    keepAwakeRoomSubscription_ = engine.relayRoom().subscribe(
        [this](const RelayRoomSnapshot& room) { applyKeepAwake(core_->phones().value(), room); });
    applyKeepAwake(engine.phones().value(), engine.relayRoom().value());

    // The revision number carries no detail, so the handler ignores it and goes to the ledger.
    // Waiting renames are settled at once, while the press results are only marked stale, because
    // one press can bring a revision for every receipt.
    const auto ledgerChanged = [this] {
        resolveRenameWaiters(core_->ledger());
        notePressLogStale();
    };
    ledgerSubscription_ = engine.ledgerRevision().subscribe([ledgerChanged](const std::uint64_t&) { ledgerChanged(); });
    ledgerChanged();

    errorSubscription_ =
        engine.lastError().subscribe([this](const std::optional<std::string>& error) { mirrorCoreError(error); });
    mirrorCoreError(engine.lastError().value());
}

// --- Restores and saves ----------------------------------------------------------

void RemoteControllerSurfaceModel::restoreCheckedRecipients() {
    // With nothing stored, hasChosenCommandRecipients_ stays false and persistRecipients writes
    // nothing until a choice is made. With a stored record, even one with an empty list, the flag
    // is set and later reconciles save what differs from it.
    const std::optional<RemoteRecipientStore::Restored> restored = recipientStore_.restore();
    if (!restored) return;
    controlGroupCoordinator_->restoreTargets(restored->ids, restored->routes, restored->restrictions);
    hasChosenCommandRecipients_ = true;
}

void RemoteControllerSurfaceModel::restoreLiveMonitors() {
    const std::optional<std::vector<std::string>> stored = recipientDefaults_->stringArray(liveMonitorPhoneIDsKey);
    if (!stored) return;
    std::set<PhoneID> phones;
    // A stored text that no longer parses as a phone is skipped and the rest still resume. The
    // phones are queued, not started, since at this point in the construction the engine's phones
    // have not been read yet.
    for (const std::string& text : *stored) {
        if (auto phone = PhoneID::fromDescription(text)) phones.insert(std::move(*phone));
    }
    liveMonitors_->queueResume(phones);
}

void RemoteControllerSurfaceModel::persistLiveMonitorIDs() {
    // Sorted, so that the same phones compare equal to the stored list whatever order they come
    // in, and the write is skipped. A list never stored is not equal to an empty one, so the first
    // save writes even when nothing is monitored.
    std::vector<std::string> ids = RemotePeerList::phoneIDStrings(liveMonitors_->monitoredPhones());
    std::sort(ids.begin(), ids.end());
    if (recipientDefaults_->stringArray(liveMonitorPhoneIDsKey) == ids) return;
    // Saving is best effort: a store that cannot be written keeps the last list.
    (void)recipientDefaults_->set(liveMonitorPhoneIDsKey, UserDefaultsValue::stringArray(ids));
}

void RemoteControllerSurfaceModel::persistRecipients(RemoteRecipientStore::Record record,
                                                     RemoteRecipientStore::Write write) {
    // Clears the settled flag even when nothing is written; reconcileCommandRecipients sets it
    // again after its own call here. Before anything has been chosen the method stops at the next
    // line, which leaves the stored recipients untouched.
    recipientsSettled_ = false;
    if (!hasChosenCommandRecipients_) return;
    recipientStore_.persist(std::move(record), write);
}

// --- Observed fields -----------------------------------------------------------

void RemoteControllerSurfaceModel::setSelectedID(std::optional<std::string> id) {
    // The earlier value is copied out first, because the set below replaces it and
    // selectedIDDidSet needs both to tell a real change. Writing selectedID_ directly would skip
    // that step and leave the drag, the keyboard forwarding and the picture controls with the old
    // device.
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
    // The recipients are captured when forwarding goes from off to on. Turning it on while it is
    // on keeps the earlier set, so a repeated call cannot let in a device checked since. Turning
    // it off leaves the set alone; the next start replaces it.
    if (wasEnabled || !enabled) return;
    // Forwarded keys go only to the devices checked when forwarding began.
    std::set<std::string> recipients;
    for (std::string& key : RemotePeerList::stableDeviceKeys(peers_.value(), controlledIDs_.value())) {
        recipients.insert(std::move(key));
    }
    // The desired devices include ones that are checked but have no live link at the moment. With
    // them in the set, such a device may come back during forwarding without being taken for a
    // newly checked one, which would turn forwarding off.
    for (std::string& id : controlGroupCoordinator_->desiredStableDeviceIDs()) recipients.insert(std::move(id));
    keyboardRecipientIdentities_ = std::move(recipients);
}

// A real change of selection ends what was aimed at the earlier device: the map drag is cancelled
// and keyboard forwarding is turned off. The picture controls are read again because, with no
// checked device holding a draft, they show the selected device's. The cleared flag makes the next
// sync reconcile in full.
void RemoteControllerSurfaceModel::selectedIDDidSet(const std::optional<std::string>& previous) {
    if (selectedID_.value() == previous) return;
    recipientsSettled_ = false;
    cancelMapsDrag();
    setKeyboardForwardingEnabled(false);
    refreshGradingAndVFX();
}

// Runs after each set of the checked links and does nothing when they came out the same. The
// keyboard recipients are looked at first, as a newly checked device may have to end forwarding;
// the engine is handed the new phones last, without any id that does not parse.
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

// The set of key recipients can shrink during forwarding but never grow. Say forwarding began with
// A and B: unchecking B removes it from the set, and checking B again then finds a stranger and
// turns forwarding off. If B merely drops its link, it is still a desired device and stays in the
// set.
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

// Ends the drag on both sides: routeSeek_ is marked as cancelled and the engine gives up its map
// seeks. The gesture itself may still be going on in the pane, so endRouteSeek checks the mark
// when it finishes.
void RemoteControllerSurfaceModel::cancelMapsDrag() {
    routeSeek_.cancel();
    core_->cancelMapsSeeks();
}

// An engine error replaces whatever is shown. When the engine clears its error, the shown text
// goes only if it is still the one mirrored last. For example, with engine error X mirrored and
// then the model's own text Y set, clearing X leaves Y on show.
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
    // The marker colour is the background green at 85 percent: 0.71 becomes 0.6035 and 0.29
    // becomes 0.2465, with full alpha. It is written as a product so that the two stay related; a
    // new background green has to be changed in both places.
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

std::vector<PhoneID> RemoteControllerSurfaceModel::controlledTargetPhoneIDs() const {
    std::vector<PhoneID> phones;
    for (const std::string& id : checkedTargetIDs()) {
        if (auto phone = PhoneID::fromDescription(id)) phones.push_back(std::move(*phone));
    }
    return phones;
}

// Asks the test of the connected checked devices that have reported a state. A silent device is
// passed over, so false means that no reporting target matches, which includes the case of no
// target and the case of none having reported.
bool RemoteControllerSurfaceModel::anyTargetState(const std::function<bool(const WireState&)>& test) const {
    for (const RemotePeer& peer : peers_.value()) {
        if (peer.state && isConnectedControlledPeer(peer) && test(*peer.state)) {
            return true;
        }
    }
    return false;
}

// --- Picture aggregates -------------------------------------------------------------

void RemoteControllerSurfaceModel::refreshGradingAndVFX() {
    // The controls show drafts, not the devices' states directly. The first connected checked
    // device with a draft, in peer order, decides the value shown; with none, the selected
    // device's draft does, and failing that the neutral or default value. The pointers lead into
    // pictureDrafts_, so nothing in this method may edit the drafts while they are in use.
    std::vector<const WireColorGrading*> gradings;
    std::vector<const WireVFXSettings*> vfx;
    for (const RemotePeer& peer : peers_.value()) {
        if (!isConnectedControlledPeer(peer)) continue;
        if (const auto draft = pictureDrafts_.gradings().find(peer.id); draft != pictureDrafts_.gradings().end()) {
            gradings.push_back(&draft->second.value());
        }
        if (const auto draft = pictureDrafts_.vfx().find(peer.id); draft != pictureDrafts_.vfx().end())
            vfx.push_back(&draft->second.value());
    }

    WireColorGrading shownGrading = WireColorGrading::neutral;
    if (!gradings.empty()) {
        shownGrading = *gradings.front();
    } else if (selectedID_.value()) {
        if (const auto draft = pictureDrafts_.gradings().find(*selectedID_.value());
            draft != pictureDrafts_.gradings().end()) {
            shownGrading = draft->second.value();
        }
    }
    colorGrading_.set(shownGrading);

    std::set<RemoteGradingField> mixed;
    // A field is mixed when some device's value differs from the one shown, which is the first
    // device's. Two devices that agree on contrast but not on gamma give just gamma. A single
    // draft is compared with itself and gives none.
    for (const RemoteGradingField field : remoteGradingFields) {
        // The grading's brightness is driven by the screen-brightness control.
        if (field == RemoteGradingField::brightness) continue;
        const auto member = gradingMember(field);
        if (std::any_of(gradings.begin(), gradings.end(), [&](const WireColorGrading* grading) {
                return remotePictureValuesDiffer(grading->*member, shownGrading.*member);
            })) {
            mixed.insert(field);
        }
    }
    colorGradingMixedFields_.set(std::move(mixed));

    WireVFXSettings shownVFX = defaultVFXSettings();
    if (!vfx.empty()) {
        shownVFX = *vfx.front();
    } else if (selectedID_.value()) {
        if (const auto draft = pictureDrafts_.vfx().find(*selectedID_.value()); draft != pictureDrafts_.vfx().end()) {
            shownVFX = draft->second.value();
        }
    }
    vfxSettings_.set(shownVFX);
    // The settings are compared whole, so one differing marker size makes them all mixed. The size
    // test has to stand first: with no drafts, stepping past begin() would already be invalid, and
    // the && keeps it from being reached.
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

// Brings the peers in line with a new snapshot list. Place i in peers_, peerSnapshots_ and
// peerIndexByID_ must describe the same link, since both the next sync and peerWithID rely on it.
// The early steps find out what changed, so that the later ones can be skipped when, say, nothing
// but the devices' reported states moved.
void RemoteControllerSurfaceModel::syncPeers(const PhoneSnapshotList& snapshots) {
    // A reference to the live list, not a copy. It is used up to the point where peers_ is updated
    // and no further; after that its places and contents are those of the new list, and the
    // comparisons with the earlier peers would mean nothing.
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
    // Maps each new place to the peer's earlier place, with -1 for a link not seen before. If A,
    // B, C becomes B, D, the entries are 1 and -1, the links are no longer in place, and D is
    // listed as rebuilt; B is rebuilt as well only if its own contents changed.
    std::vector<std::ptrdiff_t> previousIndex(count, -1);
    std::vector<std::size_t> rebuilt;
    // A new row that changes no peer (most often only its contact time moved)
    // is kept all the same, so that it is not compared again at the next sync.
    std::vector<std::size_t> samePeerNewRow;
    bool extensionStatesChanged = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (i < peerSnapshots_.size() && peerSnapshots_[i] == snapshots.row(i)) {
            previousIndex[i] = static_cast<std::ptrdiff_t>(i);
            continue;
        }
        const auto found = peerIndexByID_.find(snapshots[i].id);
        if (found != peerIndexByID_.end()) {
            previousIndex[i] = static_cast<std::ptrdiff_t>(found->second);
            const PhoneSnapshot& before = *peerSnapshots_[found->second];
            if (RemotePeer::snapshotChangesPeer(before, snapshots[i])) {
                rebuilt.push_back(i);
            } else {
                samePeerNewRow.push_back(i);
                extensionStatesChanged = extensionStatesChanged || before.extState != snapshots[i].extState;
            }
        } else {
            rebuilt.push_back(i);
        }
        if (previousIndex[i] != static_cast<std::ptrdiff_t>(i)) sameLinksInPlace = false;
    }

    // The rebuilt peers, and what about them changed.
    bool rosterChanged = !sameLinksInPlace;
    // Two questions are kept apart. rosterChanged covers what decides names, recipients and order;
    // reportingChanged covers whether a device has a state, or VFX settings in it, at all. A link
    // that came, went or moved sets both from the start; otherwise the rebuilt peers decide.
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
        // Runs parallel to rebuilt and fresh: entry k speaks of the peer at rebuilt[k]. A new link
        // counts as changed. Below, these entries choose the peers whose drafts must follow a new
        // report, and decide whether the picture controls need another look.
        stateChanged.push_back(!before || !(before->state == peer.state));
        fresh.push_back(std::move(peer));
    }
    const bool anyChange = !sameLinksInPlace || !rebuilt.empty();

    // The readings made from the roster (names, recipients, placeholders) outlive a change of
    // what the phones report: after a GO every phone's state changes, and none of its names.
    peersChangeKeepsRoster_ = !rosterChanged;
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
            std::size_t k = 0;
            for (std::size_t i = 0; i < count; ++i) {
                // rebuilt was filled in ascending order, so one cursor is enough to merge the two
                // sources. A place not in rebuilt has an earlier peer for certain, because a new
                // link is always listed there; the index used in the other branch is therefore
                // never -1.
                if (k < rebuilt.size() && rebuilt[k] == i) {
                    next.push_back(std::move(fresh[k++]));
                } else {
                    next.push_back(std::move(peers[static_cast<std::size_t>(previousIndex[i])]));
                }
            }
            peers = std::move(next);
            // The rows and the index are replaced inside the update, before the subscribers are
            // told. A handler that looks a peer up by id then finds the new place, not one from
            // the old list.
            peerSnapshots_ = snapshots.rows();
            peerIndexByID_.clear();
            for (std::size_t i = 0; i < count; ++i) peerIndexByID_.emplace(snapshots[i].id, i);
            return true;
        });
    }

    // Taken back in case the update above did not run or nobody used the flag. Left set, it would
    // let the next unrelated change keep cached names and recipients that it ought to drop.
    peersChangeKeepsRoster_ = false;
    if (sameLinksInPlace) {
        // Needed only when the links kept their places and rows were replaced one by one. In the
        // other case the update has already taken over the whole list of rows, these among them.
        for (const std::size_t i : samePeerNewRow) peerSnapshots_[i] = snapshots.row(i);
    }
    // The panes hear of the peers through `peers`; an extension's table state
    // is read from the engine, so its change is told here.
    if (extensionStatesChanged) noteChanged();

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
        reconcileCommandRecipients(RemoteRecipientStore::Write::soon);
        autoCheckSoleDevice();
    } else if (reportingChanged || std::find(stateChanged.begin(), stateChanged.end(), true) != stateChanged.end()) {
        refreshGradingAndVFX();
    }
    clearSettledDockNotice();      // 13
    checkPendingAttempt();         // 14
    cancelDragWhenTargetsMoved();  // 15
}

// Finds a peer without walking the list. The bounds check and the final comparison of ids make an
// index that is out of step give null rather than some other device. The pointer leads into peers_
// and must not be kept past the next sync.
const RemotePeer* RemoteControllerSurfaceModel::peerWithID(const std::string& id) const {
    const std::optional<PhoneID> phone = PhoneID::fromDescription(id);
    if (!phone) return nullptr;
    const auto found = peerIndexByID_.find(*phone);
    const std::vector<RemotePeer>& peers = peers_.value();
    if (found == peerIndexByID_.end() || found->second >= peers.size()) return nullptr;
    const RemotePeer& peer = peers[found->second];
    return peer.id == id ? &peer : nullptr;
}

// Keeps the latest name of each device with a durable identity, so that missingMemberConnection
// can still name it once its link is gone. Going through the rebuilt peers is enough, because a
// changed name causes a rebuild.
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
    if (pictureDrafts_.keepInStep(peers, reportingChanged, reported, core_->clock().now())) pruneGradingThrottle();
}

void RemoteControllerSurfaceModel::releaseStaleOperatorFeedback(const std::vector<RemotePeer>& peers) {
    // Runs on every sync, and a GO's receipts bring one each: the press
    // results are made again only when a refusal among them decides, not
    // once per sync (the turn's end makes them again anyway).
    if (!pressLog_.lastKind() || remotePressIsBlackScreen(*pressLog_.lastKind())) return;
    // The feedback stays if any connected checked device reports a timeline revision, and also if
    // there is no such device to judge by. Only when targets exist and none has a timeline are the
    // results settled, which is the costly part, and the log asked whether it still wants to keep
    // them.
    bool anyTarget = false;
    for (const RemotePeer& peer : peers) {
        if (!isConnectedControlledPeer(peer)) continue;
        anyTarget = true;
        if (peer.state && peer.state->timelineRevision) return;
    }
    if (!anyTarget) return;
    settlePressLog();
    if (pressLog_.keepsFeedback(core_->ledger())) return;
    pressLog_.releaseFeedback();
}

// Picks in order: the current link if the collapsed roster still holds it, a link of the
// remembered device, the first connected device, the first of all, and none for an empty roster.
// So when a selected device's nearby link goes and its relay link remains, the selection moves to
// the relay link, not to whichever device comes first.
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

// The notice is set when perform refuses a GO during a take. It stays while a connected checked
// device is still starting or finishing one, and goes on the first sync that finds none doing so,
// which is also the case when those devices have left.
void RemoteControllerSurfaceModel::clearSettledDockNotice() {
    if (!dockNotice_.value()) return;
    const bool takeMoving = anyTargetState([](const WireState& state) {
        return state.takeState == WireTakeState::starting || state.takeState == WireTakeState::finishing;
    });
    if (!takeMoving) dockNotice_.set(std::nullopt);
}

// Compares the targets kept at the start of the drag with those of now. Both lists come from
// checkedTargetIDs in sorted order, so plain equality will do. A device that changes from one link
// to another counts as moved, since its phone id is a different one.
void RemoteControllerSurfaceModel::cancelDragWhenTargetsMoved() {
    if (!routeSeek_.targets()) return;
    if (*routeSeek_.targets() == controlledTargetPhoneIDs()) return;
    routeSeek_.cancel();
    core_->cancelMapsSeeks();
}

// --- Hooks -------------------------------------------------------------------------

void RemoteControllerSurfaceModel::applyKeepAwake(const PhoneSnapshotList& phones, const RelayRoomSnapshot& room) {
    if (activity_) activity_->apply(phones, room);
}

// --- Presses ------------------------------------------------------------------------

int RemoteControllerSurfaceModel::sentCountOf(const Uuid& press) const {
    return RemotePressLog::sentCount(core_->ledger().pressSummary(press));
}

int RemoteControllerSurfaceModel::perform(const OperatorIntent& intent) {
    return perform(intent, false);
}

// Sends one press to the connected checked devices and returns the number of sends the ledger
// counts for it. Zero can also mean that a GO was refused during a take or that there was no
// target. The toggle flag has an effect only on a black-screen intent.
int RemoteControllerSurfaceModel::perform(const OperatorIntent& intent, bool toggle) {
    if (std::holds_alternative<OperatorIntent::Go>(intent.value)) {
        const bool starting =
            anyTargetState([](const WireState& state) { return state.takeState == WireTakeState::starting; });
        const bool finishing =
            anyTargetState([](const WireState& state) { return state.takeState == WireTakeState::finishing; });
        // One device in the middle of a take is enough to hold back the GO for all. If some are
        // starting and others finishing, the notice speaks of the start. Nothing is sent or
        // recorded, and the notice remains until clearSettledDockNotice finds the takes settled.
        if (starting || finishing) {
            dockNotice_.set(std::string(starting ? RemoteSurfacePressSentences::goWhileTakeStarts
                                                 : RemoteSurfacePressSentences::goWhileTakeFinishes));
            return 0;
        }
    }

    const std::vector<PhoneID> targets = controlledTargetPhoneIDs();
    if (targets.empty()) return 0;

    dockNotice_.set(std::nullopt);
    // A press clears a message the model was given itself, but not the one mirrored from the
    // engine. That one goes when the engine clears it or the operator dismisses it.
    if (lastError_.value() && lastError_.value() != mirroredCoreError_) lastError_.set(std::nullopt);

    const auto* black = std::get_if<OperatorIntent::BlackScreen>(&intent.value);
    bool wasMixed = false;
    Uuid press;
    // Whether the screens are mixed has to be read before the engine is asked to toggle, because
    // it describes the screens the press was aimed at. It goes into the kind of press recorded
    // below.
    if (toggle && black) {
        wasMixed = blackScreenAggregate() == RemoteBooleanAggregate::mixed;
        press = core_->toggleBlackScreen(targets);
    } else if (const auto* brightness = std::get_if<OperatorIntent::Brightness>(&intent.value)) {
        // Held and sent as one clamped level, so a device reporting what it took releases its hold.
        const double level = RemoteBrightnessHolds::clampedLevel(brightness->level);
        press = core_->sendIntent(OperatorIntent::brightness(level), targets);
        recordBrightnessHolds(targets, level);
    } else {
        press = core_->sendIntent(intent, targets);
    }

    if (const std::optional<RemotePressKind> kind = RemotePressLog::kindOf(intent, toggle && black, wasMixed)) {
        // The commands are on their way to the sockets, behind this turn: the
        // record, with its names for every target, waits until they are out.
        recordPendingPress();
        // There is one slot for a waiting press. The call above has already moved an earlier press
        // of the same turn into the log, so a second quick press does not overwrite the first
        // before it was recorded. The date is taken now, not when the record is made.
        pendingPressRecord_ = PendingPressRecord{*kind, press, targets, now_()};
        notePressLogStale();
    }
    recordTakePress(intent, targets, press);
    return sentCountOf(press);
}

int RemoteControllerSurfaceModel::toggleBlackOut() {
    // The value in this intent is not sent. With the toggle flag set, perform hands the engine the
    // targets alone, and the intent serves to classify the press for the log.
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
    // With one black device and one silent one, the flags are true and none; the none is dropped
    // and true alone is combined. If all are silent, nothing is dropped and the combination has
    // only unknowns to go by. Mute, clicks and VFX mode keep the silent devices in their
    // combination.
    if (anyReported) std::erase(flags, std::nullopt);
    return combineRemoteBooleanAggregate(flags);
}

// Goes to the selected device whether or not it is checked, provided it is connected. No press is
// put aside for the dock, so the last result shown there stays that of the checked devices.
int RemoteControllerSurfaceModel::performOnSelected(const OperatorIntent& intent) {
    const std::optional<std::string> selected = connectedSelectedID();
    if (!selected) return 0;
    const std::optional<PhoneID> phone = PhoneID::fromDescription(*selected);
    if (!phone) return 0;
    return sentCountOf(core_->sendIntent(intent, {*phone}));
}

// Rolls or finishes a take on one phone, which must be a connected checked device; otherwise
// nothing is sent and the count is 0. The press is recorded as a take but not as the dock's last
// operator press, which perform alone puts aside.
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

// The gate for the extension calls to a single phone below: commands, table state and clock
// samples are all limited to connected checked devices. Another phone gives none without the
// engine being asked, so an extension cannot tell an unchecked phone from an absent one.
bool RemoteControllerSurfaceModelPressIsTarget(const std::vector<std::string>& targets, const PhoneID& phone) {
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
    if (!RemoteControllerSurfaceModelPressIsTarget(checkedTargetIDs(), phone)) return std::nullopt;
    return core_->sendExtensionCommand(table, command, {phone});
}

std::optional<WireExtensionState> RemoteControllerSurfaceModel::readState(const PhoneID& phone,
                                                                          const std::string& table) const {
    if (!RemoteControllerSurfaceModelPressIsTarget(checkedTargetIDs(), phone)) return std::nullopt;
    return core_->extensionState(phone, table);
}

std::optional<PeerSession::ClockSample> RemoteControllerSurfaceModel::readClockSample(const PhoneID& phone) const {
    if (!RemoteControllerSurfaceModelPressIsTarget(checkedTargetIDs(), phone)) return std::nullopt;
    return core_->phoneClockEstimate(phone);
}

// --- Maps route drag ------------------------------------------------------------------

void RemoteControllerSurfaceModel::beginRouteSeek() {
    // The targets are fixed here for the whole drag. Later steps and every sync compare them with
    // the current ones, so that a drag begun on one set of devices does not carry on with another.
    routeSeek_.set(controlledTargetPhoneIDs());
    core_->beginMapsDrag(*routeSeek_.targets());
}

// Without a drag begun, this is a single seek to the current targets. Within one, routeSeek_ first
// judges whether the drag still applies to the targets of now; if not, nothing is sent and the
// result is none rather than a press id.
std::optional<Uuid> RemoteControllerSurfaceModel::updateRouteSeek(double fraction) {
    const std::vector<PhoneID> targets = controlledTargetPhoneIDs();
    if (routeSeek_.targets()) {
        if (!routeSeek_.moves(targets)) return std::nullopt;
        core_->beginMapsDrag(*routeSeek_.targets());
    }
    return core_->sendIntent(OperatorIntent::mapsSeek(fraction), targets);
}

// A drag cancelled on the way, by a new selection or changed recipients for example, is cancelled
// in the engine too instead of being completed. The reset comes last because targets refers into
// routeSeek_ and is still in use until then.
void RemoteControllerSurfaceModel::endRouteSeek() {
    if (const auto& targets = routeSeek_.targets()) {
        if (routeSeek_.isCancelled()) {
            core_->cancelMapsDrag(*targets);
        } else {
            core_->endMapsDrag(*targets);
        }
    }
    routeSeek_.set(std::nullopt);
}

void RemoteControllerSurfaceModel::cancelRouteSeek(const std::vector<std::string>& ids) {
    std::vector<PhoneID> phones;
    for (const std::string& id : ids) {
        if (auto phone = PhoneID::fromDescription(id)) phones.push_back(std::move(*phone));
    }
    routeSeek_.cancelForAny(ids);
    core_->cancelMapsDrag(phones);
}

// --- Press records --------------------------------------------------------------------

std::map<PhoneID, std::string> RemoteControllerSurfaceModel::phoneLabels(const std::vector<PhoneID>& phones) const {
    // The names are asked for in one call, so namesakes are told apart across the whole list.
    // Pairing by index relies on the engine returning exactly one name per phone, in the order
    // asked.
    const std::vector<std::string> names = core_->phoneLabels(phones);
    std::map<PhoneID, std::string> labels;
    for (std::size_t i = 0; i < phones.size(); ++i) labels.emplace(phones[i], names[i]);
    return labels;
}

std::vector<std::string> RemoteControllerSurfaceModel::offlineRecipientNames() const {
    // Every press asks, and mostly every checked device is connected: the
    // roster (a copy of every peer, sorted by name) is made only when one is not.
    const std::vector<RemotePeer>& peers = peers_.value();
    const bool anyOffline = std::any_of(peers.begin(), peers.end(), [this](const RemotePeer& peer) {
        return !peer.status.isConnected() && isControlled(peer.id);
    });
    const std::vector<RemotePeer> missing = missingTargetPlaceholderPeers();
    if (!anyOffline && missing.empty()) return {};
    const RemoteRoster::RemoteDisplayNames names = displayNames();
    // Two kinds of offline recipients are gathered: checked devices whose link is still in the
    // roster but not connected, and desired devices with no link left, for which placeholders
    // stand in. They are sorted together, so the two kinds cannot be told apart in the result.
    std::vector<std::string> result;
    for (const RemotePeer& peer : rosterPeers()) {
        if (!peer.status.isConnected() && isControlled(peer.id)) result.push_back(names.displayName(peer));
    }
    for (const RemotePeer& peer : missing) result.push_back(names.displayName(peer));
    std::sort(result.begin(), result.end());
    return result;
}

void RemoteControllerSurfaceModel::recordTakePress(const OperatorIntent& intent, const std::vector<PhoneID>& phones,
                                                   const Uuid& press) {
    if (!RemotePressLog::isTake(intent)) return;
    // Settling first moves a press still waiting into the log ahead of this take, so the log
    // receives the two in the order they were made. A take sent through perform is at this moment
    // such a waiting press itself.
    settlePressLog();
    pressLog_.recordTake(intent, press, phoneLabels(phones), now_());
}

std::optional<RemotePressPresentation> RemoteControllerSurfaceModel::lastPressPresentation() const {
    settlePressLog();
    return pressLog_.lastPresentation(core_->ledger(), [this] {
        // Read in place: the dock asks on every change, and a copy of every target cost more than the answer.
        const std::vector<RemotePeer>& peers = peers_.value();
        return std::any_of(peers.begin(), peers.end(), [this](const RemotePeer& peer) {
            return peer.state && peer.state->timelineRevision.has_value() && isConnectedControlledPeer(peer);
        });
    });
}

std::optional<RemotePressPresentation> RemoteControllerSurfaceModel::takePressPresentation() const {
    settlePressLog();
    return pressLog_.takePresentation(core_->ledger(),
                                      [this](const PhoneID& phone) { return core_->phoneLabel(phone); });
}

// --- Brightness and reported state ------------------------------------------------------

void RemoteControllerSurfaceModel::setBrightness(double level) {
    perform(OperatorIntent::brightness(level));
}

void RemoteControllerSurfaceModel::recordBrightnessHolds(const std::vector<PhoneID>& targets, double level) {
    brightnessHolds_.record(targets, level, core_->clock().now());
    // One timer serves all the holds and starts again with each change. While a slider moves it
    // keeps being put off, and it fires once, releaseDelay after the last change, instead of once
    // for every step.
    if (brightnessHoldReleaseTask_) brightnessHoldReleaseTask_->cancel();
    brightnessHoldReleaseTask_ = scheduler_->schedule(RemoteBrightnessHolds::releaseDelay,
                                                      [model = QPointer<RemoteControllerSurfaceModel>(this)] {
                                                          if (!model) return;
                                                          model->brightnessHoldReleaseTask_.reset();
                                                          model->pruneBrightnessHolds(model->peers_.value());
                                                          // The holds are not a published field, so pruning
                                                          // them reaches no watch. Without this call the panes
                                                          // would go on showing the held level until something
                                                          // else changed.
                                                          model->noteChanged();
                                                      });
}

void RemoteControllerSurfaceModel::pruneBrightnessHolds(const std::vector<RemotePeer>& peers) {
    if (brightnessHolds_.count() == 0) return;
    brightnessHolds_.prune(peers, core_->clock().now());
}

RemoteBrightnessReadout RemoteControllerSurfaceModel::brightnessReadout() const {
    return brightnessHolds_.readout(connectedControlledPeers(), selectedPeer());
}

// Null means an unknown device or one that has not reported yet, and callers treat the two alike.
// The pointer leads into peers_ and is good until the next change of the peers.
const WireState* RemoteControllerSurfaceModel::reportedState(const std::string& id) const {
    const RemotePeer* peer = peerWithID(id);
    return peer && peer->state ? &*peer->state : nullptr;
}

std::optional<bool> RemoteControllerSurfaceModel::peerBlackScreenFlag(const std::string& id) const {
    const WireState* state = reportedState(id);
    return state ? std::optional<bool>(state->isBlackScreen) : std::nullopt;
}
std::optional<bool> RemoteControllerSurfaceModel::peerVFXModeFlag(const std::string& id) const {
    const WireState* state = reportedState(id);
    return state ? std::optional<bool>(state->isVFXMode) : std::nullopt;
}
std::optional<bool> RemoteControllerSurfaceModel::peerMutedFlag(const std::string& id) const {
    const WireState* state = reportedState(id);
    return state ? std::optional<bool>(state->isMuted) : std::nullopt;
}
// None has two sources here: no report at all, or a report that does not mention keyboard clicks.
// The field is optional in the state itself, unlike the three flags above, so it is passed on as
// it is.
std::optional<bool> RemoteControllerSurfaceModel::peerKeyboardClicksFlag(const std::string& id) const {
    const WireState* state = reportedState(id);
    return state ? state->keyboardClicks : std::nullopt;
}

// --- Rename -------------------------------------------------------------------------------

void RemoteControllerSurfaceModel::renameAvailability(const std::string& stableID,
                                                      RenameAvailabilityCompletion completion) {
    if (completion) completion(RemoteRenameWaiters::target(peers_.value(), stableID).has_value());
}

void RemoteControllerSurfaceModel::completeRenameLater(RemoteRenameWaiters::Settled settled) {
    // Rename results reach their callers from the event loop, never inside a call.
    if (!settled.completion) return;
    // The task owns the completion and the result and does not touch the model. It therefore needs
    // no check that the model is still there, unlike the other scheduled tasks in this class.
    scheduler_->schedule(0, [settled = std::move(settled)] { settled.completion(settled.result); });
}

Uuid RemoteControllerSurfaceModel::renameDevice(const std::string& name, const std::string& stableID,
                                                RenameCompletion completion) {
    // Two ids are in play. The request belongs to the caller, who can hand it to cancelRename, and
    // it is returned even when no device was found; the press is what the ledger knows the rename
    // by. The waiter ties the two together.
    const Uuid request = Uuid::random();
    const auto target = RemoteRenameWaiters::target(peers_.value(), stableID);
    if (!target) {
        completeRenameLater(
            {std::move(completion), RemoteRenameWaiters::failure(RemoteDeviceRenameError::Kind::unavailable)});
        return request;
    }
    // Sent as typed: the engine trims and cleans the name and refuses an empty one.
    const Uuid press = core_->sendIntent(OperatorIntent::rename(name), {*target});
    // The waiter can be added only after the send, as it needs the press id. A ledger revision
    // told during the send therefore found no waiter for this press, and the look at the ledger
    // below picks up a result that was already there.
    renameWaiters_.wait(request, press, std::move(completion));
    // A name the engine refused before sending settles without waiting for a publication.
    resolveRenameWaiters(core_->ledger());
    return request;
}

void RemoteControllerSurfaceModel::resolveRenameWaiters(const CommandLedger& ledger) {
    for (RemoteRenameWaiters::Settled& settled : renameWaiters_.resolve(ledger))
        completeRenameLater(std::move(settled));
}

// A cancelled rename still reaches its completion, from a later turn and with the result the
// waiters give it. A request that is unknown or already settled gives nothing here, so a caller is
// not told twice.
void RemoteControllerSurfaceModel::cancelRename(const Uuid& request) {
    if (auto settled = renameWaiters_.cancel(request)) completeRenameLater(std::move(*settled));
}

// While such a presentation is open, operatorCommandsAvailable is false, so beat actions are
// refused. The caller must give the token back through endRenamePresentation, or commands stay
// off.
Uuid RemoteControllerSurfaceModel::beginRenamePresentation() {
    return renameWaiters_.beginPresentation();
}

void RemoteControllerSurfaceModel::endRenamePresentation(const Uuid& token) {
    renameWaiters_.endPresentation(token);
}

// --- Connect attempts -------------------------------------------------------------------

void RemoteControllerSurfaceModel::beginConnectAttempt(std::optional<std::string> target) {
    const Uuid id = Uuid::random();
    lastReconnectAttempt_.set(RemoteReconnectAttempt{
        .outcome = connectAttempt_.begin(id, std::move(target), peers_.value()), .date = now_()});

    // A replaced attempt's time-out finds another id and does nothing; it is
    // also called off so that it does not linger on the scheduler.
    if (attemptTimeout_) attemptTimeout_->cancel();
    // A timeout that is not a finite number, or is below zero, becomes 0, so the scheduler is
    // never handed such a delay: 5 stays 5, while -1 and infinity both give 0. The attempt then
    // times out at the next opportunity.
    const double delay = std::isfinite(reconnectAttemptTimeout) ? std::max(0.0, reconnectAttemptTimeout) : 0.0;
    attemptTimeout_ = scheduler_->schedule(delay, [model = QPointer<RemoteControllerSurfaceModel>(this), id] {
        if (model) model->showAttemptOutcome(model->connectAttempt_.timeOut(id, model->peers_.value()));
    });
}

void RemoteControllerSurfaceModel::checkPendingAttempt() {
    showAttemptOutcome(connectAttempt_.check(peers_.value()));
}

// No outcome means that the attempt goes on, or that a late time-out belonged to a replaced one;
// the shown attempt is then left alone. A real outcome calls off the timer and publishes the
// result with the time it was reached, not the time the attempt began.
void RemoteControllerSurfaceModel::showAttemptOutcome(std::optional<RemoteReconnectAttempt::Outcome> outcome) {
    if (!outcome) return;
    if (attemptTimeout_) {
        attemptTimeout_->cancel();
        attemptTimeout_.reset();
    }
    lastReconnectAttempt_.set(RemoteReconnectAttempt{.outcome = std::move(*outcome), .date = now_()});
}

// The attempt begins before the rescan, because begin is handed the peers as they are now and a
// sync caused by the rescan must find the attempt already open. The check at the end catches an
// outcome that is already plain from the current peers.
void RemoteControllerSurfaceModel::reconnectAll() {
    beginConnectAttempt(std::nullopt);
    core_->rescanNearby();
    checkPendingAttempt();
}

void RemoteControllerSurfaceModel::reconnectSelected() {
    const std::optional<std::string>& selected = selectedID_.value();
    if (!selected) return;
    const std::optional<PhoneID> phone = PhoneID::fromDescription(*selected);
    if (!phone) return;
    // Only a nearby phone opens an attempt the operator can follow. For a relay phone the engine
    // is asked to reconnect all the same, and the last attempt shown stays as it was. The phone id
    // is a copy, so a selection that moves during these calls does no harm.
    if (phone->route == PhoneID::Route::lan) beginConnectAttempt(phone->description());
    core_->reconnectPhone(*phone);
    checkPendingAttempt();
}

void RemoteControllerSurfaceModel::reconnectOrRescan() {
    const std::optional<std::string>& selected = selectedID_.value();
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
    // Copied, not referred to, as disconnecting may bring a new phone list and with it another
    // selection. The preview is stopped and the list of monitors saved before the phone goes, so
    // the next launch does not try to resume it.
    const std::optional<std::string> selected = selectedID_.value();
    if (!selected) return;
    const std::optional<PhoneID> phone = PhoneID::fromDescription(*selected);
    if (!phone) return;
    setKeyboardForwardingEnabled(false);
    liveMonitors_->stopPreview(*phone);
    persistLiveMonitorIDs();
    core_->disconnectPhone(*phone);
}

// --- Picture drafts ---------------------------------------------------------------------

void RemoteControllerSurfaceModel::setGradingValue(RemoteGradingField field, double value) {
    // Brightness in the grading is not edited as such: its value is turned into a
    // screen-brightness level and sent as an ordinary press, with its hold and its record. All
    // other fields follow the draft path below.
    if (field == RemoteGradingField::brightness) {
        perform(OperatorIntent::brightness(RemotePictureDrafts::brightnessLevelForGradingValue(value)));
        return;
    }
    // Shown, drafted and sent as the wire carries it, so a device reporting
    // the value it took releases the edit at once.
    const double clamped = RemotePictureDrafts::clampedGradingValue(field, value);
    const auto member = gradingMember(field);
    WireColorGrading shown = colorGrading_.value();
    shown.*member = clamped;
    colorGrading_.set(shown);

    const ControllerInstant now = core_->clock().now();
    bool sent = false;
    for (const auto& [id, phone] : pictureDrafts_.editGrading(connectedControlledPeers(), [&](auto& held) {
             held.edit(member, clamped, now);
             // The grading's own brightness is put to 0 in every draft that is edited, since
             // brightness travels as a separate intent. Otherwise a value a device once reported
             // there would be sent back to it and add to the screen level.
             held.edit(&WireColorGrading::brightness, 0.0, now);
         })) {
        // The call stands to the left of the ||, so it runs for every device. The other way round,
        // the first successful send would end the evaluation and the remaining devices would get
        // neither a send nor a scheduled flush.
        sent = sendGradingThrottled(id, phone, false) || sent;
    }
    if (sent) finishGradingSends();
    // Reads the controls back from the drafts just edited, which also works out the mixed fields
    // anew. With no connected checked device no draft was edited, and the control returns to the
    // selected device's draft or to neutral.
    refreshGradingAndVFX();
}

void RemoteControllerSurfaceModel::setColorGrading(const WireColorGrading& grading) {
    // The third value is the grading's brightness; it is set to 0 and whatever the caller passed
    // there is dropped. The drafts below are then given the values of the grading as it was made,
    // not the raw ones, so what is shown and what is sent agree.
    const WireColorGrading shown = WireColorGrading::make(grading.contrast, grading.saturation, 0, grading.hueRotation,
                                                          grading.temperature, grading.gamma, grading.whitePoint);
    colorGrading_.set(shown);

    const ControllerInstant now = core_->clock().now();
    bool sent = false;
    for (const auto& [id, phone] : pictureDrafts_.editGrading(connectedControlledPeers(), [&](auto& held) {
             for (const auto member :
                  {&WireColorGrading::contrast, &WireColorGrading::saturation, &WireColorGrading::brightness,
                   &WireColorGrading::hueRotation, &WireColorGrading::temperature, &WireColorGrading::gamma,
                   &WireColorGrading::whitePoint}) {
                 held.edit(member, shown.*member, now);
             }
         })) {
        sent = sendGradingThrottled(id, phone, true) || sent;
    }
    if (sent) finishGradingSends();
    refreshGradingAndVFX();
}

// Returns true only if something was sent now, which tells the caller to publish. Otherwise the
// draft already holds the new value and a flush sends it later. Should the pacing let the first of
// three quick steps through, the second schedules a flush and the third just changes the draft, so
// the flush carries the third value.
bool RemoteControllerSurfaceModel::sendGradingThrottled(const std::string& id, const PhoneID& phone, bool force) {
    const ControllerInstant reading = core_->clock().now();
    const RemotePictureDrafts::GradingPace pace =
        pictureDrafts_.paceGrading(id, phone, force, gradingFlushTasks_.contains(id), reading.seconds());
    if (!pace.sendNow) {
        if (pace.scheduleFlushAfter) {
            gradingFlushTasks_.emplace(id,
                                       scheduler_->schedule(*pace.scheduleFlushAfter,
                                                            [model = QPointer<RemoteControllerSurfaceModel>(this), id] {
                                                                if (model) model->flushPendingGrading(id);
                                                            }));
        }
        return false;
    }
    // A flush still waiting is called off, because the send below carries the device's newest
    // draft. Left alone, it would only send the same grading a second time.
    if (const auto task = gradingFlushTasks_.find(id); task != gradingFlushTasks_.end()) {
        task->second->cancel();
        gradingFlushTasks_.erase(task);
    }
    return sendGrading(id, phone, reading);
}

void RemoteControllerSurfaceModel::flushPendingGrading(const std::string& id) {
    // The entry goes first, as the task it names is the one now running. If it stayed, the pacing
    // would be told that a flush is still waiting for this device, and later steps would not
    // schedule another. A pending send that was withdrawn meanwhile gives no phone, and nothing is
    // sent.
    gradingFlushTasks_.erase(id);
    const std::optional<PhoneID> phone = pictureDrafts_.takePendingGrading(id);
    if (!phone) return;
    if (sendGrading(id, *phone, core_->clock().now())) finishGradingSends();
}

bool RemoteControllerSurfaceModel::sendGrading(const std::string& id, const PhoneID& phone, ControllerInstant now) {
    // The value sent is the device's draft at this moment, not one handed in by the caller, so a
    // delayed flush cannot send an outdated step. Without a draft nothing goes out. A caller that
    // gets true must call finishGradingSends, which makes the engine publish.
    const std::optional<WireColorGrading> grading = pictureDrafts_.noteGradingSent(id, now.seconds());
    if (!grading) return false;
    // Each device is sent its own draft as a press of its own, whose id is not
    // kept: grading sends leave no dock result.
    core_->sendIntentToPhone(OperatorIntent::colorGrading(*grading), phone, Uuid::random(), now);
    return true;
}

void RemoteControllerSurfaceModel::finishGradingSends() {
    // One publication for every device a change reached: a slider moves at
    // display rate, and the panes need to hear of fifty sends only once.
    core_->publish();
    rearmDraftHoldRelease();
}

// Counts devices, not entries: one that is both paced and waiting for a flush appears in the set
// once. With A paced, and A and B waiting, the answer is 2.
std::size_t RemoteControllerSurfaceModel::gradingThrottledDeviceCount() const {
    std::set<std::string> devices;
    for (std::string& id : pictureDrafts_.pacedIDs()) devices.insert(std::move(id));
    for (const auto& entry : gradingFlushTasks_) devices.insert(entry.first);
    return devices.size();
}

void RemoteControllerSurfaceModel::pruneGradingThrottle() {
    // The throttle paces the sends of a device's draft: with the draft gone
    // (the device left or stopped reporting) there is nothing left to pace.
    pictureDrafts_.prunePacing();
    // Drops the flush of every device that has no draft any more. The task is cancelled before its
    // entry is erased, and the iterator goes on from what erase returns, as the erased one can no
    // longer be advanced.
    for (auto task = gradingFlushTasks_.begin(); task != gradingFlushTasks_.end();) {
        if (pictureDrafts_.gradings().contains(task->first)) {
            ++task;
            continue;
        }
        task->second->cancel();
        task = gradingFlushTasks_.erase(task);
    }
}

void RemoteControllerSurfaceModel::rearmDraftHoldRelease() {
    // One timer for all draft holds, started again with each round of sends. During a long slider
    // movement it never fires; holdReleaseDelay after the last send it lets releaseDraftHolds run
    // once.
    if (draftHoldReleaseTask_) draftHoldReleaseTask_->cancel();
    draftHoldReleaseTask_ = scheduler_->schedule(RemotePictureDrafts::holdReleaseDelay,
                                                 [model = QPointer<RemoteControllerSurfaceModel>(this)] {
                                                     if (model) model->releaseDraftHolds();
                                                 });
}

void RemoteControllerSurfaceModel::releaseDraftHolds() {
    draftHoldReleaseTask_.reset();
    // Edits that no device has confirmed are given up once their time has passed. The refresh must
    // follow, since the controls show drafts and would otherwise stay on a value the drafts no
    // longer hold.
    pictureDrafts_.expireEdits(core_->clock().now());
    refreshGradingAndVFX();
}

void RemoteControllerSurfaceModel::applyVFXSettings(const WireVFXSettings& settings) {
    applyVFXSettingsForced(settings, false);
}

void RemoteControllerSurfaceModel::applyVFXSettingsForced(const WireVFXSettings& settings, bool forced) {
    // Read before the new settings are stored, because editVFX needs the earlier ones beside the
    // new. Each device is then sent the settings its own draft holds after the edit, which need
    // not be the same for all of them.
    const WireVFXSettings previous = vfxSettings_.value();
    vfxSettings_.set(settings);
    const std::vector<std::pair<PhoneID, WireVFXSettings>> sends =
        pictureDrafts_.editVFX(connectedControlledPeers(), settings, previous, forced, core_->clock().now());
    // VFX changes come from discrete controls and are not throttled.
    for (const auto& [phone, held] : sends) core_->sendIntent(OperatorIntent::vfxSettings(held), {phone});
    rearmDraftHoldRelease();
    refreshGradingAndVFX();
}

void RemoteControllerSurfaceModel::setSound(bool enabled) {
    perform(OperatorIntent::mute(!enabled));
}

void RemoteControllerSurfaceModel::setKeyboardClicks(bool enabled) {
    perform(OperatorIntent::keyboardClicks(enabled));
}

// --- Liveness and the relay room ---------------------------------------------------------

std::optional<RemoteDeviceLiveness> RemoteControllerSurfaceModel::liveness(const std::string& id, Date now) const {
    const std::optional<PhoneID> phone = PhoneID::fromDescription(id);
    if (!phone) return std::nullopt;
    const std::optional<PhoneSnapshot> snapshot = core_->phoneSnapshot(*phone);
    if (!snapshot) return std::nullopt;
    return RemoteRelayRoomReading::liveness(*snapshot, core_->clock().now(), now);
}

std::optional<std::string> RemoteControllerSurfaceModel::relayRoomCode() const {
    return core_->relayRoom().value().code;
}

// Built anew on each call from the engine's relay phones, not taken from peers_, so these peers
// exist whether or not the device's relay link is the one standing for it in the roster.
std::vector<RemotePeer> RemoteControllerSurfaceModel::relayRoomPeers() const {
    const PhoneSnapshotList& phones = core_->relayPhones().value();
    std::vector<RemotePeer> peers;
    peers.reserve(phones.size());
    for (std::size_t i = 0; i < phones.size(); ++i) peers.push_back(RemotePeer::fromSnapshot(phones[i]));
    return peers;
}

std::vector<RemoteRelayJoinRequestRow> RemoteControllerSurfaceModel::relayJoinRequestRows() const {
    return RemoteRelayRoomReading::joinRequestRows(core_->relayRoom().value());
}

bool RemoteControllerSurfaceModel::isRelayRoomStarting() const {
    return RemoteRelayRoomReading::isStarting(core_->relayRoom().value());
}

std::optional<RelayRoomExpiryLine> RemoteControllerSurfaceModel::relayExpiryLine(
    Date now, const RelayExpiryCalendar& calendar) const {
    return core_->relayRoom().value().expiryLine(now, calendar);
}

bool RemoteControllerSurfaceModel::isRelayRoomEnding() const {
    return core_->relayRoom().value().isEnding;
}

std::optional<std::string> RemoteControllerSurfaceModel::relayStatusText() const {
    return RemoteRelayRoomReading::statusText(core_->relayRoom().value());
}

bool RemoteControllerSurfaceModel::showsRelayStatusLine() const {
    return RemoteRelayRoomReading::showsStatusLine(core_->relayRoom().value());
}

RemoteRelayLink RemoteControllerSurfaceModel::relayLink() const {
    return RemoteRelayRoomReading::link(core_->relayRoom().value());
}

bool RemoteControllerSurfaceModel::isNetworkDown() const {
    return core_->isNetworkDown().value();
}

void RemoteControllerSurfaceModel::dismissLastError() {
    const std::optional<std::string>& engineError = core_->lastError().value();
    // If the shown text is the engine's, the engine's copy is cleared as well, so that the two
    // agree again. An engine error that differs from the shown text stays in the engine. The set
    // below covers a text that was the model's own.
    if (engineError && lastError_.value() == engineError) core_->setLastError(std::nullopt);
    lastError_.set(std::nullopt);
}

void RemoteControllerSurfaceModel::dropRelayOnlyTargets() {
    // Remembered first, to tell a set emptied by this step from one that was empty before. In the
    // second case nothing was taken away, and the flag that permits saving the recipients is left
    // as it is.
    const bool hadTargets = controlGroupCoordinator_->hasDesiredTargets();
    controlGroupCoordinator_->removeTransportTargets(RemoteControlGroupTransport::relay, controlGroupConnections());
    // Emptied by the room rather than the operator: nothing is checked on its own afterwards.
    if (hadTargets && !controlGroupCoordinator_->hasDesiredTargets()) hasChosenCommandRecipients_ = true;
    reconcileCommandRecipients();
}

void RemoteControllerSurfaceModel::createRelayRoom() {
    // The relay targets are dropped before the engine touches the room, while the current relay
    // links are still in the peers and the coordinator can match its targets against them. The
    // same order holds in endRelayRoom.
    dropRelayOnlyTargets();
    core_->createRelayRoom();
}

void RemoteControllerSurfaceModel::endRelayRoom() {
    dropRelayOnlyTargets();
    core_->discardRelayRoom();
}

bool RemoteControllerSurfaceModel::approveJoinRequest(const std::string& requestID) {
    return core_->approveJoinRequest(requestID);
}

void RemoteControllerSurfaceModel::denyJoinRequest(const std::string& requestID) {
    core_->denyJoinRequest(requestID);
}

bool RemoteControllerSurfaceModel::isRelayRoomOpen() const {
    return core_->isRelayRoomOpen();
}

// A device can be released when it is a relay peer, is not connected, has no release under way and
// the engine agrees. The connection is checked here because releaseFromRelayRoom asks this method
// again before acting, so a device that came back after the menu was drawn is kept.
bool RemoteControllerSurfaceModel::canReleaseFromRelayRoom(const std::string& id) const {
    const RemotePeer* peer = peerWithID(id);
    if (!peer || peer->connectionKind != RemotePeer::ConnectionKind::relay) return false;
    if (const std::optional<PhoneID> phone = PhoneID::fromDescription(id)) {
        if (core_->isReleasePending(*phone) || !core_->canReleaseRelayPhone(*phone)) return false;
    }
    return !peer->status.isConnected();
}

void RemoteControllerSurfaceModel::releaseFromRelayRoom(const std::string& id) {
    if (!canReleaseFromRelayRoom(id)) return;
    if (const std::optional<PhoneID> phone = PhoneID::fromDescription(id)) core_->releaseRelayPhone(*phone);
}

bool RemoteControllerSurfaceModel::canRemoveOfflineDevice(const std::string& id) const {
    const RemotePeer* peer = peerWithID(id);
    return peer && peer->connectionKind == RemotePeer::ConnectionKind::localNetwork && peer->status.isOffline();
}

void RemoteControllerSurfaceModel::removeOfflineDevice(const std::string& id) {
    if (!canRemoveOfflineDevice(id)) return;
    const std::optional<PhoneID> phone = PhoneID::fromDescription(id);
    if (!phone) return;
    for (const RemoteControlGroupConnection& connection : controlGroupConnections()) {
        if (connection.connectionID != id) continue;
        // Unchecked before the engine forgets it; a device still desired with its link gone would
        // come back as a placeholder. This does not go through setControlled, so the device is not
        // noted as unchecked by the operator and may be checked by itself if it returns as the
        // sole one.
        if (isControlled(id)) setTargetedAndReconcile(connection, false);
        break;
    }
    core_->forgetLANPhone(*phone);
}

// --- Setters of the interface -------------------------------------------------------

void RemoteControllerSurfaceModel::modifyKeyboardForwardingEnabled(const FlagEdit& edit) {
    bool value = keyboardForwardingEnabled_.value();
    edit(value);
    setKeyboardForwardingEnabled(value);
}

void RemoteControllerSurfaceModel::setTouchForwardingEnabled(bool enabled) {
    touchForwardingEnabled_.set(enabled);
}

void RemoteControllerSurfaceModel::modifyTouchForwardingEnabled(const FlagEdit& edit) {
    bool value = touchForwardingEnabled_.value();
    edit(value);
    touchForwardingEnabled_.set(value);
}

void RemoteControllerSurfaceModel::setLastError(std::optional<std::string> text) {
    lastError_.set(std::move(text));
}

void RemoteControllerSurfaceModel::modifyLastError(const TextEdit& edit) {
    std::optional<std::string> value = lastError_.value();
    edit(value);
    lastError_.set(std::move(value));
}

// --- Readings -------------------------------------------------------------------------

std::optional<std::string> RemoteControllerSurfaceModel::connectedSelectedID() const {
    const std::optional<std::string>& selected = selectedID_.value();
    if (!selected) return std::nullopt;
    for (const RemotePeer& peer : peers_.value()) {
        if (peer.id == *selected && peer.status.isConnected()) return selected;
    }
    return std::nullopt;
}

std::optional<RemotePeer> RemoteControllerSurfaceModel::selectedPeer() const {
    const std::optional<std::string>& selected = selectedID_.value();
    if (!selected) return std::nullopt;
    for (const RemotePeer& peer : peers_.value()) {
        if (peer.id == *selected) return peer;
    }
    return std::nullopt;
}

bool RemoteControllerSurfaceModel::hasConnectedControlledPeer() const {
    return std::any_of(peers_.value().begin(), peers_.value().end(),
                       [&](const RemotePeer& peer) { return isConnectedControlledPeer(peer); });
}

// Takes in checked devices that are offline or silent, each as an unknown percentage, so the
// readout can tell that not every recipient is known. Devices that are not checked play no part.
WireTextSizeReadout RemoteControllerSurfaceModel::textSizeReadout() const {
    std::vector<std::optional<std::int64_t>> percents;
    for (const RemotePeer& peer : peers_.value()) {
        if (!isControlled(peer.id)) continue;
        percents.push_back(peer.state ? peer.state->textSizePercent : std::nullopt);
    }
    return WireTextSizeReadout::combining(percents);
}

// Sorted and without duplicates, so the same recipients always come out as the same list, whatever
// order the roster is in. The comparison of drag targets in cancelDragWhenTargetsMoved depends on
// this.
std::vector<std::string> RemoteControllerSurfaceModel::checkedTargetIDs() const {
    std::vector<std::string> targets = connectedControlledPeerIDs();
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    return targets;
}

double RemoteControllerSurfaceModel::controllerNow() const {
    return core_->clock().now().seconds();
}

bool RemoteControllerSurfaceModel::hasConnectedSelection() const {
    return connectedSelectedID().has_value();
}

bool RemoteControllerSurfaceModel::isBrowsing() const {
    return core_->isBrowsing().value();
}

bool RemoteControllerSurfaceModel::isDiscoveryBlocked() const {
    return core_->isDiscoveryBlocked().value();
}

bool RemoteControllerSurfaceModel::controlledTargetsAllNearby() const {
    const std::vector<std::string> targets = checkedTargetIDs();
    // The test for an empty list is needed because all_of is true of nothing. One relay device
    // among the targets makes the answer false, and since keyboardForwardingActive asks here,
    // forwarded keys then stop for the nearby devices as well.
    return !targets.empty() && std::all_of(targets.begin(), targets.end(), [](const std::string& id) {
        const std::optional<PhoneID> phone = PhoneID::fromDescription(id);
        return phone && phone->route == PhoneID::Route::lan;
    });
}

bool RemoteControllerSurfaceModel::selectedDeviceIsNearby() const {
    const std::optional<std::string> selected = connectedSelectedID();
    if (!selected) return false;
    const std::optional<PhoneID> phone = PhoneID::fromDescription(*selected);
    return phone && phone->route == PhoneID::Route::lan;
}

// Reads one flag from each checked link through the member function it is given. A device that has
// not reported stays in the list as none, so it can affect the result; blackScreenAggregate is
// separate because it must leave such devices out.
RemoteBooleanAggregate RemoteControllerSurfaceModel::aggregateControlledFlag(PeerFlagReader reader) const {
    std::vector<std::optional<bool>> flags;
    flags.reserve(controlledIDs_.value().size());
    for (const std::string& id : controlledIDs_.value()) flags.push_back((this->*reader)(id));
    return combineRemoteBooleanAggregate(flags);
}

RemoteBooleanAggregate RemoteControllerSurfaceModel::muteAggregate() const {
    return aggregateControlledFlag(&RemoteControllerSurfaceModel::peerMutedFlag);
}

RemoteBooleanAggregate RemoteControllerSurfaceModel::keyboardClicksAggregate() const {
    return aggregateControlledFlag(&RemoteControllerSurfaceModel::peerKeyboardClicksFlag);
}

RemoteBooleanAggregate RemoteControllerSurfaceModel::vfxModeAggregate() const {
    return aggregateControlledFlag(&RemoteControllerSurfaceModel::peerVFXModeFlag);
}

std::optional<std::string> RemoteControllerSurfaceModel::activeControlGroupName() const {
    const std::optional<RemoteSavedControlGroup> group = activeControlGroup();
    if (!group) return std::nullopt;
    return group->name;
}

// --- Live monitors ---------------------------------------------------------------------

std::set<std::string> RemoteControllerSurfaceModel::liveMonitorIDs() const {
    const std::vector<std::string> ids = RemotePeerList::phoneIDStrings(liveMonitors_->activePhones());
    return std::set<std::string>(ids.begin(), ids.end());
}

// An id that does not parse still gets a session, one tied to no phone, so a pane can be drawn
// without a special case for it.
std::shared_ptr<RemoteLiveMonitorSession> RemoteControllerSurfaceModel::liveMonitorSession(const std::string& id) {
    if (const std::optional<PhoneID> phone = PhoneID::fromDescription(id)) return liveMonitors_->session(*phone);
    return liveMonitors_->detachedSession();
}

void RemoteControllerSurfaceModel::applyLiveMonitorChange(const std::string& id,
                                                          void (RemoteLiveMonitors::*change)(const PhoneID&)) {
    const std::optional<PhoneID> phone = PhoneID::fromDescription(id);
    if (!phone) return;
    ((*liveMonitors_).*change)(*phone);
    persistLiveMonitorIDsSoon();
}

void RemoteControllerSurfaceModel::persistLiveMonitorIDsSoon() {
    // Every save rewrites the defaults file and waits for the disk; starting
    // the monitors of two hundred phones one by one must not do that two
    // hundred times on the main thread.
    if (liveMonitorSavePending_) return;
    liveMonitorSavePending_ = true;
    scheduler_->schedule(0, [model = QPointer<RemoteControllerSurfaceModel>(this)] {
        if (!model) return;
        model->liveMonitorSavePending_ = false;
        model->persistLiveMonitorIDs();
    });
}

void RemoteControllerSurfaceModel::startLiveMonitor(const std::string& id) {
    applyLiveMonitorChange(id, &RemoteLiveMonitors::startPreview);
}

void RemoteControllerSurfaceModel::stopLiveMonitor(const std::string& id) {
    applyLiveMonitorChange(id, &RemoteLiveMonitors::stopPreview);
}

// Saved at once, as a single call ends all the monitors and there is no series of changes to
// gather. Hiding and showing the panel, below, save nothing: the stored list stays as the last
// start or stop left it.
void RemoteControllerSurfaceModel::stopAllLiveMonitors() {
    liveMonitors_->stopAll();
    persistLiveMonitorIDs();
}

void RemoteControllerSurfaceModel::suspendLiveMonitorsForHiddenPanel() {
    liveMonitors_->suspendForHiddenMonitor();
}

void RemoteControllerSurfaceModel::resumeLiveMonitorsForShownPanel() {
    liveMonitors_->resumeAfterMonitorShown();
}

// --- Transport readiness, the Beats menu, keys and touches --------------------------------

bool RemoteControllerSurfaceModel::intentHasCommandTargets(const OperatorIntent& intent) const {
    // Only GO, Back and Skip are held to having a target here. Other intents pass, and with nobody
    // checked perform still returns 0 for them, so a true answer does not promise that anything
    // will be sent.
    const bool transport = std::holds_alternative<OperatorIntent::Go>(intent.value) ||
                           std::holds_alternative<OperatorIntent::Back>(intent.value) ||
                           std::holds_alternative<OperatorIntent::Skip>(intent.value);
    return !transport || !checkedTargetIDs().empty();
}

// The common condition for beat actions: a surface is on show, no rename is being presented and at
// least one checked device is connected. Callers add their own tests to it, such as a next beat
// for GO or a declined one for Skip.
bool RemoteControllerSurfaceModel::operatorCommandsAvailable() const {
    return visibility_.anyShown() && !renameWaiters_.isPresenting() && hasConnectedControlledPeer();
}

bool RemoteControllerSurfaceModel::canPerformBeatAction(RemoteBeatAction action) const {
    if (!operatorCommandsAvailable()) return false;
    if (action != RemoteBeatAction::go) return true;
    return !controlledTargetPeers().empty() && targetsHaveNextBeat();
}

bool RemoteControllerSurfaceModel::canSkipDeclinedBeat() const {
    return operatorCommandsAvailable() && !controlledTargetPeers().empty() && targetsHoldDeclinedBeat();
}

int RemoteControllerSurfaceModel::skipDeclinedBeat() {
    if (!canSkipDeclinedBeat()) return 0;
    return perform(OperatorIntent::skip());
}

int RemoteControllerSurfaceModel::performBeatAction(RemoteBeatAction action) {
    const bool blackOn = blackScreenAggregate() == RemoteBooleanAggregate::on;
    // For a blackout this intent serves just the check for targets; the branch below builds a
    // toggle of its own. For the other actions it is what gets sent.
    const OperatorIntent intent = vesk::intent(keyCommand(action), !blackOn);
    if (!operatorCommandsAvailable() || !intentHasCommandTargets(intent)) return 0;
    if (action == RemoteBeatAction::blackout) {
        // Read again: the same press as the dock's black-out toggle.
        return perform(OperatorIntent::blackScreen(blackScreenAggregate() != RemoteBooleanAggregate::on), true);
    }
    return perform(intent);
}

bool RemoteControllerSurfaceModel::keyboardForwardingActive() const {
    return keyboardForwardingEnabled_.value() && controlledTargetsAllNearby();
}

// Answers whether the key is swallowed. The forwarding fact is filled in here, whatever the caller
// passed, because only the model knows it. One routing answer swallows the key even if nothing was
// done with it, the other reports what the routing says. Both use the forwarded key, so they may
// be given only for a press that yielded one.
bool RemoteControllerSurfaceModel::handleKeyDown(const RemoteKeyPress& press, RemoteKeyDownFacts facts) {
    facts.keyboardForwardingActive = keyboardForwardingActive();
    const std::optional<WireKeyboardEvent> key = forwardedKeyFromEvent(press);
    switch (remoteKeyDownDisposition(press, key, facts)) {
        case RemoteKeyDownDisposition::passOn:
            return false;
        case RemoteKeyDownDisposition::routeAndSwallow:
            routeForwardedKey(*key, press.isAutoRepeat);
            return true;
        case RemoteKeyDownDisposition::routeAndObey:
            return routeForwardedKey(*key, press.isAutoRepeat);
    }
    return false;
}

void RemoteControllerSurfaceModel::installKeyMonitor() {
    if (keyMonitor_ || !keyMonitoring_) return;
    // The monitor never keeps the model alive; a press that finds it gone passes on.
    keyMonitor_ = keyMonitoring_->install([model = QPointer<RemoteControllerSurfaceModel>(this)](
                                              const RemoteKeyPress& press, const RemoteKeyDownFacts& facts) {
        return model && model->handleKeyDown(press, facts);
    });
}

void RemoteControllerSurfaceModel::removeKeyMonitor() {
    keyMonitor_.reset();
}

bool RemoteControllerSurfaceModel::routeForwardedKey(const WireKeyboardEvent& event, bool isRepeat) {
    const RemoteForwardedKeyFacts facts{
        .renameOpen = renameWaiters_.isPresenting(),
        .keyboardForwardingActive = keyboardForwardingActive(),
        .blackScreenOn = blackScreenAggregate() == RemoteBooleanAggregate::on,
        .hasCommandTargets = !checkedTargetIDs().empty(),
        .operatorCommandsAvailable = operatorCommandsAvailable(),
    };
    // The facts are gathered once and the decision is made by a free function that knows nothing
    // of the model. It gives either a finished answer or a press to perform; a press that reached
    // no device counts as not handled.
    const RemoteForwardedKeyStep step = vesk::routeForwardedKey(event, isRepeat, facts);
    if (const auto* answer = std::get_if<RemoteForwardedKeyStep::Answer>(&step.value)) return answer->handled;
    // Ctrl+B is the dock's black-out toggle: each device gets the opposite of its own screen.
    const auto& press = std::get<RemoteForwardedKeyStep::Perform>(step.value);
    return perform(press.intent, press.blackScreenToggle) > 0;
}

void RemoteControllerSurfaceModel::sendTouch(const WireGesture& gesture) {
    // Touches go to the selected nearby device alone, never over the relay.
    if (!selectedDeviceIsNearby()) return;
    // Steps in the middle of a gesture are dropped and only its end is sent, so one touch makes
    // one command. The selected device need not be checked, since performOnSelected asks only for
    // a connection.
    if (!std::holds_alternative<WireGesture::Ended>(gesture.value)) return;
    if (!touchForwardingEnabled_.value()) return;
    performOnSelected(OperatorIntent::touch(gesture));
}

void RemoteControllerSurfaceModel::surfaceDidAppear(const Uuid& surface) {
    const RemoteSurfaceVisibility::Appeared appeared = visibility_.appear(surface);
    // Only the first surface to appear changes anything; a second one finds the commands already
    // available. The forwarding flag is restored only if pauseTouchForwardingIfNoSurface kept one
    // when the last surface had gone.
    if (!appeared.first) return;
    noteChanged();
    if (appeared.restoredTouchForwarding) touchForwardingEnabled_.set(*appeared.restoredTouchForwarding);
}

bool RemoteControllerSurfaceModel::surfaceDidDisappear(const Uuid& surface) {
    if (visibility_.disappear(surface)) noteChanged();
    return !visibility_.anyShown();
}

// Looks again whether a surface is shown, as one may have appeared since the last disappeared. The
// current value is kept for the next appearance before the flag is cleared; the other way round,
// false would be kept and touch forwarding would not come back.
void RemoteControllerSurfaceModel::pauseTouchForwardingIfNoSurface() {
    if (visibility_.anyShown()) return;
    visibility_.keepTouchForwardingForReopen(touchForwardingEnabled_.value());
    touchForwardingEnabled_.set(false);
}

// --- Checked recipients ------------------------------------------------------------------
// Checked recipients: every choice goes to the group coordinator, which keeps
// the desired targets by device identity; one reconcile step turns them back
// into the checked links, repairs the selection and saves what changed.

namespace {

constexpr const char* RemoteControllerSurfaceModelRecipientsSeparator = " \u00b7 ";
constexpr const char* RemoteControllerSurfaceModelRecipientsCustom = "Custom";

RemoteControlGroupTransport RemoteControllerSurfaceModelRecipientsTransport(const RemotePeer& peer) {
    return peer.connectionKind == RemotePeer::ConnectionKind::relay ? RemoteControlGroupTransport::relay
                                                                    : RemoteControlGroupTransport::localNetwork;
}

// The stable id is passed on only when it is durable. A link without one can still be checked for
// this session, but it cannot become a group member and is not among the identities saved at the
// end of a reconcile.
RemoteControlGroupConnection RemoteControllerSurfaceModelRecipientsConnection(const RemotePeer& peer) {
    return RemoteControlGroupConnection(peer.id, peer.hasDurableIdentity ? peer.stableDeviceID : std::nullopt,
                                        peer.name, peer.status.isConnected(),
                                        RemoteControllerSurfaceModelRecipientsTransport(peer));
}

}  // namespace

// --- Links as the group code sees them ----------------------------------------------

std::vector<RemoteControlGroupConnection> RemoteControllerSurfaceModel::controlGroupConnections() const {
    std::vector<RemoteControlGroupConnection> connections;
    connections.reserve(peers_.value().size());
    for (const RemotePeer& peer : peers_.value()) {
        connections.push_back(RemoteControllerSurfaceModelRecipientsConnection(peer));
    }
    return connections;
}

std::optional<RemoteSavedControlGroupMember> RemoteControllerSurfaceModel::missingControlGroupMember(
    const std::string& id) const {
    // Placeholders have ids made of the prefix and the device's stable id, so anything without the
    // prefix is ruled out before the coordinator is asked. Devices restored from an earlier
    // session and not seen since are passed over, just as they are when the placeholders are made.
    if (!id.starts_with(RemotePeer::missingIDPrefix)) return std::nullopt;
    for (RemoteSavedControlGroupMember& member :
         controlGroupCoordinator_->missingTargetMembers(controlGroupConnections())) {
        if (recipientStore_.isRestoredUnseen(member.stableDeviceID)) continue;
        if (RemotePeer::missingIDPrefix + member.stableDeviceID == id) return std::move(member);
    }
    return std::nullopt;
}

// Describes a desired device that has no link, always as not connected. Its name is the last one
// seen if there is one, otherwise the name saved with the member; when that is no more than the
// stable id itself, a fallback name made from the id is used.
RemoteControlGroupConnection RemoteControllerSurfaceModel::missingMemberConnection(
    const RemoteSavedControlGroupMember& member) const {
    const std::string& stable = member.stableDeviceID;
    std::string name;
    if (const auto known = lastKnownDeviceNames_.find(stable); known != lastKnownDeviceNames_.end()) {
        name = known->second;
    } else if (member.lastKnownDisplayName == stable) {
        name = RemotePeer::fallbackName(stable);
    } else {
        name = member.lastKnownDisplayName;
    }
    // The stored route decides which kind of link the placeholder stands for. A device with no
    // stored route, or with any other than relay, is shown as a nearby one.
    const std::map<std::string, std::string> routes = controlGroupCoordinator_->targetRoutesForStorage();
    const auto route = routes.find(stable);
    const bool relay = route != routes.end() && route->second == rawValue(RemoteControlGroupTransport::relay);
    return RemoteControlGroupConnection(
        RemotePeer::missingIDPrefix + stable, stable, std::move(name), false,
        relay ? RemoteControlGroupTransport::relay : RemoteControlGroupTransport::localNetwork);
}

std::vector<RemoteControlGroupConnection> RemoteControllerSurfaceModel::checkedControlGroupConnections() const {
    std::vector<RemoteControlGroupConnection> checked;
    for (const RemotePeer& peer : peers_.value()) {
        if (controlledIDs_.value().contains(peer.id)) {
            checked.push_back(RemoteControllerSurfaceModelRecipientsConnection(peer));
        }
    }
    return checked;
}

// Devices restored from an earlier session that have not been seen since stay desired but are not
// counted. With three desired devices and one of them unseen the count is 2; once the third
// connects, a reconcile notes it as seen and the count becomes 3.
int RemoteControllerSurfaceModel::commandRecipientCount() const {
    std::size_t unseen = 0;
    for (const std::string& id : controlGroupCoordinator_->desiredStableDeviceIDs()) {
        if (recipientStore_.isRestoredUnseen(id)) ++unseen;
    }
    return static_cast<int>(controlGroupCoordinator_->desiredTargetCount() - unseen);
}

// Made once and kept until forgetDerivedReadings, which noteChanged and each reconcile call. Code
// that changes the coordinator's targets must therefore reconcile before anyone asks here, or the
// old placeholders come back.
std::vector<RemotePeer> RemoteControllerSurfaceModel::missingTargetPlaceholderPeers() const {
    if (derived_.placeholders) return *derived_.placeholders;
    std::vector<RemotePeer>& placeholders = derived_.placeholders.emplace();
    for (const RemoteSavedControlGroupMember& member :
         controlGroupCoordinator_->missingTargetMembers(controlGroupConnections())) {
        if (recipientStore_.isRestoredUnseen(member.stableDeviceID)) continue;
        RemoteControlGroupConnection connection = missingMemberConnection(member);
        placeholders.push_back(RemotePeer::savedPlaceholder(
            std::move(connection.connectionID), member.stableDeviceID, std::move(connection.displayName),
            connection.transport == RemoteControlGroupTransport::relay ? RemotePeer::ConnectionKind::relay
                                                                       : RemotePeer::ConnectionKind::localNetwork));
    }
    return placeholders;
}

// True for a checked link, for a placeholder, and for an offline link whose device is desired. A
// connected link that is not checked gives false even if its device is desired, because another
// link of that device is then the one in use.
bool RemoteControllerSurfaceModel::isControlled(const std::string& id) const {
    if (controlledIDs_.value().contains(id)) return true;
    if (missingControlGroupMember(id)) return true;
    for (const RemotePeer& peer : peers_.value()) {
        if (peer.id != id) continue;
        if (peer.status.isConnected()) return false;
        const RemoteControlGroupConnection connection = RemoteControllerSurfaceModelRecipientsConnection(peer);
        if (connection.stableDeviceID && recipientStore_.isRestoredUnseen(*connection.stableDeviceID)) return false;
        return controlGroupCoordinator_->isTargeted(connection);
    }
    return false;
}

const RemoteRoster::RemoteDisplayNames& RemoteControllerSurfaceModel::rosterDisplayNames() const {
    if (!derived_.displayNames) derived_.displayNames = makeDisplayNames();
    return *derived_.displayNames;
}

// The rule of isControlled applied to all peers in one pass, without asking the coordinator for
// missing members once per peer. The two must be changed together. The reference is good until the
// cached readings are dropped.
const std::set<std::string>& RemoteControllerSurfaceModel::currentControlledPeerIDs() const {
    if (derived_.controlledPeerIDs) return *derived_.controlledPeerIDs;
    // One pass: a peer's id is never a placeholder's, so only its own link decides.
    std::set<std::string>& ids = derived_.controlledPeerIDs.emplace();
    for (const RemotePeer& peer : peers_.value()) {
        if (controlledIDs_.value().contains(peer.id)) {
            ids.insert(peer.id);
            continue;
        }
        if (peer.status.isConnected()) continue;
        const RemoteControlGroupConnection connection = RemoteControllerSurfaceModelRecipientsConnection(peer);
        if (connection.stableDeviceID && recipientStore_.isRestoredUnseen(*connection.stableDeviceID)) continue;
        if (controlGroupCoordinator_->isTargeted(connection)) ids.insert(peer.id);
    }
    return ids;
}

// --- Choosing recipients ---------------------------------------------------------------

void RemoteControllerSurfaceModel::setControlled(const std::string& id, bool checked) {
    const std::vector<RemoteControlGroupConnection> connections = controlGroupConnections();
    std::optional<RemoteControlGroupConnection> connection;
    for (const RemoteControlGroupConnection& candidate : connections) {
        if (candidate.connectionID == id) {
            connection = candidate;
            break;
        }
    }
    if (!connection) {
        // An id without a live link can only be unchecked. It is then a placeholder's, and the
        // connection is made up from the missing member so that the coordinator can find the
        // target by its stable id.
        if (checked) return;
        const std::optional<RemoteSavedControlGroupMember> member = missingControlGroupMember(id);
        if (!member) return;
        connection = missingMemberConnection(*member);
    }
    if (checked && !connection->isConnected) return;

    if (checked) {
        const std::optional<std::string> previous = selectedID_.value();
        // Read before the reconcile, which changes the checked links. If the operator is already
        // looking at a recipient, the selection stays there; otherwise it moves to the device just
        // checked. Read afterwards, the new device itself could make the answer true.
        const bool lookingAtRecipient = previous && controlledIDs_.value().contains(*previous);
        hasChosenCommandRecipients_ = true;
        controlGroupCoordinator_->setTargeted(*connection, true, connections);
        reconcileCommandRecipients();
        if (!lookingAtRecipient) setSelectedID(id);
        return;
    }
    // Remembered so that autoCheckSoleDevice does not check the device again at the next sync,
    // right after the operator unchecked it. The stable id is preferred, as it holds across a
    // change of link.
    operatorUncheckedIDs_.insert(connection->stableDeviceID.value_or(connection->connectionID));
    hasChosenCommandRecipients_ = true;
    controlGroupCoordinator_->setTargeted(*connection, false, connections);
    reconcileCommandRecipients();
}

void RemoteControllerSurfaceModel::controlOnlySelected() {
    const std::optional<std::string> selected = selectedID_.value();
    if (!selected) return;
    hasChosenCommandRecipients_ = true;
    const std::vector<RemoteControlGroupConnection> connections = controlGroupConnections();
    // Stays empty when the selected link is not connected, and the coordinator is then given no
    // targets at all. The list never holds more than the one selected link.
    std::vector<RemoteControlGroupConnection> chosen;
    for (const RemoteControlGroupConnection& connection : connections) {
        if (connection.isConnected && connection.connectionID == *selected) {
            chosen.push_back(connection);
            break;
        }
    }
    controlGroupCoordinator_->setTargets(chosen, connections);
    reconcileCommandRecipients();
}

void RemoteControllerSurfaceModel::syncControlGroupTargets() {
    hasChosenCommandRecipients_ = true;
    controlGroupCoordinator_->checkAllConnected(controlGroupConnections());
    reconcileCommandRecipients();
}

void RemoteControllerSurfaceModel::keepCheckedAsCustomRecipients() {
    hasChosenCommandRecipients_ = true;
    // The new set is made of the links checked right now. A desired device without a checked link,
    // such as an offline member of the active group, is not in that list.
    controlGroupCoordinator_->setTargets(checkedControlGroupConnections(), controlGroupConnections());
    reconcileCommandRecipients();
}

void RemoteControllerSurfaceModel::setTargetedAndReconcile(const RemoteControlGroupConnection& connection,
                                                           bool targeted) {
    hasChosenCommandRecipients_ = true;
    controlGroupCoordinator_->setTargeted(connection, targeted, controlGroupConnections());
    reconcileCommandRecipients();
}

// --- Reconcile ---------------------------------------------------------------------------

void RemoteControllerSurfaceModel::reconcileCommandRecipients(RemoteRecipientStore::Write write) {
    // The choices that led here may have changed the recipients without
    // changing any published value yet.
    forgetDerivedReadings();
    // Every change handed to the coordinator must be followed by this method, as the published
    // fields are only copies of what it holds. The order matters: identities are learned before
    // the targets are resolved, the selection is repaired against the new checked links, and the
    // saving comes last because it stores the outcome of all that.
    const std::vector<RemotePeer>& peers = peers_.value();
    RemoteControlGroupCoordinator& coordinator = *controlGroupCoordinator_;

    // 1. Identities the connected links now prove.
    for (const RemotePeer& peer : peers) {
        // A target may so far be known by its link alone. Telling the coordinator which device the
        // link belongs to lets the target survive a change of link. Noting the device as seen ends
        // its time as a restored, hidden recipient.
        if (!peer.status.isConnected() || !peer.hasDurableIdentity || !peer.stableDeviceID) continue;
        recipientStore_.noteSeen(*peer.stableDeviceID);
        coordinator.promoteIdentity(*peer.stableDeviceID, peer.id,
                                    RemoteControllerSurfaceModelRecipientsTransport(peer));
    }

    // 2. The mirrors; Published tells only of a real change.
    if (controlGroups_.value() != coordinator.groups()) controlGroups_.set(coordinator.groups());
    activeControlGroupID_.set(coordinator.activeGroupID());
    controlGroupRecoveryMessage_.set(coordinator.recoveryMessage());

    // 3. One live link per desired target.
    const std::vector<RemoteControlGroupConnection> connections = controlGroupConnections();
    const std::vector<std::string> resolved = coordinator.resolveTargetConnectionIDs(connections);
    // Compares without building a set. If the same links come in another order, this test lets
    // them through, but controlledIDsDidSet finds the two sets equal and no side effect follows.
    if (!std::equal(resolved.begin(), resolved.end(), controlledIDs_.value().begin(), controlledIDs_.value().end())) {
        setControlledIDs(std::set<std::string>(resolved.begin(), resolved.end()));
    }

    // 4. The selection follows its device to another of its links.
    std::optional<std::string> rememberedIdentity;
    // The peers have not changed during this method, so the identity can be read from the current
    // list; syncPeers has to remember it from the earlier one. The repair is needed because new
    // checked links can change which link stands for a device.
    if (const std::optional<std::string>& selected = selectedID_.value()) {
        for (const RemotePeer& peer : peers) {
            if (peer.id == *selected && peer.hasDurableIdentity) {
                rememberedIdentity = peer.stableDeviceID;
                break;
            }
        }
    }
    repairSelection(rememberedIdentity);

    // 5. The identities to save.
    std::vector<std::string> ids = coordinator.desiredStableDeviceIDs();
    // The coordinator's own list is joined by the links it counts as targeted, in case a device is
    // desired through its link. Sorting and dropping duplicates makes the later comparison with
    // the last saved record independent of order.
    for (const RemoteControlGroupConnection& connection : connections) {
        if (connection.stableDeviceID && coordinator.isTargeted(connection)) ids.push_back(*connection.stableDeviceID);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    // 6. Nothing chosen yet: the stored recipients stay as they are.
    if (!hasChosenCommandRecipients_) {
        recipientsSettled_ = true;
        return;
    }

    // 7. Names of devices nobody needs any more are forgotten.
    std::unordered_set<std::string_view> relevant(ids.begin(), ids.end());
    for (const RemoteSavedControlGroup& group : coordinator.groups()) {
        for (const RemoteSavedControlGroupMember& member : group.members) relevant.insert(member.stableDeviceID);
    }
    for (const RemotePeer& peer : peers) {
        if (peer.hasDurableIdentity && peer.stableDeviceID) relevant.insert(*peer.stableDeviceID);
    }
    // The set holds views, not copies, of the strings in ids, the groups and the peers. So ids
    // must stay untouched until this erase is done; it is moved into the record only afterwards.
    std::erase_if(lastKnownDeviceNames_, [&](const auto& entry) { return !relevant.contains(entry.first); });

    // 8 to 10. Written only when one of the four values differs from the last
    // write; compared before anything is copied.
    std::map<std::string, std::string> routes = coordinator.targetRoutesForStorage();
    std::map<std::string, std::string> restrictions = coordinator.routeRestrictionsForStorage();
    const std::optional<RemoteRecipientStore::Record>& last = recipientStore_.lastPersisted();
    if (!last || last->ids != ids || last->routes != routes || last->restrictions != restrictions ||
        last->names != lastKnownDeviceNames_) {
        persistRecipients(RemoteRecipientStore::Record{.ids = std::move(ids),
                                                       .routes = std::move(routes),
                                                       .restrictions = std::move(restrictions),
                                                       .names = lastKnownDeviceNames_},
                          write);
    }
    // Set last, because setControlledIDs, setSelectedID and persistRecipients each clear it on the
    // way. Set any earlier, it would be lost, and every sync would run the full reconcile again.
    recipientsSettled_ = true;
}

// Checks a device by itself only if nothing is desired, the roster holds exactly one device apart
// from saved offline placeholders, that device is connected, and the operator has not unchecked
// it. A second device blocks this even when it is offline, since the choice is then no longer
// obvious.
void RemoteControllerSurfaceModel::autoCheckSoleDevice() {
    if (controlGroupCoordinator_->hasDesiredTargets()) return;
    const std::vector<RemotePeer>& peers = peers_.value();
    const std::vector<std::size_t> roster =
        RemotePeer::collapsedIndices(peers, selectedID_.value(), controlledIDs_.value(), currentControlledPeerIDs());
    std::optional<std::size_t> sole;
    for (const std::size_t i : roster) {
        if (peers[i].isSavedOfflinePlaceholder) continue;
        if (sole) return;
        sole = i;
    }
    if (!sole) return;
    const RemotePeer& peer = peers[*sole];
    if (!peer.status.isConnected()) return;
    if (operatorUncheckedIDs_.contains(peer.stableDeviceID.value_or(peer.id))) return;
    // A copy of the id, because setControlled uses it again after the reconcile to move the
    // selection, and it should not depend on the peer list staying as it is until then.
    setControlled(std::string(peer.id), true);
}

// --- Saved groups ---------------------------------------------------------------------------

std::optional<RemoteSavedControlGroup> RemoteControllerSurfaceModel::activeControlGroup() const {
    const std::optional<Uuid>& active = activeControlGroupID_.value();
    if (!active) return std::nullopt;
    for (const RemoteSavedControlGroup& group : controlGroups_.value()) {
        if (group.id == *active) return group;
    }
    return std::nullopt;
}

std::string RemoteControllerSurfaceModel::activeControlGroupTitle() const {
    if (const std::optional<RemoteSavedControlGroup> group = activeControlGroup()) return group->name;
    return RemoteControllerSurfaceModelRecipientsCustom;
}

std::string RemoteControllerSurfaceModel::controlGroupConnectedLabel(const RemoteSavedControlGroup& group) const {
    // The members online come from the coordinator and the total from the group handed in. Two of
    // three connected give "2/3"; none gives the words, so "0/3" is never shown.
    const std::size_t online = controlGroupCoordinator_->onlineMemberCount(group.id, controlGroupConnections());
    if (online == 0) return "none connected";
    return std::to_string(online) + "/" + std::to_string(group.members.size());
}

// A group called Stage with two of its three members connected reads "Stage · 2/3", and "Stage ·
// none connected" when all are away.
std::string RemoteControllerSurfaceModel::controlGroupSummary(const RemoteSavedControlGroup& group) const {
    return group.name + RemoteControllerSurfaceModelRecipientsSeparator + controlGroupConnectedLabel(group);
}

// With an active group the label counts its members. Otherwise it counts the checked links, which
// leaves out desired devices that are offline, and gives "0 devices", "1 device" or "2 devices".
std::string RemoteControllerSurfaceModel::recipientCountLabel() const {
    if (const std::optional<RemoteSavedControlGroup> group = activeControlGroup()) {
        return controlGroupConnectedLabel(*group);
    }
    const std::size_t count = controlledIDs_.value().size();
    return std::to_string(count) + (count == 1 ? " device" : " devices");
}

// For a free choice of two devices this reads "Custom · 2 devices"; an active group is shown by
// its own name and its connected members instead.
std::string RemoteControllerSurfaceModel::recipientSummaryLabel() const {
    if (const std::optional<RemoteSavedControlGroup> group = activeControlGroup()) return controlGroupSummary(*group);
    return std::string(RemoteControllerSurfaceModelRecipientsCustom) + RemoteControllerSurfaceModelRecipientsSeparator +
           recipientCountLabel();
}

bool RemoteControllerSurfaceModel::canSaveCheckedAsControlGroup() const {
    // Every checked link needs a stable id, because a saved member is found again by it. One
    // device without a durable identity is enough to rule out saving; the test for an empty list
    // is there because all_of is true of nothing.
    const std::vector<RemoteControlGroupConnection> checked = checkedControlGroupConnections();
    return !checked.empty() && std::all_of(checked.begin(), checked.end(), [](const RemoteControlGroupConnection& c) {
        return c.stableDeviceID.has_value();
    });
}

std::optional<std::string> RemoteControllerSurfaceModel::controlGroupCreationBlocker() const {
    if (checkedControlGroupConnections().empty()) return "Select at least one device.";
    return std::nullopt;
}

Expected<void, RemoteControlGroupError> RemoteControllerSurfaceModel::recallControlGroup(const Uuid& group) {
    if (auto activated = controlGroupCoordinator_->activateGroup(group); !activated) return activated;
    // Reached only after the group was activated, so a refused recall leaves the restored
    // recipients as they were. Once they are forgotten, members of the recalled group that are
    // offline are shown and counted, not hidden as unseen.
    recipientStore_.forgetRestored();
    hasChosenCommandRecipients_ = true;
    reconcileCommandRecipients();
    return {};
}

Expected<Uuid, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::createControlGroup(
    const std::string& name, const std::vector<RemoteSavedControlGroupMember>& members) {
    auto created = controlGroupCoordinator_->createGroupFromMembers(name, members);
    // The reconcile brings the new group into controlGroups_, which the panes read; without it the
    // coordinator would have the group and the panes would not. After a refusal there is nothing
    // to bring across, and the error goes back to the caller.
    if (created) reconcileCommandRecipients();
    return created;
}

Expected<void, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::updateControlGroup(
    const Uuid& group, const std::string& name, const std::vector<RemoteSavedControlGroupMember>& members) {
    auto updated = controlGroupCoordinator_->updateGroupFromMembers(group, name, members);
    if (updated) reconcileCommandRecipients();
    return updated;
}

Expected<void, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::createControlGroupFromChecked(
    const std::string& name) {
    auto created = controlGroupCoordinator_->createGroupFromConnections(name, checkedControlGroupConnections());
    if (created) reconcileCommandRecipients();
    return created;
}

Expected<void, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::updateControlGroupFromChecked(
    const Uuid& group) {
    auto updated = controlGroupCoordinator_->updateGroupFromConnections(group, checkedControlGroupConnections());
    if (updated) reconcileCommandRecipients();
    return updated;
}

Expected<void, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::renameControlGroup(
    const Uuid& group, const std::string& name) {
    auto renamed = controlGroupCoordinator_->renameGroup(group, name);
    if (renamed) reconcileCommandRecipients();
    return renamed;
}

Expected<RemoteControlGroupDeletion, RemoteControlGroupOperationError>
RemoteControllerSurfaceModel::deleteControlGroupForUndo(const Uuid& group) {
    auto deleted = controlGroupCoordinator_->deleteGroup(group);
    // Deleting a group can change who is desired, so it counts as a choice of recipients and the
    // outcome may be saved. Creating, updating and renaming a group reconcile without setting this
    // flag.
    if (deleted) {
        hasChosenCommandRecipients_ = true;
        reconcileCommandRecipients();
    }
    return deleted;
}

Expected<void, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::deleteControlGroup(const Uuid& group) {
    // The same deletion, with the record needed for an undo dropped. A caller that wants to offer
    // an undo has to use deleteControlGroupForUndo and keep what it returns.
    auto deleted = deleteControlGroupForUndo(group);
    if (!deleted) return Unexpected(std::move(deleted.error()));
    return {};
}

Expected<void, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::undoControlGroupDeletion(
    const RemoteControlGroupDeletion& deletion) {
    auto restored = controlGroupCoordinator_->undoDelete(deletion);
    if (restored) reconcileCommandRecipients();
    return restored;
}

Expected<void, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::deleteAllControlGroups() {
    // Read before the groups are deleted, since the deletion may clear the targets that came from
    // a group. The same links are then handed back as a set of their own; members without a
    // checked link are not among them.
    const std::vector<RemoteControlGroupConnection> checkedBefore = checkedControlGroupConnections();
    auto deleted = controlGroupCoordinator_->deleteAllGroups();
    if (!deleted) return deleted;
    hasChosenCommandRecipients_ = true;
    // The devices stay checked, as a set of their own.
    controlGroupCoordinator_->setTargets(checkedBefore, controlGroupConnections());
    reconcileCommandRecipients();
    return deleted;
}

Expected<void, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::deleteUnreadableControlGroups() {
    auto deleted = controlGroupCoordinator_->deleteUnreadableGroups();
    // The reconcile also mirrors the coordinator's recovery message, so a message about unreadable
    // groups leaves the screen as soon as the coordinator has dropped it.
    if (deleted) reconcileCommandRecipients();
    return deleted;
}

}  // namespace vesk
