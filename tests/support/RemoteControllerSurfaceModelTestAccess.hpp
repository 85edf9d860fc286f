/*
 * Lets tests look at and nudge the inner state of a surface model through static functions that
 * take the model as an argument and keep nothing themselves. Many of them return references or
 * pointers instead of copies, so a test that compares before and after must copy the first value.
 * The functions that change something mostly hand over to the model's own methods, so a test runs
 * the same code as the model does.
 */
#pragma once

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

// The model's inner state, for tests only: what the parts hold between calls.
struct RemoteControllerSurfaceModelTestAccess {
    using Model = RemoteControllerSurfaceModel;

    // The reference is mutable, so a test can drive the coordinator directly. The pointer behind
    // it is dereferenced unchecked, which means the model must already hold a coordinator.
    static RemoteControlGroupCoordinator& controlGroupCoordinator(Model& model) {
        return *model.controlGroupCoordinator_;
    }
    static const std::map<std::string, std::string>& lastKnownDeviceNames(const Model& model) {
        return model.lastKnownDeviceNames_;
    }
    static bool hasChosenCommandRecipients(const Model& model) { return model.hasChosenCommandRecipients_; }
    static const std::set<std::string>& restoredUnseenIDs(const Model& model) {
        return model.recipientStore_.restoredUnseenIDs();
    }
    static const std::set<std::string>& operatorUncheckedIDs(const Model& model) { return model.operatorUncheckedIDs_; }
    static const std::optional<RemoteRecipientStore::Record>& lastPersistedRecipients(const Model& model) {
        return model.recipientStore_.lastPersisted();
    }
    static const std::set<std::string>& keyboardRecipientIdentities(const Model& model) {
        return model.keyboardRecipientIdentities_;
    }
    static const std::optional<std::string>& mirroredCoreError(const Model& model) { return model.mirroredCoreError_; }
    static bool hasKeyMonitor(const Model& model) { return model.keyMonitor_ != nullptr; }
    // A borrowed pointer, null while the model holds no activity. The model stays the owner, so
    // don't delete it or keep it past a call that may replace the activity.
    static const ControllerActivityAssertion* activity(const Model& model) { return model.activity_.get(); }

    // The edit runs inside the model's own method, not on the set from here, so whatever that
    // method does around a change also happens in the test.
    static void modifyControlledIDs(Model& model, const std::function<void(std::set<std::string>&)>& edit) {
        model.modifyControlledIDs(edit);
    }
    static void persistLiveMonitorIDs(Model& model) { model.persistLiveMonitorIDs(); }
    static void persistRecipients(Model& model, RemoteRecipientStore::Record record) {
        model.persistRecipients(std::move(record));
    }
    static void mirrorCoreError(Model& model, const std::optional<std::string>& error) { model.mirrorCoreError(error); }

    // Reading through this function settles the log first, so it is more than a plain look. A test
    // about the unsettled state must use pressLogAsMade before anything calls this or
    // lastPressVerb.
    static const RemotePressLog& pressLog(const Model& model) {
        model.settlePressLog();
        return model.pressLog_;
    }
    // The press results as they stand, not brought up to date first.
    static const RemotePressLog& pressLogAsMade(const Model& model) { return model.pressLog_; }
    // The verb of the last reported press, "" when none is reported.
    static std::string lastPressVerb(const Model& model) {
        // Goes through pressLog, so the verb reflects the settled log.
        const std::optional<RemotePressKind> kind = pressLog(model).lastKind();
        return kind ? std::string(remotePressVerb(*kind)) : std::string();
    }

    static void recordBrightnessHolds(Model& model, const std::vector<PhoneID>& targets, double level) {
        model.recordBrightnessHolds(targets, level);
    }
    static std::size_t brightnessHoldCount(const Model& model) { return model.brightnessHolds_.count(); }
    static const std::optional<RemoteConnectAttempt::Pending>& pendingAttempt(const Model& model) {
        return model.connectAttempt_.pending();
    }
    static const RemotePictureDrafts::GradingDrafts& gradingDrafts(const Model& model) {
        return model.pictureDrafts_.gradings();
    }
    static const RemotePictureDrafts::VFXDrafts& vfxDrafts(const Model& model) { return model.pictureDrafts_.vfx(); }
    static std::size_t gradingThrottledDeviceCount(const Model& model) { return model.gradingThrottledDeviceCount(); }
    static const RemoteRouteSeekDrag& routeSeek(const Model& model) { return model.routeSeek_; }
    // Sets the targets straight on the drag object; no method of the model runs, unlike in the
    // persist and mirror functions above.
    static void openRouteSeek(Model& model, std::vector<PhoneID> targets) { model.routeSeek_.set(std::move(targets)); }
    static std::size_t renameWaiterCount(const Model& model) { return model.renameWaiters_.count(); }
    // Counts presentations, not waiters, so it can be checked independently of renameWaiterCount.
    static std::size_t openRenameSheetCount(const Model& model) { return model.renameWaiters_.presentations().size(); }
    // The optional keeps three answers apart: true, false and no value for this peer. Testing it
    // as a plain condition only tells whether there is a value. The same holds for the three flags
    // below.
    static std::optional<bool> peerBlackScreenFlag(const Model& model, const std::string& id) {
        return model.peerBlackScreenFlag(id);
    }
    static std::optional<bool> peerVFXModeFlag(const Model& model, const std::string& id) {
        return model.peerVFXModeFlag(id);
    }
    static std::optional<bool> peerMutedFlag(const Model& model, const std::string& id) {
        return model.peerMutedFlag(id);
    }
    static std::optional<bool> peerKeyboardClicksFlag(const Model& model, const std::string& id) {
        return model.peerKeyboardClicksFlag(id);
    }
};

}  // namespace vesk
