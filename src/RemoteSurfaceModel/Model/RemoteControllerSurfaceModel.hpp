#pragma once

#include <QObject>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "ControllerCore/Engine/CommandLedger.hpp"
#include "ControllerCore/Engine/ControllerComposition.hpp"
#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Engine/ControllerIdentity.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "ControllerCore/Engine/PhoneSnapshot.hpp"
#include "ControllerCore/Engine/PhoneSnapshotList.hpp"
#include "ControllerCore/Engine/RelayRoomSnapshot.hpp"
#include "ControllerCore/Groups/RemoteControlGroupCoordinator.hpp"
#include "ControllerCore/Groups/RemoteControlGroupDataStoring.hpp"
#include "ControllerCore/Groups/RemoteSavedControlGroup.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceModel/Commands/RemoteControlDraft.hpp"
#include "RemoteSurfaceModel/Model/RemoteApplicationTermination.hpp"
#include "RemoteSurfaceModel/Model/RemoteLiveMonitors.hpp"
#include "RemoteSurfaceModel/Model/RemoteOperatorHost.hpp"
#include "RemoteSurfaceModel/Model/RemotePeer.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteGradingField.hpp"
#include "RemoteSurfaceModel/Presentation/RemotePressPresentation.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteReconnectAttempt.hpp"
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
class RemoteControllerSurfaceModel final : public QObject {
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

    static constexpr const char* checkedRecipientIDsKey = "controller.checkedRecipientIDs";
    static constexpr const char* checkedRecipientRoutesKey = "controller.checkedRecipientRoutes";
    static constexpr const char* checkedRecipientRouteRestrictionsKey = "controller.checkedRecipientRouteRestrictions";
    static constexpr const char* checkedRecipientNamesKey = "controller.checkedRecipientNames";
    static constexpr const char* liveMonitorPhoneIDsKey = "controller.liveMonitorPhoneIDs";

    // The four recipient values as last written in this run.
    struct PersistedRecipients {
        std::vector<std::string> ids;
        std::map<std::string, std::string> routes;
        std::map<std::string, std::string> restrictions;
        std::map<std::string, std::string> names;
        friend bool operator==(const PersistedRecipients&, const PersistedRecipients&) = default;
    };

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
    };

    // What the live model needs that the application builds above this layer.
    struct LiveParts {
        // The application's user defaults, which also hold the operator identity.
        std::shared_ptr<UserDefaults> standardDefaults;
        ControllerCore::MakePreviews makePreviews;
        MakeLiveMonitors makeLiveMonitors;
    };

    // This computer's identity toward the phones. The device id is made once
    // per user account ("linux-" and a lower-case UUID) and kept in `defaults`.
    static ControllerIdentity makeOperatorIdentity(UserDefaults& defaults, const RemoteOperatorHost& host);
    // The running application's model over its live engine, started. Call it
    // after the application object exists, on the main thread.
    static std::unique_ptr<RemoteControllerSurfaceModel> makeLive(ControllerIdentity identity,
                                                                  ControllerComposition composition,
                                                                  bool discoveryHeldBack, LiveParts live);

    explicit RemoteControllerSurfaceModel(Parts parts);
    ~RemoteControllerSurfaceModel() override;

    // --- Published fields -------------------------------------------------

    const Published<std::vector<RemotePeer>>& peers() const { return peers_; }
    const Published<std::optional<std::string>>& selectedID() const { return selectedID_; }
    const Published<std::set<std::string>>& controlledIDs() const { return controlledIDs_; }
    Published<std::vector<RemoteSavedControlGroup>>& controlGroups() { return controlGroups_; }
    Published<std::optional<Uuid>>& activeControlGroupID() { return activeControlGroupID_; }
    Published<std::optional<std::string>>& controlGroupRecoveryMessage() { return controlGroupRecoveryMessage_; }
    Published<std::optional<std::string>>& lastError() { return lastError_; }
    Published<std::optional<std::string>>& dockNotice() { return dockNotice_; }
    const Published<bool>& keyboardForwardingEnabled() const { return keyboardForwardingEnabled_; }
    Published<bool>& touchForwardingEnabled() { return touchForwardingEnabled_; }
    Published<WireColorGrading>& colorGrading() { return colorGrading_; }
    Published<std::set<RemoteGradingField>>& colorGradingMixedFields() { return colorGradingMixedFields_; }
    Published<WireVFXSettings>& vfxSettings() { return vfxSettings_; }
    Published<bool>& vfxSettingsMixed() { return vfxSettingsMixed_; }
    Published<std::optional<RemoteReconnectAttempt>>& lastReconnectAttempt() { return lastReconnectAttempt_; }
    Published<std::optional<Uuid>>& lastGoPress() { return lastGoPress_; }
    Published<std::optional<Uuid>>& lastTakePress() { return lastTakePress_; }
    Published<std::optional<Uuid>>& lastOperatorPress() { return lastOperatorPress_; }

    // The observed fields: each writer runs the field's observer after the write.
    void setSelectedID(std::optional<std::string> id);
    void modifySelectedID(const std::function<void(std::optional<std::string>&)>& edit);
    void setControlledIDs(std::set<std::string> ids);
    void modifyControlledIDs(const std::function<void(std::set<std::string>&)>& edit);
    void setKeyboardForwardingEnabled(bool enabled);

    // --- State the later operations share ------------------------------------

    ControllerCore& core() const { return *core_; }
    RemoteControlGroupCoordinator& controlGroupCoordinator() { return *controlGroupCoordinator_; }
    RemoteLiveMonitors& liveMonitors() const { return *liveMonitors_; }
    const std::map<std::string, std::string>& lastKnownDeviceNames() const { return lastKnownDeviceNames_; }
    bool hasChosenCommandRecipients() const { return hasChosenCommandRecipients_; }
    const std::set<std::string>& restoredUnseenIDs() const { return restoredUnseenIDs_; }
    const std::set<std::string>& keyboardRecipientIdentities() const { return keyboardRecipientIdentities_; }
    const std::optional<std::string>& mirroredCoreError() const { return mirroredCoreError_; }
    const std::unordered_map<std::string, RemoteControlDraft<WireColorGrading>>& gradingDrafts() const {
        return gradingDrafts_;
    }
    const std::unordered_map<std::string, RemoteControlDraft<WireVFXSettings>>& vfxDrafts() const { return vfxDrafts_; }
    const std::optional<PersistedRecipients>& lastPersistedRecipients() const { return lastPersistedRecipients_; }
    const std::optional<std::vector<PhoneID>>& mapsDragTargets() const { return mapsDragTargets_; }
    bool mapsDragCancelled() const { return mapsDragCancelled_; }
    const std::string& lastOperatorVerb() const { return lastOperatorVerb_; }
    const std::optional<RemotePressPresentation>& lastOperatorPresentationCache() const {
        return lastOperatorPresentationCache_;
    }
    Date now() const { return now_(); }

    // --- Derived values --------------------------------------------------------

    // The initial VFX settings and the aggregate's fallback.
    static WireVFXSettings defaultVFXSettings();
    bool isControlled(const std::string& id) const;
    std::set<std::string> currentControlledPeerIDs() const;
    std::string stableDeviceKey(const std::string& id) const;
    // Connected peers whose id is checked, in roster order.
    std::vector<RemotePeer> connectedControlledPeers() const;
    // The ids both connected and checked, sorted, that parse as phone ids.
    std::vector<PhoneID> controlledTargetPhoneIDs() const;
    // Whether the test holds for the state of any connected checked device.
    bool anyTargetState(const std::function<bool(const WireState&)>& test) const;

    // --- Operations ------------------------------------------------------------

    // Recomputes the grading and VFX the controls show and which fields differ.
    void refreshGradingAndVFX();
    // The engine's phone list in; the devices and all that follows them out.
    void syncPeers(const PhoneSnapshotList& snapshots);
    // Saves the monitored phones when they differ from what is stored.
    void persistLiveMonitorIDs();
    // At exit: the last saved recipients without the restored devices that
    // never showed up in this run.
    void flushPersistedRecipients();
    // Writes the recipients unless they equal what this run last wrote.
    void persistRecipients(PersistedRecipients record);
    // The engine's error line into the banner; a banner the model set itself survives.
    void mirrorCoreError(const std::optional<std::string>& error);
    // An open maps route drag over these targets (the drag commands set it).
    void setMapsDrag(std::optional<std::vector<PhoneID>> targets);

signals:
    // Some published value of the model, the engine or the monitors changed.
    void changed();

private:
    void noteChanged();
    template <class T>
    void watch(const Published<T>& field);

    void restoreCheckedRecipients();
    void restoreLiveMonitors();
    void subscribeToEngine();
    void writeRecipients(const PersistedRecipients& record);

    // Observers.
    void selectedIDDidSet(const std::optional<std::string>& previous);
    void controlledIDsDidSet(const std::set<std::string>& previous);
    void refreshKeyboardRecipients();
    void cancelMapsDrag();

    // syncPeers' steps.
    void recordDeviceNames(const std::vector<RemotePeer>& peers);
    void keepDraftsInStep(const std::vector<RemotePeer>& peers, const std::vector<bool>& rebuilt,
                          const std::vector<const RemotePeer*>& previousPeers);
    void releaseStaleOperatorFeedback(const std::vector<RemotePeer>& peers);
    void repairSelection(const std::optional<std::string>& rememberedIdentity);
    void clearSettledDockNotice();
    void cancelDragWhenTargetsMoved();

    // Hooks the later operations fill: the keep-awake activities, the ledger's
    // three steps, the brightness holds, the recipients' reconcile and the
    // connect attempt.
    void applyKeepAwake(const PhoneSnapshotList& phones, const RelayRoomSnapshot& room);
    void resolveRenameWaiters(const CommandLedger& ledger);
    void refreshGoPressPresentation(const CommandLedger& ledger);
    void refreshOperatorPressPresentation(const CommandLedger& ledger);
    void pruneBrightnessHolds(const std::vector<RemotePeer>& peers);
    void reconcileCommandRecipients();
    void autoCheckSoleDevice();
    void checkPendingAttempt();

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
    Published<std::optional<Uuid>> lastGoPress_;
    Published<std::optional<Uuid>> lastTakePress_;
    Published<std::optional<Uuid>> lastOperatorPress_;

    std::optional<std::string> mirroredCoreError_;
    std::set<std::string> keyboardRecipientIdentities_;
    std::optional<bool> touchForwardingBeforeClose_;
    std::unordered_map<std::string, RemoteControlDraft<WireColorGrading>> gradingDrafts_;
    std::unordered_map<std::string, RemoteControlDraft<WireVFXSettings>> vfxDrafts_;
    std::string lastOperatorVerb_;
    std::optional<RemotePressPresentation> lastOperatorPresentationCache_;
    std::optional<RemotePressPresentation> lastGoPresentationCache_;
    std::unique_ptr<RemoteControlGroupCoordinator> controlGroupCoordinator_;
    std::map<std::string, std::string> lastKnownDeviceNames_;
    bool hasChosenCommandRecipients_ = false;
    std::set<std::string> restoredUnseenIDs_;
    std::optional<std::vector<PhoneID>> mapsDragTargets_;
    bool mapsDragCancelled_ = false;
    std::optional<PersistedRecipients> lastPersistedRecipients_;

    // What syncPeers keeps between runs: the snapshot each peer was built
    // from, in peers order, and each peer's place by id.
    std::vector<PhoneSnapshotList::Row> peerSnapshots_;
    std::unordered_map<PhoneID, std::size_t> peerIndexByID_;

    bool changePending_ = false;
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
