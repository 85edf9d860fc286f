#pragma once

#include <QObject>

// moc reads only the class; the C++20 library headers are beyond its parser.
#ifndef Q_MOC_RUN
#include "ControllerCore/Engine/OperatorIntent.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteSurfaceModel/Model/RemoteBannerControlling.hpp"
#include "RemoteSurfaceModel/Model/RemoteBeatActing.hpp"
#include "RemoteSurfaceModel/Model/RemoteBlackOutToggling.hpp"
#include "RemoteSurfaceModel/Model/RemoteConnectionWatching.hpp"
#include "RemoteSurfaceModel/Model/RemoteControlGroupsControlling.hpp"
#include "RemoteSurfaceModel/Model/RemoteDeviceLivenessControlling.hpp"
#include "RemoteSurfaceModel/Model/RemoteDeviceRenaming.hpp"
#include "RemoteSurfaceModel/Model/RemoteDockFeedbackReading.hpp"
#include "RemoteSurfaceModel/Model/RemoteExtensionCommanding.hpp"
#include "RemoteSurfaceModel/Model/RemoteLiveMonitoring.hpp"
#include "RemoteSurfaceModel/Model/RemotePictureControlling.hpp"
#include "RemoteSurfaceModel/Model/RemoteRelayRoomControlling.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRecipientCueSummary.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRosterView.hpp"
#include "RemoteSurfaceModel/Values/RemoteGradingField.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteWireProtocol/WireGesture.hpp"
#include "RemoteWireProtocol/WireTextSizeReadout.hpp"
#include "RemoteWireProtocol/WireVFXSettings.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#endif

namespace vesk {

// What every pane, the window shell and the menus are written against: the
// surface's published state and derived readings, and the operator's
// operations. The panes never see the engine, nor the concrete model: what
// only some panes need comes in role interfaces this one gathers (picture
// controls, rename, extension commands, the relay room, the connection,
// liveness, the error banner, black-out, the dock's feedback, the live
// monitors, the saved groups, the Beats menu), so that a test fake answers
// every one and each pane has one path. Main thread only.
//
// The published readings are `Published` values; a change of any of them (or
// of anything a derived reading is made from) is told once per turn of the
// event loop by `changed()`, after which a view re-reads what it shows.
// Device ids are the text forms of phone ids ("lan:…", "relay:…"), or a saved
// member's placeholder ("missing:…"), which no operation acts on.
class RemoteSurfaceControlling : public QObject,
                                 public RemotePictureControlling,
                                 public RemoteDeviceRenaming,
                                 public RemoteExtensionCommanding,
                                 public RemoteBannerControlling,
                                 public RemoteRelayRoomControlling,
                                 public RemoteConnectionWatching,
                                 public RemoteDeviceLivenessControlling,
                                 public RemoteBlackOutToggling,
                                 public RemoteDockFeedbackReading,
                                 public RemoteLiveMonitoring,
                                 public RemoteControlGroupsControlling,
                                 public RemoteBeatActing {
    Q_OBJECT

public:
    using Date = std::chrono::system_clock::time_point;
    using SelectionEdit = std::function<void(std::optional<std::string>&)>;
    using FlagEdit = std::function<void(bool&)>;

    explicit RemoteSurfaceControlling(QObject* parent = nullptr) : QObject(parent) {}
    ~RemoteSurfaceControlling() override = default;

    // The devices, in the order the model built them.
    virtual const Published<std::vector<RemotePeer>>& peers() const = 0;
    // The focused device.
    virtual const Published<std::optional<std::string>>& selectedID() const = 0;
    // Focuses a device; the selection-change step runs after the write.
    virtual void setSelectedID(std::optional<std::string> id) = 0;
    virtual void modifySelectedID(const SelectionEdit& edit) = 0;
    // The devices checked as command recipients.
    virtual const Published<std::set<std::string>>& controlledIDs() const = 0;
    virtual std::optional<RemotePeer> selectedPeer() const = 0;
    virtual bool hasConnectedControlledPeer() const = 0;
    // The command targets: connected and checked, in plain text order.
    virtual std::vector<std::string> checkedTargetIDs() const = 0;
    // When false, focusing a connected device also makes it the only recipient.
    virtual bool selectionKeepsRecipients() const = 0;
    virtual bool hasConnectedSelection() const = 0;
    // When true the dock's media actions go to the focused device, not the checked ones.
    virtual bool targetsSelectedDeviceOnly() const = 0;
    virtual bool isBrowsing() const = 0;
    // Nearby discovery is blocked by the system.
    virtual bool isDiscoveryBlocked() const = 0;
    virtual const Published<bool>& keyboardForwardingEnabled() const = 0;
    virtual void setKeyboardForwardingEnabled(bool enabled) = 0;
    virtual void modifyKeyboardForwardingEnabled(const FlagEdit& edit) = 0;
    // Clicks on a monitor tile go to its device as touches.
    virtual const Published<bool>& touchForwardingEnabled() const = 0;
    virtual void setTouchForwardingEnabled(bool enabled) = 0;
    virtual void modifyTouchForwardingEnabled(const FlagEdit& edit) = 0;
    // At least one command target, and every one on the local network.
    virtual bool controlledTargetsAllNearby() const = 0;
    // The focused device is connected and on the local network.
    virtual bool selectedDeviceIsNearby() const = 0;
    // The maps route drag over the command targets.
    virtual void beginRouteSeek() = 0;
    virtual std::optional<Uuid> updateRouteSeek(double fraction) = 0;
    virtual void endRouteSeek() = 0;
    virtual void cancelRouteSeek(const std::vector<std::string>& ids) = 0;
    // Rescans, with an attempt the operator can follow.
    virtual void reconnectAll() = 0;
    virtual void reconnectSelected() = 0;
    // Reconnects every failed or discovered device.
    virtual void reconnectUnavailablePeers() = 0;
    virtual void removeSelectedDevice() = 0;
    virtual void setControlled(const std::string& id, bool checked) = 0;
    // Whether the device counts as a command recipient; by default, whether it is checked.
    virtual bool isControlled(const std::string& id) const;
    // How many devices the operator means to command, connected or not; by
    // default the checked ids.
    virtual int commandRecipientCount() const;
    virtual void controlOnlySelected() = 0;
    // "Check All Connected".
    virtual void syncControlGroupTargets() = 0;
    // The intent to every command target; the number of commands that went out.
    virtual int perform(const OperatorIntent& intent) = 0;
    // The intent to the connected focused device only; by default `perform`.
    virtual int performOnSelected(const OperatorIntent& intent);
    // One finished touch from a monitor tile, to its device.
    virtual void sendTouch(const WireGesture& gesture) = 0;
    virtual void installKeyMonitor() = 0;
    virtual void removeKeyMonitor() = 0;
    virtual void surfaceDidAppear(const Uuid& surface) = 0;
    // True when no surface is left.
    virtual bool surfaceDidDisappear(const Uuid& surface) = 0;
    virtual void pauseTouchForwardingIfNoSurface() = 0;

    // --- Defaults of role members, for a controller with less to go on ---------------
    // Each peer's reported size, in `peers` order, for the peers `isControlled` accepts.
    WireTextSizeReadout textSizeReadout() const override;
    // The first connected checked device's reported brightness, mixed when
    // another differs by more than 0.0005; without one, the focused device's, else 1.0.
    RemoteBrightnessReadout brightnessReadout() const override;
    // The current grading with that field changed, through `setColorGrading`.
    void setGradingValue(RemoteGradingField field, double value) override;
    // `applyVFXSettings`, the flag unused.
    void applyVFXSettingsForced(const WireVFXSettings& settings, bool forced) override;
    // Renaming is not available.
    void renameAvailability(const std::string& stableID, RenameAvailabilityCompletion completion) override;
    // Nothing is sent; the completion is told, later, that renaming is unavailable.
    Uuid renameDevice(const std::string& name, const std::string& stableID, RenameCompletion completion) override;

    // --- Derived members: the same rules for every controller -------------------------
    // Pure functions of the published state at the moment of the call.

    bool isConnectedControlledPeer(const RemotePeer& peer) const;
    // Connected and checked, in `peers` order.
    std::vector<RemotePeer> connectedControlledPeers() const;
    std::vector<std::string> connectedControlledPeerIDs() const;
    std::vector<std::string> connectedControlledPeerNames() const;
    // The peers of `checkedTargetIDs`, in that order.
    std::vector<RemotePeer> controlledTargetPeers() const;
    std::vector<RemoteCommandTargetReport> commandTargetReports() const;
    // A connected checked device is starting, recording or finishing a take.
    bool isAnyControlledPeerInTake() const;
    // One entry per durable device, in display order.
    std::vector<RemotePeer> rosterPeers() const;
    // The roster and the saved-group placeholders, in display order.
    std::vector<RemotePeer> rosterPeersWithPlaceholders() const;
    // The name a device is shown under, told apart from a namesake by a short id.
    std::string displayName(const RemotePeer& peer) const;
    // Every roster name at once: a pane that names many devices builds it once.
    RemoteRoster::RemoteDisplayNames displayNames() const;
    // Focuses a device; when focusing does not keep the recipients, a connected
    // device becomes the only one checked.
    void selectDevice(std::optional<std::string> id);
    bool mediaCommandsHaveTargets() const;
    // The intent to the focused device or to the command targets, as the
    // controller directs media commands; the number of commands that went out.
    int performMediaIntent(const OperatorIntent& intent);

    // Transport readiness over the command targets. A target that has not
    // reported its state yet counts as able to do anything; no target, nothing.
    // GO has something to play: no target's take is starting or finishing, and
    // some target holds a declined beat or reports a next beat.
    bool targetsHaveNextBeat() const;
    // Some target stands past the start of its scene.
    bool targetsCanGoBack() const;
    // Some target holds a beat it declined, for Skip.
    bool targetsHoldDeclinedBeat() const;
    using CueSummariser = RemoteRecipientCueSummary (*)(const std::vector<std::string>& ids,
                                                        const std::vector<RemotePeer>& peers);
    // The summariser over (`checkedTargetIDs`, `peers`).
    RemoteRecipientCueSummary cueSummaryOverTargets(CueSummariser summarise) const;
    // What GO, and Back, would do on the command targets.
    RemoteRecipientCueSummary nextActionCueSummary() const;
    RemoteRecipientCueSummary backActionCueSummary() const;
    // Everything above over the command targets at once, for a reader that
    // shows all of it: the targets are listed and looked up once rather than
    // once for each answer.
    struct TargetReadings {
        // `controlledTargetPeers`.
        std::vector<RemotePeer> peers;
        RemoteRecipientCueSummary nextCue{RemoteRecipientCueSummary::None{}};
        RemoteRecipientCueSummary backCue{RemoteRecipientCueSummary::None{}};
        bool haveNextBeat = false;
        bool canGoBack = false;
        bool holdDeclinedBeat = false;
        friend bool operator==(const TargetReadings&, const TargetReadings&) = default;
    };
    TargetReadings targetReadings() const;

protected:
    // The roster's choice of one link per device prefers command recipients:
    // by default the checked ids; a controller with a richer test answers its own.
    virtual std::set<std::string> rosterRecipientIDs() const;
    // Offline stand-ins the roster lists beside the devices; by default none.
    virtual std::vector<RemotePeer> rosterPlaceholderPeers() const;
    // The roster's names as they stand, valid until the next call. Every pane
    // names its devices one by one, so a controller that can tell when its
    // roster changed keeps them between calls; by default they are made anew.
    virtual const RemoteRoster::RemoteDisplayNames& rosterDisplayNames() const;
    // The names made from the published state at the moment of the call.
    RemoteRoster::RemoteDisplayNames makeDisplayNames() const;

private:
    mutable std::optional<RemoteRoster::RemoteDisplayNames> madeDisplayNames_;

signals:
    // Some published value, or something a derived reading is made from, changed.
    void changed();
};

}  // namespace vesk
