/*
 * Views read their state through the interface's getters, and a test sets that state through the
 * fields behind them. The constructor subscribes to the published fields and turns their
 * notifications into changed(); the plain answer fields notify nobody, so a view sees a new value
 * there only when it next reads. Some answers are worked out instead of set: the selected peer,
 * the checked targets, the nearby tests and the group label all join `peersField` with the
 * selection, the checked ids or a group's members. Live monitor sessions are real ones, taken from
 * `streams`, which runs on its own manual clock.
 */
#pragma once

// A surface controller for view tests: every reading is a public field the
// test sets, every operation is written down in `calls` (its name, then its
// arguments as text) and changes nothing else unless said below. Setting a
// published field tells `changed()` at once, so a view under test redraws
// without an event loop turn.

#include "RemoteSurfaceKit/Monitor/PhonePreviewsLiveMonitors.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"
#include "support/DrivenStreamSessions.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vesk::testing {

class FakeRemoteSurfaceController final : public RemoteSurfaceControlling {
public:
    FakeRemoteSurfaceController() {
        // A published field missing from this list could still be set and read, but setting it
        // would not emit changed(), and a view under test would keep its old drawing.
        watch(peersField);
        watch(selectedIDField);
        watch(controlledIDsField);
        watch(lastErrorField);
        watch(keyboardForwardingField);
        watch(touchForwardingField);
        watch(colorGradingField);
        watch(colorGradingMixedFieldsField);
        watch(vfxSettingsField);
        watch(vfxSettingsMixedField);
        watch(lastReconnectAttemptField);
        watch(dockNoticeField);
        watch(lastOperatorPressField);
        watch(controlGroupsField);
        watch(controlGroupRecoveryField);
    }

    // --- Published state ---------------------------------------------------------------
    Published<std::vector<RemotePeer>> peersField;
    // May name a device that is not in `peersField`; selectedPeer() then answers nothing, and the
    // selection counts as not connected.
    Published<std::optional<std::string>> selectedIDField;
    // Holds checked ids whether or not their devices are connected or even listed;
    // checkedTargetIDs() narrows them down.
    Published<std::set<std::string>> controlledIDsField;
    Published<std::optional<std::string>> lastErrorField;
    Published<bool> keyboardForwardingField{false};
    Published<bool> touchForwardingField{true};
    Published<WireColorGrading> colorGradingField{WireColorGrading::neutral};
    Published<std::set<RemoteGradingField>> colorGradingMixedFieldsField;
    Published<WireVFXSettings> vfxSettingsField;
    Published<bool> vfxSettingsMixedField{false};
    Published<std::optional<RemoteReconnectAttempt>> lastReconnectAttemptField;
    Published<std::optional<std::string>> dockNoticeField;
    Published<std::optional<Uuid>> lastOperatorPressField;
    Published<std::vector<RemoteSavedControlGroup>> controlGroupsField;
    Published<std::optional<std::string>> controlGroupRecoveryField;

    // --- Answers -------------------------------------------------------------------------
    WireTextSizeReadout textSize = WireTextSizeReadout::combining({});
    // The reading controllerNow() gives. It is separate from the scheduler inside `streams`:
    // advancing that one leaves this where it was, so a test that needs both moves both.
    double now = 0;
    bool browsing = false;
    bool discoveryBlocked = false;
    // This aggregate and the three below are set by hand and not derived from the checked peers,
    // so a test can show a combination that its peers would not produce.
    RemoteBooleanAggregate mute = RemoteBooleanAggregate::unavailable;
    RemoteBooleanAggregate keyboardClicks = RemoteBooleanAggregate::unavailable;
    RemoteBooleanAggregate blackScreen = RemoteBooleanAggregate::unavailable;
    RemoteBooleanAggregate vfxMode = RemoteBooleanAggregate::unavailable;
    RemoteBrightnessReadout brightness;
    bool relayStarting = false;
    std::optional<std::string> relayStatus;
    // The relay room: its code, its life, who joined and who asks to.
    std::optional<std::string> roomCode;
    bool relayEnding = false;
    // Also the answer of approveJoinRequest(), so an approval succeeds just while the room is set
    // open.
    bool relayOpen = false;
    bool relayStatusLineShown = false;
    // Kept apart from `peersField`: a peer put only here is shown in the room but cannot be found
    // by selectedPeer() or checkedTargetIDs().
    std::vector<RemotePeer> roomPeers;
    std::optional<RelayRoomExpiryLine> expiryLine;
    std::vector<RemoteRelayJoinRequestRow> joinRequests;
    // The joined devices that may be let go.
    std::set<std::string> releasable;
    bool networkDown = false;
    RemoteRelayLink relayLinkState = RemoteRelayLink::ok;
    std::vector<ControllerDiagnostic> diagnostics;
    // Each device's liveness at any time; a device left out has none.
    std::map<std::string, RemoteDeviceLiveness> livenessByID;
    // The offline nearby devices that may be removed.
    std::set<std::string> removable;
    std::optional<RemotePressPresentation> lastPress;
    std::optional<RemotePressPresentation> takePress;
    // Starting or stopping a monitor does not touch this set; a test that wants the device shown
    // as live adds its id here.
    std::set<std::string> liveMonitors;
    // Monitored devices waiting to resume, besides `liveMonitors`.
    std::set<std::string> resumingMonitors;
    std::optional<std::string> activeGroupName;
    // What every press answers: the number of commands that went out.
    int pressCount = 0;
    // What the Beats menu may do.
    std::set<RemoteBeatAction> performableBeatActions;
    bool declinedBeatSkippable = false;
    // What every group operation answers; a refusal when set.
    std::optional<RemoteControlGroupOperationError> groupRefusal;
    bool renameAvailable = false;

    // Each operation's name, then its arguments as text, in call order.
    std::vector<std::vector<std::string>> calls;

    // --- Controls pane: the values its operations were handed, in call order ---------------
    std::vector<OperatorIntent> performedIntents;
    // Filled by both the plain and the forced apply, in one order. Whether an entry was forced can
    // be read only from `calls`.
    std::vector<WireVFXSettings> appliedVFXSettings;
    std::vector<WireColorGrading> appliedGradings;
    std::vector<std::pair<RemoteGradingField, double>> gradingValues;
    // The brightness levels of every brightness intent performed.
    std::vector<double> brightnessLevels() const {
        // Picks the levels out of `performedIntents`, skipping other kinds: brightness 0.2, a
        // black screen, then brightness 0.5 gives {0.2, 0.5}. Levels passed to setBrightness() or
        // performOnSelected() are not among them, since neither adds to that list.
        std::vector<double> levels;
        for (const OperatorIntent& intent : performedIntents) {
            if (const auto* brightness = std::get_if<OperatorIntent::Brightness>(&intent.value)) {
                levels.push_back(brightness->level);
            }
        }
        return levels;
    }

    // --- The interface ---------------------------------------------------------------------
    const Published<std::vector<RemotePeer>>& peers() const override { return peersField; }
    const Published<std::optional<std::string>>& selectedID() const override { return selectedIDField; }
    void setSelectedID(std::optional<std::string> id) override {
        // No selection is written as empty text, so in `calls` it looks the same as an empty id.
        // The note comes before the field is set, which lets a listener woken by the change
        // already find the call, and before `id` is moved from.
        note({"setSelectedID", id.value_or("")});
        selectedIDField.set(std::move(id));
    }
    // The edit works on a copy, which then goes through setSelectedID(). `calls` therefore shows
    // one "setSelectedID" entry and no entry for the modify, even if the edit left the value as it
    // was.
    void modifySelectedID(const SelectionEdit& edit) override {
        std::optional<std::string> id = selectedIDField.value();
        edit(id);
        setSelectedID(std::move(id));
    }
    const Published<std::set<std::string>>& controlledIDs() const override { return controlledIDsField; }
    std::optional<RemotePeer> selectedPeer() const override {
        for (const RemotePeer& peer : peersField.value()) {
            // An empty optional equals no string, so without a selection no peer matches, not even
            // one with an empty id.
            if (peer.id == selectedIDField.value()) return peer;
        }
        return std::nullopt;
    }
    bool hasConnectedControlledPeer() const override { return !checkedTargetIDs().empty(); }
    WireTextSizeReadout textSizeReadout() const override { return textSize; }
    std::vector<std::string> checkedTargetIDs() const override {
        // The set gives each id once and in text order, not in the order of the peers. With b and
        // a connected, c offline and all three checked, the answer is {a, b}.
        std::set<std::string> ids;
        for (const RemotePeer& peer : peersField.value()) {
            if (peer.status.isConnected() && controlledIDsField.value().contains(peer.id)) ids.insert(peer.id);
        }
        return {ids.begin(), ids.end()};
    }
    std::optional<Uuid> sendToChecked(const std::string& table, const WireExtensionCommand& command) override {
        // Only the table and the command's kind are kept; the rest of the command cannot be
        // checked from `calls`. The empty answer means that callers get no id to follow.
        note({"sendToChecked", table, command.kind});
        return std::nullopt;
    }
    std::optional<Uuid> sendCommand(const PhoneID& phone, const std::string& table,
                                    const WireExtensionCommand& command) override {
        note({"sendCommand", phone.description(), table, command.kind});
        return std::nullopt;
    }
    std::optional<WireExtensionState> readState(const PhoneID&, const std::string&) const override {
        return std::nullopt;
    }
    std::optional<PeerSession::ClockSample> readClockSample(const PhoneID&) const override { return std::nullopt; }
    double controllerNow() const override { return now; }
    int sendTakeCommand(RemoteInspectorTakeIntent intent, const PhoneID& phone) override {
        // The intent is written as a word, "roll" for a roll and "cut" for anything else. The
        // answer is `pressCount`, whatever the phone's state.
        note({"sendTakeCommand", intent == RemoteInspectorTakeIntent::roll ? "roll" : "cut", phone.description()});
        return pressCount;
    }
    bool selectionKeepsRecipients() const override { return true; }
    bool hasConnectedSelection() const override {
        const std::optional<RemotePeer> peer = selectedPeer();
        return peer && peer->status.isConnected();
    }
    bool targetsSelectedDeviceOnly() const override { return false; }
    const Published<std::optional<std::string>>& lastError() const override { return lastErrorField; }
    void setLastError(std::optional<std::string> text) override {
        note({"setLastError", text.value_or("")});
        lastErrorField.set(std::move(text));
    }
    void modifyLastError(const TextEdit& edit) override {
        std::optional<std::string> text = lastErrorField.value();
        edit(text);
        // Notes and publishes through the setter, so a listener sees the finished text and none of
        // the edit's steps.
        setLastError(std::move(text));
    }
    bool isBrowsing() const override { return browsing; }
    bool isDiscoveryBlocked() const override { return discoveryBlocked; }
    const Published<bool>& keyboardForwardingEnabled() const override { return keyboardForwardingField; }
    void setKeyboardForwardingEnabled(bool enabled) override {
        note({"setKeyboardForwardingEnabled", flag(enabled)});
        keyboardForwardingField.set(enabled);
    }
    void modifyKeyboardForwardingEnabled(const FlagEdit& edit) override {
        bool enabled = keyboardForwardingField.value();
        edit(enabled);
        // Goes through the setter so that an edited flag is noted and published exactly as one set
        // directly.
        setKeyboardForwardingEnabled(enabled);
    }
    const Published<bool>& touchForwardingEnabled() const override { return touchForwardingField; }
    void setTouchForwardingEnabled(bool enabled) override {
        note({"setTouchForwardingEnabled", flag(enabled)});
        touchForwardingField.set(enabled);
    }
    void modifyTouchForwardingEnabled(const FlagEdit& edit) override {
        bool enabled = touchForwardingField.value();
        edit(enabled);
        setTouchForwardingEnabled(enabled);
    }
    bool controlledTargetsAllNearby() const override {
        const std::vector<std::string> targets = checkedTargetIDs();
        // Without this, no targets at all would pass the loop and count as all nearby.
        if (targets.empty()) return false;
        for (const std::string& id : targets) {
            const std::optional<PhoneID> phone = PhoneID::fromDescription(id);
            // An id that does not parse as a phone counts as not nearby, so one made-up id such as
            // "a" among the targets makes the whole answer false. Tests of nearby behaviour need
            // ids in the form PhoneID reads.
            if (!phone || phone->route != PhoneID::Route::lan) return false;
        }
        return true;
    }
    bool selectedDeviceIsNearby() const override {
        if (!hasConnectedSelection()) return false;
        // The selection is known to hold a value here: hasConnectedSelection() is true only if a
        // listed peer matched it.
        const std::optional<PhoneID> phone = PhoneID::fromDescription(*selectedIDField.value());
        return phone && phone->route == PhoneID::Route::lan;
    }
    void beginRouteSeek() override { note({"beginRouteSeek"}); }
    std::optional<Uuid> updateRouteSeek(double fraction) override {
        // std::to_string writes six decimals, so a fraction of 0.5 is found in `calls` as
        // "0.500000". The same holds for brightness and grading values.
        note({"updateRouteSeek", std::to_string(fraction)});
        return std::nullopt;
    }
    void endRouteSeek() override { note({"endRouteSeek"}); }
    void cancelRouteSeek(const std::vector<std::string>& ids) override {
        std::vector<std::string> call{"cancelRouteSeek"};
        // The ids follow the name in the order given, so cancelling a and b reads
        // {"cancelRouteSeek", "a", "b"}, and an empty list leaves the name alone.
        call.insert(call.end(), ids.begin(), ids.end());
        note(std::move(call));
    }
    const Published<WireColorGrading>& colorGrading() const override { return colorGradingField; }
    const Published<std::set<RemoteGradingField>>& colorGradingMixedFields() const override {
        return colorGradingMixedFieldsField;
    }
    const Published<WireVFXSettings>& vfxSettings() const override { return vfxSettingsField; }
    const Published<bool>& vfxSettingsMixed() const override { return vfxSettingsMixedField; }
    RemoteBooleanAggregate muteAggregate() const override { return mute; }
    RemoteBrightnessReadout brightnessReadout() const override { return brightness; }
    RemoteBooleanAggregate keyboardClicksAggregate() const override { return keyboardClicks; }
    RemoteBooleanAggregate blackScreenAggregate() const override { return blackScreen; }
    RemoteBooleanAggregate vfxModeAggregate() const override { return vfxMode; }
    bool isRelayRoomStarting() const override { return relayStarting; }
    std::optional<std::string> relayStatusText() const override { return relayStatus; }
    std::set<std::string> liveMonitorIDs() const override { return liveMonitors; }
    std::set<std::string> monitoredLiveMonitorIDs() const override {
        // Joins both sets on a copy, so a device that is live and also listed as resuming appears
        // once, and `liveMonitors` itself does not grow.
        std::set<std::string> ids = liveMonitors;
        ids.insert(resumingMonitors.begin(), resumingMonitors.end());
        return ids;
    }
    std::optional<std::string> activeControlGroupName() const override { return activeGroupName; }
    void reconnectAll() override { note({"reconnectAll"}); }
    void reconnectSelected() override { note({"reconnectSelected"}); }
    void reconnectUnavailablePeers() override { note({"reconnectUnavailablePeers"}); }
    void removeSelectedDevice() override { note({"removeSelectedDevice"}); }
    // Also checks or unchecks the id in the published set.
    void setControlled(const std::string& id, bool checked) override {
        note({"setControlled", id, flag(checked)});
        // Edits a copy and publishes it whole. The id need not belong to a listed peer; such a
        // check becomes a target only when a connected peer with that id is set.
        std::set<std::string> ids = controlledIDsField.value();
        if (checked) {
            ids.insert(id);
        } else {
            ids.erase(id);
        }
        controlledIDsField.set(std::move(ids));
    }
    bool isControlled(const std::string& id) const override { return controlledIDsField.value().contains(id); }
    void controlOnlySelected() override { note({"controlOnlySelected"}); }
    void syncControlGroupTargets() override { note({"syncControlGroupTargets"}); }
    int perform(const OperatorIntent& intent) override {
        // The text is the position of the intent's alternative in its variant, not its name or its
        // values. Reordering the alternatives changes this text; tests that care about the content
        // read `performedIntents` instead.
        note({"perform", std::to_string(intent.value.index())});
        performedIntents.push_back(intent);
        return pressCount;
    }
    int performOnSelected(const OperatorIntent& intent) override {
        // Leaves `performedIntents` alone, so what that list holds was meant for the checked
        // devices and not for the selected one.
        note({"performOnSelected", std::to_string(intent.value.index())});
        return pressCount;
    }
    // The black-out toggle is written down as the intent that names the press:
    // black out unless every checked screen is black.
    int toggleBlackOut() override {
        note({"toggleBlackOut"});
        // Every reading other than on, unavailable included, asks for black; on asks for the
        // screen back. `blackScreen` is not changed by the press, so two toggles in a row record
        // the same intent unless the test sets the new reading between them.
        performedIntents.push_back(OperatorIntent::blackScreen(blackScreen != RemoteBooleanAggregate::on));
        return pressCount;
    }
    // --- Live monitor pane ------------------------------------------------------------------
    // Every device id has one real stream session the test drives through
    // `streams` (its states, pictures and the clock they share).
    DrivenStreamSessions streams;
    std::shared_ptr<RemoteLiveMonitorSession> liveMonitorSession(const std::string& id) override {
        // Each call wraps the device's session anew, so two views of one id get different wrappers
        // around the same stream and see the same states. After streams.replace(id) the next call
        // wraps a fresh session. The request is not written to `calls`.
        return std::make_shared<PhonePreviewsMonitorSession>(streams.session(id));
    }
    // --- End of the live monitor pane's block -----------------------------------------------
    void startLiveMonitor(const std::string& id) override { note({"startLiveMonitor", id}); }
    void stopLiveMonitor(const std::string& id) override { note({"stopLiveMonitor", id}); }
    void stopAllLiveMonitors() override { note({"stopAllLiveMonitors"}); }
    void suspendLiveMonitorsForHiddenPanel() override { note({"suspendLiveMonitorsForHiddenPanel"}); }
    void resumeLiveMonitorsForShownPanel() override { note({"resumeLiveMonitorsForShownPanel"}); }
    // Changes neither `brightness` nor brightnessLevels(); a slider that reads the readout back
    // stays at the value the test set.
    void setBrightness(double level) override { note({"setBrightness", std::to_string(level)}); }
    void setGradingValue(RemoteGradingField field, double value) override {
        // The field is written as its enum number. `gradingValues` keeps the typed pair with the
        // exact number, without the rounding of the text.
        note({"setGradingValue", std::to_string(static_cast<int>(field)), std::to_string(value)});
        gradingValues.emplace_back(field, value);
    }
    void setColorGrading(const WireColorGrading& grading) override {
        note({"setColorGrading"});
        // Kept here only: `colorGradingField` still holds the old grading, so a view that waits
        // for the published value does not see its own change come back.
        appliedGradings.push_back(grading);
    }
    void applyVFXSettings(const WireVFXSettings& settings) override {
        note({"applyVFXSettings"});
        appliedVFXSettings.push_back(settings);
    }
    void applyVFXSettingsForced(const WireVFXSettings& settings, bool forced) override {
        note({"applyVFXSettingsForced", flag(forced)});
        appliedVFXSettings.push_back(settings);
    }
    void setSound(bool soundOn) override { note({"setSound", flag(soundOn)}); }
    void setKeyboardClicks(bool enabled) override { note({"setKeyboardClicks", flag(enabled)}); }
    void sendTouch(const WireGesture&) override { note({"sendTouch"}); }
    void installKeyMonitor() override { note({"installKeyMonitor"}); }
    void removeKeyMonitor() override { note({"removeKeyMonitor"}); }
    // --- The window shell's additions: the surfaces on screen are counted, so
    // that only the last one to go answers that none is left.
    void surfaceDidAppear(const Uuid& surface) override {
        note({"surfaceDidAppear", surface.lowerText()});
        // Surfaces are held by id, so one that appears twice still needs only one disappearance.
        visibleSurfaces.insert(surface.lowerText());
    }
    bool surfaceDidDisappear(const Uuid& surface) override {
        note({"surfaceDidDisappear", surface.lowerText()});
        // Erasing an unknown id does nothing. With surfaces a and b shown, a going answers false
        // and b going answers true; an unknown id while none is shown also answers true.
        visibleSurfaces.erase(surface.lowerText());
        return visibleSurfaces.empty();
    }
    std::set<std::string> visibleSurfaces;
    // --- End of the window shell's additions.
    void pauseTouchForwardingIfNoSurface() override { note({"pauseTouchForwardingIfNoSurface"}); }
    void renameAvailability(const std::string& stableID, RenameAvailabilityCompletion completion) override {
        note({"renameAvailability", stableID});
        // Runs before this call returns, so the caller gets its answer while still inside its own
        // request. The answer is the same for every device id.
        completion(renameAvailable);
    }
    // The completion is kept for the test to call.
    Uuid renameDevice(const std::string& name, const std::string& stableID, RenameCompletion completion) override {
        note({"renameDevice", name, stableID});
        // A second rename replaces the completion of the first, so only the newest can be
        // answered. Cancelling does not clear it, which lets a test play an answer that arrives
        // after the cancel.
        renameCompletion = std::move(completion);
        // The id is random and not noted here. It shows up in `calls` only if the caller hands it
        // to cancelRename().
        return Uuid::random();
    }
    void cancelRename(const Uuid& request) override { note({"cancelRename", request.lowerText()}); }
    Uuid beginRenamePresentation() override {
        note({"beginRenamePresentation"});
        // As with a rename, the token is seen in `calls` only when it comes back, here through
        // endRenamePresentation().
        return Uuid::random();
    }
    void endRenamePresentation(const Uuid& token) override { note({"endRenamePresentation", token.lowerText()}); }

    RenameCompletion renameCompletion;

    // --- Error banner ----------------------------------------------------------------------
    // Dismiss clears the banner.
    void dismissLastError() override {
        note({"dismissLastError"});
        // Clears the field directly and not through setLastError(), so a dismissal leaves one
        // entry in `calls` and can be told apart from an error being set to nothing.
        lastErrorField.set(std::nullopt);
    }

    // --- Relay room --------------------------------------------------------------------------
    std::optional<std::string> relayRoomCode() const override { return roomCode; }
    bool isRelayRoomEnding() const override { return relayEnding; }
    bool isRelayRoomOpen() const override { return relayOpen; }
    bool showsRelayStatusLine() const override { return relayStatusLineShown; }
    std::vector<RemotePeer> relayRoomPeers() const override { return roomPeers; }
    std::optional<RelayRoomExpiryLine> relayExpiryLine(Date, const RelayExpiryCalendar&) const override {
        // The date and the calendar are ignored; the line does not count down by itself.
        return expiryLine;
    }
    void createRelayRoom() override { note({"createRelayRoom"}); }
    void endRelayRoom() override { note({"endRelayRoom"}); }
    std::vector<RemoteRelayJoinRequestRow> relayJoinRequestRows() const override { return joinRequests; }
    bool approveJoinRequest(const std::string& requestID) override {
        note({"approveJoinRequest", requestID});
        // The request stays in `joinRequests` and nobody joins `roomPeers`. A test that shows the
        // result of an approval changes both itself.
        return relayOpen;
    }
    void denyJoinRequest(const std::string& requestID) override { note({"denyJoinRequest", requestID}); }
    bool canReleaseFromRelayRoom(const std::string& id) const override { return releasable.contains(id); }
    void releaseFromRelayRoom(const std::string& id) override { note({"releaseFromRelayRoom", id}); }

    // --- Connection ------------------------------------------------------------------------
    const Published<std::optional<RemoteReconnectAttempt>>& lastReconnectAttempt() const override {
        return lastReconnectAttemptField;
    }
    bool isNetworkDown() const override { return networkDown; }
    RemoteRelayLink relayLink() const override { return relayLinkState; }
    const std::vector<ControllerDiagnostic>& connectionDiagnostics() const override { return diagnostics; }
    void reconnectOrRescan() override { note({"reconnectOrRescan"}); }

    // --- Liveness --------------------------------------------------------------------------
    std::optional<RemoteDeviceLiveness> liveness(const std::string& id, Date) const override {
        const auto found = livenessByID.find(id);
        if (found == livenessByID.end()) return std::nullopt;
        return found->second;
    }
    bool canRemoveOfflineDevice(const std::string& id) const override { return removable.contains(id); }
    void removeOfflineDevice(const std::string& id) override { note({"removeOfflineDevice", id}); }

    // --- Dock feedback ---------------------------------------------------------------------
    const Published<std::optional<std::string>>& dockNotice() const override { return dockNoticeField; }
    const Published<std::optional<Uuid>>& lastOperatorPress() const override { return lastOperatorPressField; }
    std::optional<RemotePressPresentation> lastPressPresentation() const override { return lastPress; }
    std::optional<RemotePressPresentation> takePressPresentation() const override { return takePress; }

    // --- Saved groups ------------------------------------------------------------------------
    const Published<std::vector<RemoteSavedControlGroup>>& controlGroups() const override { return controlGroupsField; }
    const Published<std::optional<std::string>>& controlGroupRecoveryMessage() const override {
        return controlGroupRecoveryField;
    }
    // "none connected", else "<connected>/<members>" over the published peers.
    std::string controlGroupConnectedLabel(const RemoteSavedControlGroup& group) const override {
        std::size_t connected = 0;
        for (const RemoteSavedControlGroupMember& member : group.members) {
            for (const RemotePeer& peer : peersField.value()) {
                // Members are matched by their stable device id, not by the peer's id, which is
                // what the selection and the checks use.
                if (peer.stableDeviceID == member.stableDeviceID && peer.status.isConnected()) {
                    ++connected;
                    // Counts a member once even when several connected peers carry its stable id.
                    // In a group of three with one member connected through two peers and the
                    // others offline, the label is "1/3", not "2/3".
                    break;
                }
            }
        }
        if (connected == 0) return "none connected";
        return std::to_string(connected) + "/" + std::to_string(group.members.size());
    }
    Expected<void, RemoteControlGroupError> recallControlGroup(const Uuid& group) override {
        note({"recallControlGroup", group.lowerText()});
        // Succeeds even while `groupRefusal` is set: that refusal has another error type and
        // applies only to the operations below.
        return {};
    }
    Expected<Uuid, RemoteControlGroupOperationError> createControlGroup(
        const std::string& name, const std::vector<RemoteSavedControlGroupMember>& members) override {
        note({"createControlGroup", name, std::to_string(members.size())});
        // The call is noted before the refusal is looked at, so a refused attempt still shows in
        // `calls`. The same order holds in the other group operations that can be refused.
        if (groupRefusal) return Unexpected(*groupRefusal);
        // The new id is handed out but no group is added to `controlGroupsField`; a test that
        // wants to see it listed publishes it.
        return Uuid::random();
    }
    Expected<void, RemoteControlGroupOperationError> updateControlGroup(
        const Uuid& group, const std::string& name,
        const std::vector<RemoteSavedControlGroupMember>& members) override {
        note({"updateControlGroup", group.lowerText(), name, std::to_string(members.size())});
        if (groupRefusal) return Unexpected(*groupRefusal);
        return {};
    }
    Expected<RemoteControlGroupDeletion, RemoteControlGroupOperationError> deleteControlGroupForUndo(
        const Uuid& group) override {
        note({"deleteControlGroupForUndo", group.lowerText()});
        if (groupRefusal) return Unexpected(*groupRefusal);
        // An empty deletion that does not say which group it came from. Undo ignores the one it is
        // given, so `calls` shows that an undo was asked for but not for what.
        return RemoteControlGroupDeletion{};
    }
    Expected<void, RemoteControlGroupOperationError> undoControlGroupDeletion(
        const RemoteControlGroupDeletion&) override {
        note({"undoControlGroupDeletion"});
        if (groupRefusal) return Unexpected(*groupRefusal);
        return {};
    }
    Expected<void, RemoteControlGroupOperationError> deleteUnreadableControlGroups() override {
        note({"deleteUnreadableControlGroups"});
        if (groupRefusal) return Unexpected(*groupRefusal);
        return {};
    }

    // --- Beats menu --------------------------------------------------------------------------
    bool canPerformBeatAction(RemoteBeatAction action) const override {
        return performableBeatActions.contains(action);
    }
    int performBeatAction(RemoteBeatAction action) override {
        // Notes the action by its enum number and does not ask canPerformBeatAction() first, so a
        // press that the menu should have disabled is still visible to the test.
        note({"performBeatAction", std::to_string(static_cast<int>(action))});
        return pressCount;
    }
    bool canSkipDeclinedBeat() const override { return declinedBeatSkippable; }
    int skipDeclinedBeat() override {
        note({"skipDeclinedBeat"});
        // Answers the set count even when `declinedBeatSkippable` is false; the two are set
        // independently.
        return pressCount;
    }

private:
    // Subscribes for as long as this object lives. The handler ignores the new value, as changed()
    // only tells views to read again. It captures `this`, so the subscription must not outlive the
    // controller.
    template <class T>
    void watch(const Published<T>& field) {
        watches_.push_back(std::make_shared<typename Published<T>::Subscription>(
            field.subscribe([this](const T&) { emit changed(); })));
    }
    void note(std::vector<std::string> call) { calls.push_back(std::move(call)); }
    static std::string flag(bool value) { return value ? "true" : "false"; }

    // The subscriptions have different types, one for each kind of value; held as void they share
    // one list, and each shared pointer still destroys its own type. Declared last, the list is
    // destroyed first, so the handlers are released before the published fields they listen to.
    std::vector<std::shared_ptr<void>> watches_;
};

}  // namespace vesk::testing
