// The surface interface's readings and setters, and the live monitor hookup.

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

#include <QPointer>

#include <algorithm>

namespace vesk {

// --- Setters of the interface -------------------------------------------------------

void RemoteControllerSurfaceModel::modifyKeyboardForwardingEnabled(const FlagEdit& edit) {
    // The edit works on a copy and the result goes through setKeyboardForwardingEnabled, so
    // whatever that setter does beyond storing the value also applies here.
    bool value = keyboardForwardingEnabled_.value();
    edit(value);
    setKeyboardForwardingEnabled(value);
}

void RemoteControllerSurfaceModel::setTouchForwardingEnabled(bool enabled) {
    touchForwardingEnabled_.set(enabled);
}

void RemoteControllerSurfaceModel::modifyTouchForwardingEnabled(const FlagEdit& edit) {
    // The property is set once, after the edit has finished, so observers do not see a half-made
    // change. Storing directly matches setTouchForwardingEnabled, which does nothing more.
    bool value = touchForwardingEnabled_.value();
    edit(value);
    touchForwardingEnabled_.set(value);
}

void RemoteControllerSurfaceModel::setLastError(std::optional<std::string> text) {
    lastError_.set(std::move(text));
}

void RemoteControllerSurfaceModel::modifyLastError(const TextEdit& edit) {
    // Edits the surface's own error alone; the engine's copy is left as it is, unlike in
    // dismissLastError.
    std::optional<std::string> value = lastError_.value();
    edit(value);
    lastError_.set(std::move(value));
}

// --- Readings -------------------------------------------------------------------------

std::optional<std::string> RemoteControllerSurfaceModel::connectedSelectedID() const {
    // A selection can outlast its connection. The ID is returned only while a listed peer with
    // that ID is connected, so callers need not check the status again.
    const std::optional<std::string>& selected = selectedID_.value();
    if (!selected) return std::nullopt;
    for (const RemotePeer& peer : peers_.value()) {
        if (peer.id == *selected && peer.status.isConnected()) return selected;
    }
    return std::nullopt;
}

// Unlike connectedSelectedID, this returns the selected peer whatever its status, as long as it is
// still listed.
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

// Reads the controlled peers whether or not they are connected.
WireTextSizeReadout RemoteControllerSurfaceModel::textSizeReadout() const {
    std::vector<std::optional<std::int64_t>> percents;
    for (const RemotePeer& peer : peers_.value()) {
        if (!isControlled(peer.id)) continue;
        // A peer without a state, or without a size in it, adds an empty entry instead of being
        // left out, so the combined readout can take the unknown into account. One peer at 120 and
        // one without state give {120, nullopt}.
        percents.push_back(peer.state ? peer.state->textSizePercent : std::nullopt);
    }
    return WireTextSizeReadout::combining(percents);
}

// Returns the connected controlled IDs in a stable order without repeats, so two results can be
// compared directly.
std::vector<std::string> RemoteControllerSurfaceModel::checkedTargetIDs() const {
    std::vector<std::string> targets = connectedControlledPeerIDs();
    std::sort(targets.begin(), targets.end());
    // unique drops only neighbouring repeats, which is why the sort comes first: {b, a, b} becomes
    // {a, b, b} and then {a, b}.
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    return targets;
}

// The same engine clock that liveness measures ages with, in seconds.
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

// The explicit empty check matters because all_of is true for an empty list, and having no targets
// must not read as all nearby. An ID that does not parse counts as not nearby.
bool RemoteControllerSurfaceModel::controlledTargetsAllNearby() const {
    const std::vector<std::string> targets = checkedTargetIDs();
    return !targets.empty() && std::all_of(targets.begin(), targets.end(), [](const std::string& id) {
        const std::optional<PhoneID> phone = PhoneID::fromDescription(id);
        return phone && phone->route == PhoneID::Route::lan;
    });
}

// A selected device that is not connected is not nearby, even if its route is the local network.
bool RemoteControllerSurfaceModel::selectedDeviceIsNearby() const {
    const std::optional<std::string> selected = connectedSelectedID();
    if (!selected) return false;
    const std::optional<PhoneID> phone = PhoneID::fromDescription(*selected);
    return phone && phone->route == PhoneID::Route::lan;
}

// Shared by the mute, keyboard clicks and VFX readings, which differ only in the member function
// they pass. It walks controlledIDs_, not the peer list, so a controlled ID with no listed peer
// still contributes an entry.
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

// Nullopt means no group is active; the name is copied out of a local group value.
std::optional<std::string> RemoteControllerSurfaceModel::activeControlGroupName() const {
    const std::optional<RemoteSavedControlGroup> group = activeControlGroup();
    if (!group) return std::nullopt;
    return group->name;
}

// --- Live monitors ---------------------------------------------------------------------

std::set<std::string> RemoteControllerSurfaceModel::liveMonitorIDs() const {
    // The set removes the order of the active phones, so callers can test membership but not learn
    // which monitor started first.
    const std::vector<std::string> ids = RemotePeerList::phoneIDStrings(liveMonitors_->activePhones());
    return std::set<std::string>(ids.begin(), ids.end());
}

// An ID that does not parse gets the detached session instead of one tied to a phone.
std::shared_ptr<RemoteLiveMonitorSession> RemoteControllerSurfaceModel::liveMonitorSession(const std::string& id) {
    if (const std::optional<PhoneID> phone = PhoneID::fromDescription(id)) return liveMonitors_->session(*phone);
    return liveMonitors_->detachedSession();
}

// Common path for starting and stopping one monitor. An ID that does not parse changes nothing and
// queues no save.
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
    // Marks a save as queued, so further changes before it runs share it: two hundred starts in a
    // row lead to one write, which stores the state as it is when the task runs.
    liveMonitorSavePending_ = true;
    // QPointer becomes null once the model is destroyed, so a task that runs after that returns
    // without touching it.
    scheduler_->schedule(0, [model = QPointer<RemoteControllerSurfaceModel>(this)] {
        if (!model) return;
        // Cleared before saving, so a change that arrives during the save queues another one
        // instead of being lost.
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

// Saves at once, since one call covers all the monitors and there is no run of changes to gather.
void RemoteControllerSurfaceModel::stopAllLiveMonitors() {
    liveMonitors_->stopAll();
    persistLiveMonitorIDs();
}

// Does not save the monitor IDs, so hiding the panel leaves the stored list as it was;
// resumeLiveMonitorsForShownPanel is the counterpart.
void RemoteControllerSurfaceModel::suspendLiveMonitorsForHiddenPanel() {
    liveMonitors_->suspendForHiddenMonitor();
}

void RemoteControllerSurfaceModel::resumeLiveMonitorsForShownPanel() {
    liveMonitors_->resumeAfterMonitorShown();
}

}  // namespace vesk
