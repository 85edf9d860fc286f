#pragma once

#include <QObject>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "ControllerCore/Engine/CommandLedger.hpp"
#include "ControllerCore/Engine/ControllerComposition.hpp"
#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Engine/ControllerIdentity.hpp"
#include "ControllerCore/Engine/PhoneSnapshot.hpp"
#include "ControllerCore/Engine/PhoneSnapshotList.hpp"
#include "ControllerCore/Engine/RelayRoomSnapshot.hpp"
#include "ControllerCore/Groups/RemoteControlGroupConnection.hpp"
#include "ControllerCore/Groups/RemoteControlGroupCoordinator.hpp"
#include "ControllerCore/Groups/RemoteControlGroupDataStoring.hpp"
#include "ControllerCore/Groups/RemoteSavedControlGroup.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "ControllerCore/Relay/RelayRoomLifetime.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceModel/Commands/RemoteBeatAction.hpp"
#include "RemoteSurfaceModel/Commands/RemoteKeyRouting.hpp"
#include "RemoteSurfaceModel/Model/ControllerActivityAssertion.hpp"
#include "RemoteSurfaceModel/Model/RemoteApplicationTermination.hpp"
#include "RemoteSurfaceModel/Model/RemoteBrightnessHolds.hpp"
#include "RemoteSurfaceModel/Model/RemoteConnectAttempt.hpp"
#include "RemoteSurfaceModel/Model/RemoteKeyMonitoring.hpp"
#include "RemoteSurfaceModel/Model/RemoteLiveMonitors.hpp"
#include "RemoteSurfaceModel/Model/RemoteOperatorHost.hpp"
#include "RemoteSurfaceModel/Model/RemotePictureDrafts.hpp"
#include "RemoteSurfaceModel/Model/RemotePressLog.hpp"
#include "RemoteSurfaceModel/Model/RemoteRecipientStore.hpp"
#include "RemoteSurfaceModel/Model/RemoteRenameWaiters.hpp"
#include "RemoteSurfaceModel/Model/RemoteRouteSeekDrag.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceVisibility.hpp"
#include "RemoteSurfaceModel/Presentation/RemotePressPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteReconnectAttempt.hpp"
#include "RemoteSurfaceModel/Values/RemoteDeviceLiveness.hpp"
#include "RemoteSurfaceModel/Values/RemoteGradingField.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteWireProtocol/WireColorGrading.hpp"
#include "RemoteWireProtocol/WireState.hpp"
#include "RemoteWireProtocol/WireVFXSettings.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>
#endif

namespace vesk {

// The one observable object behind every pane: it owns the engine for the
// life of the process, turns the engine's published values into what the panes
// read (the devices, the selection, the checked recipients, the banners, the
// picture aggregates, the press feedback) and carries the operator's
// operations. Main thread only.
//
// Its published fields are Published<T>; every change of any of them, and of
// the engine's and the monitors' values, is told by one `changed()` signal,
// coalesced per turn of the event loop so that a sync that writes several
// fields redraws the panes once. The three fields with observers (selection,
// checked set, keyboard forwarding) are written only through the model's
// setters, which run the observer after the write.
class RemoteControllerSurfaceModel final : public RemoteSurfaceControlling {
    Q_OBJECT

public:
    using Date = std::chrono::system_clock::time_point;
    using WallClock = std::function<Date()>;
    using MakeLiveMonitors = std::function<std::shared_ptr<RemoteLiveMonitors>(const std::shared_ptr<ControllerCore>&)>;

    static constexpr const char* operatorDeviceIDKey = "VeskControllerOperatorDeviceID";
    static constexpr const char* operatorDeviceIDPrefix = "linux-";
    static constexpr const char* fallbackDeviceName = "VeskController";
    static constexpr const char* fallbackAppVersion = "1.0";
    static constexpr const char* applicationName = "VeskController";
    static constexpr const char* firstRunWelcomeShownKey = "controller.firstRunWelcomeShown";

    static constexpr const char* liveMonitorPhoneIDsKey = "controller.liveMonitorPhoneIDs";

    // What the model is built from; every part but the termination is required.
    struct Parts {
        std::shared_ptr<ControllerCore> core;
        std::shared_ptr<RemoteControlGroupDataStoring> groupStore;
        // Where checked recipients and monitored phones are kept.
        std::shared_ptr<UserDefaults> recipientDefaults;
        // Dates shown to the operator; every age is taken on the engine's monotonic clock.
        WallClock now;
        std::shared_ptr<Scheduler> scheduler;
        std::shared_ptr<RemoteLiveMonitors> liveMonitors;
        std::shared_ptr<RemoteApplicationTermination> termination;
        RemoteControlGroupCoordinator::Environment groupEnvironment =
            RemoteControlGroupCoordinator::Environment::live();
        // The keep-awake activities; none holds nothing.
        std::shared_ptr<ControllerActivityAssertion> activity = nullptr;
        // Where the key monitor listens; without it no key reaches the routing.
        std::shared_ptr<RemoteKeyMonitoring> keyMonitoring = nullptr;
    };

    // This computer's identity toward the phones. The device id is made once
    // per user account ("linux-" and a lower-case UUID) and kept in `defaults`.
    static ControllerIdentity makeOperatorIdentity(UserDefaults& defaults, const RemoteOperatorHost& host);

    explicit RemoteControllerSurfaceModel(Parts parts);
    ~RemoteControllerSurfaceModel() override;

    // --- Published fields -------------------------------------------------

    const Published<std::vector<RemotePeer>>& peers() const override { return peers_; }
    const Published<std::optional<std::string>>& selectedID() const override { return selectedID_; }
    const Published<std::set<std::string>>& controlledIDs() const override { return controlledIDs_; }
    Published<std::vector<RemoteSavedControlGroup>>& controlGroups() { return controlGroups_; }
    const Published<std::vector<RemoteSavedControlGroup>>& controlGroups() const override { return controlGroups_; }
    Published<std::optional<Uuid>>& activeControlGroupID() { return activeControlGroupID_; }
    Published<std::optional<std::string>>& controlGroupRecoveryMessage() { return controlGroupRecoveryMessage_; }
    const Published<std::optional<std::string>>& controlGroupRecoveryMessage() const override {
        return controlGroupRecoveryMessage_;
    }
    Published<std::optional<std::string>>& lastError() { return lastError_; }
    const Published<std::optional<std::string>>& lastError() const override { return lastError_; }
    Published<std::optional<std::string>>& dockNotice() { return dockNotice_; }
    const Published<std::optional<std::string>>& dockNotice() const override { return dockNotice_; }
    const Published<bool>& keyboardForwardingEnabled() const override { return keyboardForwardingEnabled_; }
    Published<bool>& touchForwardingEnabled() { return touchForwardingEnabled_; }
    const Published<bool>& touchForwardingEnabled() const override { return touchForwardingEnabled_; }
    Published<WireColorGrading>& colorGrading() { return colorGrading_; }
    const Published<WireColorGrading>& colorGrading() const override { return colorGrading_; }
    Published<std::set<RemoteGradingField>>& colorGradingMixedFields() { return colorGradingMixedFields_; }
    const Published<std::set<RemoteGradingField>>& colorGradingMixedFields() const override {
        return colorGradingMixedFields_;
    }
    Published<WireVFXSettings>& vfxSettings() { return vfxSettings_; }
    const Published<WireVFXSettings>& vfxSettings() const override { return vfxSettings_; }
    Published<bool>& vfxSettingsMixed() { return vfxSettingsMixed_; }
    const Published<bool>& vfxSettingsMixed() const override { return vfxSettingsMixed_; }
    const Published<std::optional<RemoteReconnectAttempt>>& lastReconnectAttempt() const override {
        return lastReconnectAttempt_;
    }
    Published<std::optional<Uuid>>& lastGoPress() {
        settlePressLog();
        return pressLog_.goPress();
    }
    Published<std::optional<Uuid>>& lastOperatorPress() {
        settlePressLog();
        return pressLog_.operatorPress();
    }
    const Published<std::optional<Uuid>>& lastOperatorPress() const override {
        settlePressLog();
        return pressLog_.operatorPress();
    }

    // The observed fields: each writer runs the field's observer after the write.
    void setSelectedID(std::optional<std::string> id) override;
    void modifySelectedID(const SelectionEdit& edit) override;
    void setControlledIDs(std::set<std::string> ids);
    void setKeyboardForwardingEnabled(bool enabled) override;
    void modifyKeyboardForwardingEnabled(const FlagEdit& edit) override;
    void setTouchForwardingEnabled(bool enabled) override;
    void modifyTouchForwardingEnabled(const FlagEdit& edit) override;
    void setLastError(std::optional<std::string> text) override;
    void modifyLastError(const TextEdit& edit) override;

    // --- State the later operations share ------------------------------------

    ControllerCore& core() const { return *core_; }
    RemoteLiveMonitors& liveMonitors() const { return *liveMonitors_; }
    Date now() const { return now_(); }

    // --- Derived values --------------------------------------------------------

    // `changed()` is emitted at most once in this many seconds (a frame at 60 Hz).
    static constexpr double changeFrameInterval = 1.0 / 60;

    // The initial VFX settings and the aggregate's fallback.
    static WireVFXSettings defaultVFXSettings();

    // --- The surface interface ---------------------------------------------------

    std::optional<RemotePeer> selectedPeer() const override;
    bool hasConnectedControlledPeer() const override;
    WireTextSizeReadout textSizeReadout() const override;
    std::vector<std::string> checkedTargetIDs() const override;
    std::optional<Uuid> sendToChecked(const std::string& table, const WireExtensionCommand& command) override;
    std::optional<Uuid> sendCommand(const PhoneID& phone, const std::string& table,
                                    const WireExtensionCommand& command) override;
    std::optional<WireExtensionState> readState(const PhoneID& phone, const std::string& table) const override;
    std::optional<PeerSession::ClockSample> readClockSample(const PhoneID& phone) const override;
    double controllerNow() const override;
    int sendTakeCommand(RemoteInspectorTakeIntent intent, const PhoneID& phone) override;
    // Focusing a device never changes which devices are checked.
    bool selectionKeepsRecipients() const override { return true; }
    bool hasConnectedSelection() const override;
    // Media actions always go to the checked devices.
    bool targetsSelectedDeviceOnly() const override { return false; }
    bool isBrowsing() const override;
    bool isDiscoveryBlocked() const override;
    bool controlledTargetsAllNearby() const override;
    bool selectedDeviceIsNearby() const override;
    void beginRouteSeek() override;
    std::optional<Uuid> updateRouteSeek(double fraction) override;
    void endRouteSeek() override;
    void cancelRouteSeek(const std::vector<std::string>& ids) override;
    RemoteBooleanAggregate muteAggregate() const override;
    RemoteBrightnessReadout brightnessReadout() const override;
    RemoteBooleanAggregate keyboardClicksAggregate() const override;
    RemoteBooleanAggregate blackScreenAggregate() const override;
    RemoteBooleanAggregate vfxModeAggregate() const override;
    bool isRelayRoomStarting() const override;
    std::optional<std::string> relayStatusText() const override;
    std::set<std::string> liveMonitorIDs() const override;
    std::set<std::string> monitoredLiveMonitorIDs() const override {
        const std::vector<std::string> ids = RemotePeerList::phoneIDStrings(liveMonitors_->monitoredPhones());
        return {ids.begin(), ids.end()};
    }
    std::optional<std::string> activeControlGroupName() const override;
    void reconnectAll() override;
    void reconnectSelected() override;
    void reconnectUnavailablePeers() override;
    void removeSelectedDevice() override;
    void setControlled(const std::string& id, bool checked) override;
    void controlOnlySelected() override;
    void syncControlGroupTargets() override;
    int perform(const OperatorIntent& intent) override;
    // With `toggle` a black-screen intent sends each device the opposite of
    // its own screen; the intent's flag then only names the press.
    int perform(const OperatorIntent& intent, bool toggle);
    int toggleBlackOut() override;
    bool nextToggleBlacksOut() const;
    int performOnSelected(const OperatorIntent& intent) override;
    std::shared_ptr<RemoteLiveMonitorSession> liveMonitorSession(const std::string& id) override;
    void startLiveMonitor(const std::string& id) override;
    void stopLiveMonitor(const std::string& id) override;
    void stopAllLiveMonitors() override;
    void suspendLiveMonitorsForHiddenPanel() override;
    void resumeLiveMonitorsForShownPanel() override;
    void setBrightness(double level) override;
    void setGradingValue(RemoteGradingField field, double value) override;
    void setColorGrading(const WireColorGrading& grading) override;
    void applyVFXSettings(const WireVFXSettings& settings) override;
    void applyVFXSettingsForced(const WireVFXSettings& settings, bool forced) override;
    void setSound(bool soundOn) override;
    void setKeyboardClicks(bool enabled) override;
    void sendTouch(const WireGesture& gesture) override;
    void installKeyMonitor() override;
    void removeKeyMonitor() override;
    void surfaceDidAppear(const Uuid& surface) override;
    bool surfaceDidDisappear(const Uuid& surface) override;
    void pauseTouchForwardingIfNoSurface() override;
    void renameAvailability(const std::string& stableID, RenameAvailabilityCompletion completion) override;
    Uuid renameDevice(const std::string& name, const std::string& stableID, RenameCompletion completion) override;
    void cancelRename(const Uuid& request) override;
    Uuid beginRenamePresentation() override;
    void endRenamePresentation(const Uuid& token) override;

    // --- Transport readiness, the Beats menu and key routing ------------------------

    // GO, Back and Skip need a command target; every other intent is let through.
    bool intentHasCommandTargets(const OperatorIntent& intent) const;
    // A surface is shown, no rename sheet is open and some connected device is checked.
    bool operatorCommandsAvailable() const;
    bool canPerformBeatAction(RemoteBeatAction action) const override;
    bool canSkipDeclinedBeat() const override;
    int skipDeclinedBeat() override;
    int performBeatAction(RemoteBeatAction action) override;
    // Typing reaches the phones only while every command target is nearby.
    bool keyboardForwardingActive() const;
    // Whether the key filter swallows the press; facts the model knows itself are its own.
    bool handleKeyDown(const RemoteKeyPress& press, RemoteKeyDownFacts facts);
    bool routeForwardedKey(const WireKeyboardEvent& event, bool isRepeat);

    // --- Checked recipients and saved groups -----------------------------------

    bool isControlled(const std::string& id) const override;
    std::string stableDeviceKey(const std::string& id) const;
    // Desired targets, less restored ones not seen in this run.
    int commandRecipientCount() const override;
    // Offline placeholders of the missing members, made on demand.
    std::vector<RemotePeer> missingTargetPlaceholderPeers() const;

    // The active group's name, or "Custom".
    std::string activeControlGroupTitle() const;
    // "none connected", or the connected members over all members ("2/3").
    std::string controlGroupConnectedLabel(const RemoteSavedControlGroup& group) const override;
    std::string recipientCountLabel() const;
    std::string recipientSummaryLabel() const;
    bool canSaveCheckedAsControlGroup() const;
    std::optional<std::string> controlGroupCreationBlocker() const;

    // Group operations: a refusal reaches the caller and changes nothing;
    // success reconciles the checked recipients.
    Expected<void, RemoteControlGroupError> recallControlGroup(const Uuid& group) override;
    Expected<Uuid, RemoteControlGroupOperationError> createControlGroup(
        const std::string& name, const std::vector<RemoteSavedControlGroupMember>& members) override;
    Expected<void, RemoteControlGroupOperationError> updateControlGroup(
        const Uuid& group, const std::string& name, const std::vector<RemoteSavedControlGroupMember>& members) override;
    Expected<void, RemoteControlGroupOperationError> createControlGroupFromChecked(const std::string& name);
    Expected<void, RemoteControlGroupOperationError> updateControlGroupFromChecked(const Uuid& group);
    Expected<void, RemoteControlGroupOperationError> renameControlGroup(const Uuid& group, const std::string& name);
    Expected<RemoteControlGroupDeletion, RemoteControlGroupOperationError> deleteControlGroupForUndo(
        const Uuid& group) override;
    Expected<void, RemoteControlGroupOperationError> deleteControlGroup(const Uuid& group);
    Expected<void, RemoteControlGroupOperationError> undoControlGroupDeletion(
        const RemoteControlGroupDeletion& deletion) override;
    Expected<void, RemoteControlGroupOperationError> deleteAllControlGroups();
    Expected<void, RemoteControlGroupOperationError> deleteUnreadableControlGroups() override;
    void keepCheckedAsCustomRecipients();

    // The reconcile step: targets to checked links, the selection repaired,
    // names pruned and the recipients saved when they changed.
    void reconcileCommandRecipients(RemoteRecipientStore::Write write = RemoteRecipientStore::Write::now);

    // --- Connect attempts --------------------------------------------------------

    // Reconnect when a nearby device is focused, rescan otherwise.
    void reconnectOrRescan() override;
    double reconnectAttemptTimeout = 20.0;

    // --- Liveness and the relay room -------------------------------------------------

    std::optional<RemoteDeviceLiveness> liveness(const std::string& id, Date now) const override;
    std::optional<std::string> relayRoomCode() const override;
    std::vector<RemotePeer> relayRoomPeers() const override;
    std::vector<RemoteRelayJoinRequestRow> relayJoinRequestRows() const override;
    std::optional<RelayRoomExpiryLine> relayExpiryLine(Date now, const RelayExpiryCalendar& calendar) const override;
    bool isRelayRoomEnding() const override;
    bool showsRelayStatusLine() const override;
    RemoteRelayLink relayLink() const override;
    bool isNetworkDown() const override;
    const std::vector<ControllerDiagnostic>& connectionDiagnostics() const override {
        return core_->diagnostics().value();
    }
    void dismissLastError() override;
    void createRelayRoom() override;
    void endRelayRoom() override;
    bool approveJoinRequest(const std::string& requestID) override;
    void denyJoinRequest(const std::string& requestID) override;
    bool isRelayRoomOpen() const override;
    bool canReleaseFromRelayRoom(const std::string& id) const override;
    void releaseFromRelayRoom(const std::string& id) override;
    bool canRemoveOfflineDevice(const std::string& id) const override;
    void removeOfflineDevice(const std::string& id) override;

    // --- Operations ------------------------------------------------------------

    // The engine's phone list in; the devices and all that follows them out.
    void syncPeers(const PhoneSnapshotList& snapshots);

    // --- Press records ---------------------------------------------------------

    // What the dock shows for the last press with a verb, and its take line.
    std::optional<RemotePressPresentation> lastPressPresentation() const override;
    std::optional<RemotePressPresentation> takePressPresentation() const override;

protected:
    // The roster prefers the links the model counts as recipients, and lists
    // the saved group's missing members beside the devices.
    std::set<std::string> rosterRecipientIDs() const override { return currentControlledPeerIDs(); }
    std::vector<RemotePeer> rosterPlaceholderPeers() const override { return missingTargetPlaceholderPeers(); }
    const RemoteRoster::RemoteDisplayNames& rosterDisplayNames() const override;

private:
    friend struct RemoteControllerSurfaceModelTestAccess;

    // Readings and steps the operations share.
    const std::set<std::string>& currentControlledPeerIDs() const;
    // The ids both connected and checked, sorted, that parse as phone ids.
    std::vector<PhoneID> controlledTargetPhoneIDs() const;
    // Whether the test holds for the state of any connected checked device.
    bool anyTargetState(const std::function<bool(const WireState&)>& test) const;
    // Every link as the saved-groups code sees it, in peers order.
    std::vector<RemoteControlGroupConnection> controlGroupConnections() const;
    // The saved member a "missing:" id stands for, unless restored and not yet seen.
    std::optional<RemoteSavedControlGroupMember> missingControlGroupMember(const std::string& id) const;
    RemoteControlGroupConnection missingMemberConnection(const RemoteSavedControlGroupMember& member) const;
    std::vector<RemoteControlGroupConnection> checkedControlGroupConnections() const;
    std::optional<RemoteSavedControlGroup> activeControlGroup() const;
    std::string controlGroupSummary(const RemoteSavedControlGroup& group) const;
    // Checks the only device when nothing is targeted.
    void autoCheckSoleDevice();
    void beginConnectAttempt(std::optional<std::string> target);
    // Settles the open attempt from the current peers when it can.
    void checkPendingAttempt();
    // Recomputes the grading and VFX the controls show and which fields differ.
    void refreshGradingAndVFX();
    void modifyControlledIDs(const std::function<void(std::set<std::string>&)>& edit);
    // Saves the monitored phones when they differ from what is stored.
    void persistLiveMonitorIDs();
    // The same once the current run of monitor changes is over.
    void persistLiveMonitorIDsSoon();
    // Keeps the recipients once the operator has chosen any.
    void persistRecipients(RemoteRecipientStore::Record record,
                           RemoteRecipientStore::Write write = RemoteRecipientStore::Write::now);
    // The engine's error line into the banner; a banner the model set itself survives.
    void mirrorCoreError(const std::optional<std::string>& error);
    void recordTakePress(const OperatorIntent& intent, const std::vector<PhoneID>& phones, const Uuid& press);
    // The checked devices that are not connected, by display name, sorted.
    std::vector<std::string> offlineRecipientNames() const;

    void noteChanged();
    // The ledger moved on: the press results are made again at the turn's end.
    void notePressLogStale();
    void settlePressLog() const;
    void recordPendingPress() const;
    void settlePressLogForTelling();
    template <class T>
    void watch(const Published<T>& field);

    void restoreCheckedRecipients();
    void restoreLiveMonitors();
    void subscribeToEngine();

    // Observers.
    void selectedIDDidSet(const std::optional<std::string>& previous);
    void controlledIDsDidSet(const std::set<std::string>& previous);
    void refreshKeyboardRecipients();
    void cancelMapsDrag();

    // syncPeers' steps.
    // Both look only at the peers given by their places, which a sync rebuilt
    // (names) or whose state changed (drafts).
    void recordDeviceNames(const std::vector<RemotePeer>& peers, const std::vector<std::size_t>& rebuilt);
    void keepDraftsInStep(const std::vector<RemotePeer>& peers, bool reportingChanged,
                          const std::vector<std::size_t>& reported);
    void releaseStaleOperatorFeedback(const std::vector<RemotePeer>& peers);
    void repairSelection(const std::optional<std::string>& rememberedIdentity);
    void clearSettledDockNotice();
    void cancelDragWhenTargetsMoved();

    // The keep-awake activities follow the links and the room.
    void applyKeepAwake(const PhoneSnapshotList& phones, const RelayRoomSnapshot& room);
    void resolveRenameWaiters(const CommandLedger& ledger);
    void pruneBrightnessHolds(const std::vector<RemotePeer>& peers);
    // A brightness press: the level held for each target, and the release task restarted.
    void recordBrightnessHolds(const std::vector<PhoneID>& targets, double level);
    // Each device's own flag, from the first peer with the id; none without
    // such a peer, without its state, or (clicks) when the state leaves it out.
    std::optional<bool> peerBlackScreenFlag(const std::string& id) const;
    std::optional<bool> peerVFXModeFlag(const std::string& id) const;
    std::optional<bool> peerMutedFlag(const std::string& id) const;
    std::optional<bool> peerKeyboardClicksFlag(const std::string& id) const;
    // The picture controls' sends and the release of unconfirmed edits.
    // Each returns whether it sent; whoever sent then finishes the sends once.
    bool sendGradingThrottled(const std::string& id, const PhoneID& phone, bool force);
    void flushPendingGrading(const std::string& id);
    bool sendGrading(const std::string& id, const PhoneID& phone, ControllerInstant now);
    // The engine publishes the sends and the hold release is re-armed.
    void finishGradingSends();
    // Drops the throttle entries of devices that no longer have a grading draft.
    void pruneGradingThrottle();
    // Devices the grading send throttle keeps anything for.
    std::size_t gradingThrottledDeviceCount() const;
    void rearmDraftHoldRelease();
    void releaseDraftHolds();
    void completeRenameLater(RemoteRenameWaiters::Settled settled);
    // A settled attempt's outcome shown, its time-out called off.
    void showAttemptOutcome(std::optional<RemoteReconnectAttempt::Outcome> outcome);
    void dropRelayOnlyTargets();
    void applyLiveMonitorChange(const std::string& id, void (RemoteLiveMonitors::*change)(const PhoneID&));
    // One flag over every checked id, connected or not, through its per-device reader.
    using PeerFlagReader = std::optional<bool> (RemoteControllerSurfaceModel::*)(const std::string&) const;
    RemoteBooleanAggregate aggregateControlledFlag(PeerFlagReader reader) const;
    // The state the first peer with the id reported, if any.
    const WireState* reportedState(const std::string& id) const;
    std::optional<std::string> connectedSelectedID() const;
    std::map<PhoneID, std::string> phoneLabels(const std::vector<PhoneID>& phones) const;
    int sentCountOf(const Uuid& press) const;
    void setTargetedAndReconcile(const RemoteControlGroupConnection& connection, bool targeted);

    const std::shared_ptr<ControllerCore> core_;
    const std::shared_ptr<UserDefaults> recipientDefaults_;
    const WallClock now_;
    const std::shared_ptr<Scheduler> scheduler_;
    const std::shared_ptr<RemoteLiveMonitors> liveMonitors_;
    const std::shared_ptr<RemoteApplicationTermination> termination_;

    Published<std::vector<RemotePeer>> peers_;
    Published<std::optional<std::string>> selectedID_;
    Published<std::set<std::string>> controlledIDs_;
    Published<std::vector<RemoteSavedControlGroup>> controlGroups_;
    Published<std::optional<Uuid>> activeControlGroupID_;
    Published<std::optional<std::string>> controlGroupRecoveryMessage_;
    Published<std::optional<std::string>> lastError_;
    Published<std::optional<std::string>> dockNotice_;
    Published<bool> keyboardForwardingEnabled_{false};
    Published<bool> touchForwardingEnabled_{true};
    Published<WireColorGrading> colorGrading_{WireColorGrading::neutral};
    Published<std::set<RemoteGradingField>> colorGradingMixedFields_;
    Published<WireVFXSettings> vfxSettings_{defaultVFXSettings()};
    Published<bool> vfxSettingsMixed_{false};
    Published<std::optional<RemoteReconnectAttempt>> lastReconnectAttempt_;

    std::optional<std::string> mirroredCoreError_;
    std::set<std::string> keyboardRecipientIdentities_;

    // The parts, each with one subject, and the tasks the model runs for them.
    RemotePictureDrafts pictureDrafts_;
    // Per device, the one task that makes the trailing grading send the drafts wait for.
    std::unordered_map<std::string, std::shared_ptr<Cancellable>> gradingFlushTasks_;
    std::shared_ptr<Cancellable> draftHoldReleaseTask_;
    RemoteBrightnessHolds brightnessHolds_;
    std::shared_ptr<Cancellable> brightnessHoldReleaseTask_;
    RemoteConnectAttempt connectAttempt_;
    std::shared_ptr<Cancellable> attemptTimeout_;
    RemoteRenameWaiters renameWaiters_;
    // Brought up to date by settlePressLog, once a turn or when read first.
    mutable RemotePressLog pressLog_;
    // A press is recorded after its commands went out, with what it read when it was made.
    struct PendingPressRecord {
        RemotePressKind kind;
        Uuid press;
        std::vector<PhoneID> targets;
        RemotePressLog::Date date;
    };
    mutable std::optional<PendingPressRecord> pendingPressRecord_;
    mutable bool pressLogStale_ = false;
    mutable bool pressLogChanged_ = false;
    bool pressLogSettleScheduled_ = false;
    RemoteRouteSeekDrag routeSeek_;
    RemoteSurfaceVisibility visibility_;

    // The checked recipients: the desired targets, what this run learnt and last saved.
    std::unique_ptr<RemoteControlGroupCoordinator> controlGroupCoordinator_;
    std::map<std::string, std::string> lastKnownDeviceNames_;
    bool hasChosenCommandRecipients_ = false;
    RemoteRecipientStore recipientStore_;
    std::set<std::string> operatorUncheckedIDs_;
    // The last reconcile saw the current links, selection and choices.
    bool recipientsSettled_ = false;

    std::shared_ptr<ControllerActivityAssertion> activity_;
    const std::shared_ptr<RemoteKeyMonitoring> keyMonitoring_;
    // The installed monitor; released, it stops listening.
    std::shared_ptr<void> keyMonitor_;

    // What syncPeers keeps between runs: the snapshot each peer was built
    // from, in peers order, and each peer's place by id.
    std::vector<PhoneSnapshotList::Row> peerSnapshots_;
    std::unordered_map<PhoneID, std::size_t> peerIndexByID_;
    // The peer of a link by its id, without a pass over all of them: a pane
    // asks for every row on every redraw.
    const RemotePeer* peerWithID(const std::string& id) const;

    // Readings every pane takes on every redraw, each made from all the peers:
    // kept until a published value changes or the recipients are reconciled.
    struct DerivedReadings {
        std::optional<std::set<std::string>> controlledPeerIDs;
        std::optional<std::vector<RemotePeer>> placeholders;
        std::optional<RemoteRoster::RemoteDisplayNames> displayNames;
    };
    mutable DerivedReadings derived_;
    void forgetDerivedReadings() { derived_ = {}; }
    // The peers are being written with every roster field as it was: the
    // change they tell keeps the derived readings.
    bool peersChangeKeepsRoster_ = false;

    bool changePending_ = false;
    // When `changed()` was last emitted, on the engine's clock.
    std::optional<ControllerInstant> lastChangeToldAt_;
    bool liveMonitorSavePending_ = false;
    // Subscriptions of any type that only tell of a change; like the ones
    // below, released with the model, so no handler outlives it.
    std::vector<std::shared_ptr<void>> changeWatches_;
    Published<PhoneSnapshotList>::Subscription phonesSubscription_;
    Published<PhoneSnapshotList>::Subscription keepAwakePhonesSubscription_;
    Published<RelayRoomSnapshot>::Subscription keepAwakeRoomSubscription_;
    Published<std::uint64_t>::Subscription ledgerSubscription_;
    Published<std::optional<std::string>>::Subscription errorSubscription_;
    RemoteApplicationTermination::Subscription terminationSubscription_;
    RemoteLiveMonitors::Subscription monitorsSubscription_;
};

}  // namespace vesk
