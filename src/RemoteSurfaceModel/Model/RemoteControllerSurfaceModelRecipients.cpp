// Checked recipients: every choice goes to the group coordinator, which keeps
// the desired targets by device identity; one reconcile step turns them back
// into the checked links, repairs the selection and saves what changed.

#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

#include <algorithm>
#include <unordered_set>

namespace vesk {
namespace {

// Turns the operator's choice of devices into the set of links that commands go to. Choices and
// group edits change the coordinator first and then call reconcileCommandRecipients, which copies
// its state into the published values, resolves targets to live links, repairs the selection and
// saves. Recipient choices set hasChosenCommandRecipients_ before reconciling, since without it
// nothing is saved. Identities in restoredUnseenIDs_ are wanted but not yet met on a connected
// link, and are kept out of the counts and placeholders. Some readings are cached in derived_ and
// forgotten at the start of each reconcile.
constexpr const char* RemoteControllerSurfaceModelRecipientsSeparator = " \u00b7 ";
constexpr const char* RemoteControllerSurfaceModelRecipientsCustom = "Custom";

RemoteControlGroupTransport RemoteControllerSurfaceModelRecipientsTransport(const RemotePeer& peer) {
    return peer.connectionKind == RemotePeer::ConnectionKind::relay ? RemoteControlGroupTransport::relay
                                                                    : RemoteControlGroupTransport::localNetwork;
}

// The stable id is handed on only when the peer's identity is durable. Otherwise the connection
// carries none and is known by its link id alone.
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

// Finds the absent target behind a placeholder id, which is the missing prefix followed by the
// stable device id. Ids without the prefix are turned away before the coordinator is asked.
std::optional<RemoteSavedControlGroupMember> RemoteControllerSurfaceModel::missingControlGroupMember(
    const std::string& id) const {
    if (!id.starts_with(RemotePeer::missingIDPrefix)) return std::nullopt;
    for (RemoteSavedControlGroupMember& member :
         controlGroupCoordinator_->missingTargetMembers(controlGroupConnections())) {
        // A restored target that has not been seen yet has no placeholder, so its id must not
        // resolve to one either.
        if (restoredUnseenIDs_.contains(member.stableDeviceID)) continue;
        if (RemotePeer::missingIDPrefix + member.stableDeviceID == id) return std::move(member);
    }
    return std::nullopt;
}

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
    const std::map<std::string, std::string> routes = controlGroupCoordinator_->targetRoutesForStorage();
    const auto route = routes.find(stable);
    // A target without a stored route is treated as being on the local network.
    const bool relay = route != routes.end() && route->second == rawValue(RemoteControlGroupTransport::relay);
    return RemoteControlGroupConnection(
        RemotePeer::missingIDPrefix + stable, stable, std::move(name), false,
        relay ? RemoteControlGroupTransport::relay : RemoteControlGroupTransport::localNetwork);
}

// Walks the live links only, so absent targets shown as placeholders are not part of the result.
std::vector<RemoteControlGroupConnection> RemoteControllerSurfaceModel::checkedControlGroupConnections() const {
    std::vector<RemoteControlGroupConnection> checked;
    for (const RemotePeer& peer : peers_.value()) {
        if (controlledIDs_.value().contains(peer.id)) {
            checked.push_back(RemoteControllerSurfaceModelRecipientsConnection(peer));
        }
    }
    return checked;
}

// Counts wanted devices, connected or not, less those restored but not yet seen: 5 wanted with 2
// unseen gives 3. The subtraction is unsigned, so the total must cover every id counted as unseen.
int RemoteControllerSurfaceModel::commandRecipientCount() const {
    std::size_t unseen = 0;
    for (const std::string& id : controlGroupCoordinator_->desiredStableDeviceIDs()) {
        if (restoredUnseenIDs_.contains(id)) ++unseen;
    }
    return static_cast<int>(controlGroupCoordinator_->desiredTargetCount() - unseen);
}

std::vector<RemotePeer> RemoteControllerSurfaceModel::missingTargetPlaceholderPeers() const {
    // Built on the first call and then returned from derived_, so a change to the targets or
    // unseen ids has to be followed by forgetting the derived readings.
    if (derived_.placeholders) return *derived_.placeholders;
    std::vector<RemotePeer>& placeholders = derived_.placeholders.emplace();
    for (const RemoteSavedControlGroupMember& member :
         controlGroupCoordinator_->missingTargetMembers(controlGroupConnections())) {
        if (restoredUnseenIDs_.contains(member.stableDeviceID)) continue;
        RemoteControlGroupConnection connection = missingMemberConnection(member);
        placeholders.push_back(RemotePeer::savedPlaceholder(
            std::move(connection.connectionID), member.stableDeviceID, std::move(connection.displayName),
            connection.transport == RemoteControlGroupTransport::relay ? RemotePeer::ConnectionKind::relay
                                                                       : RemotePeer::ConnectionKind::localNetwork));
    }
    return placeholders;
}

// Tells whether an id counts as checked: a resolved link, a placeholder of a missing target, or an
// offline link whose device is still targeted.
bool RemoteControllerSurfaceModel::isControlled(const std::string& id) const {
    if (controlledIDs_.value().contains(id)) return true;
    if (missingControlGroupMember(id)) return true;
    for (const RemotePeer& peer : peers_.value()) {
        if (peer.id != id) continue;
        // A connected link that was not resolved is not controlled, even if its device is: with
        // one live link per target, another link to the same device stays unchecked.
        if (peer.status.isConnected()) return false;
        const RemoteControlGroupConnection connection = RemoteControllerSurfaceModelRecipientsConnection(peer);
        if (connection.stableDeviceID && restoredUnseenIDs_.contains(*connection.stableDeviceID)) return false;
        return controlGroupCoordinator_->isTargeted(connection);
    }
    return false;
}

// The reference points into derived_ and must not be kept past the next time the cache is
// forgotten.
const RemoteRoster::RemoteDisplayNames& RemoteControllerSurfaceModel::rosterDisplayNames() const {
    if (!derived_.displayNames) derived_.displayNames = makeDisplayNames();
    return *derived_.displayNames;
}

// Gives the answer of isControlled for all listed peers at once, so a change to the rule in one
// must be made in the other.
const std::set<std::string>& RemoteControllerSurfaceModel::currentControlledPeerIDs() const {
    if (derived_.controlledPeerIDs) return *derived_.controlledPeerIDs;
    // One pass: a peer's id is never a placeholder's, so only its own link decides.
    std::set<std::string>& ids = derived_.controlledPeerIDs.emplace();
    for (const RemotePeer& peer : peers_.value()) {
        if (controlledIDs_.value().contains(peer.id)) {
            ids.insert(peer.id);
            continue;
        }
        // Connected but unresolved means not controlled; only offline links go on to the targeting
        // test.
        if (peer.status.isConnected()) continue;
        const RemoteControlGroupConnection connection = RemoteControllerSurfaceModelRecipientsConnection(peer);
        if (connection.stableDeviceID && restoredUnseenIDs_.contains(*connection.stableDeviceID)) continue;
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
    // An id with no live link can only be unchecked, and only when it stands for a missing target.
    if (!connection) {
        if (checked) return;
        const std::optional<RemoteSavedControlGroupMember> member = missingControlGroupMember(id);
        if (!member) return;
        connection = missingMemberConnection(*member);
    }
    // A device has to be connected to be checked, while an offline one can still be unchecked.
    if (checked && !connection->isConnected) return;

    if (checked) {
        const std::optional<std::string> previous = selectedID_.value();
        // Read before the reconcile below, which may replace the checked links and move the
        // selection.
        const bool lookingAtRecipient = previous && controlledIDs_.value().contains(*previous);
        hasChosenCommandRecipients_ = true;
        controlGroupCoordinator_->setTargeted(*connection, true, connections);
        reconcileCommandRecipients();
        // The selection moves to the newly checked device only if the operator was not already
        // looking at a recipient, so adding a second device does not switch the view.
        if (!lookingAtRecipient) setSelectedID(id);
        return;
    }
    // Kept under the device identity, or under the link id when the link proves none.
    // autoCheckSoleDevice consults this set.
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
    std::vector<RemoteControlGroupConnection> chosen;
    for (const RemoteControlGroupConnection& connection : connections) {
        // A selection that is offline or no longer listed matches nothing, so the coordinator is
        // given an empty set of targets.
        if (connection.isConnected && connection.connectionID == *selected) {
            chosen.push_back(connection);
            break;
        }
    }
    controlGroupCoordinator_->setTargets(chosen, connections);
    reconcileCommandRecipients();
}

void RemoteControllerSurfaceModel::syncControlGroupTargets() {
    // Set before the reconcile, which otherwise returns at its sixth step without saving the new
    // targets.
    hasChosenCommandRecipients_ = true;
    controlGroupCoordinator_->checkAllConnected(controlGroupConnections());
    reconcileCommandRecipients();
}

void RemoteControllerSurfaceModel::keepCheckedAsCustomRecipients() {
    hasChosenCommandRecipients_ = true;
    // Hands the links checked now back to the coordinator as an explicit set of targets.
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

void RemoteControllerSurfaceModel::reconcileCommandRecipients(RecipientsWrite write) {
    // The choices that led here may have changed the recipients without
    // changing any published value yet.
    forgetDerivedReadings();
    const std::vector<RemotePeer>& peers = peers_.value();
    RemoteControlGroupCoordinator& coordinator = *controlGroupCoordinator_;

    // 1. Identities the connected links now prove.
    for (const RemotePeer& peer : peers) {
        // Only a connected link with a durable identity proves which device it leads to. From then
        // on the device is no longer unseen, and if it leaves it can appear as missing.
        if (!peer.status.isConnected() || !peer.hasDurableIdentity || !peer.stableDeviceID) continue;
        restoredUnseenIDs_.erase(*peer.stableDeviceID);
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
    // Compared element by element with the ordered set, without building a second one. The same
    // ids in another order count as a change and are set again.
    if (!std::equal(resolved.begin(), resolved.end(), controlledIDs_.value().begin(), controlledIDs_.value().end())) {
        setControlledIDs(std::set<std::string>(resolved.begin(), resolved.end()));
    }

    // 4. The selection follows its device to another of its links.
    std::optional<std::string> rememberedIdentity;
    // Looked up before repairSelection runs. The identity stays empty when the selected link has
    // left the list or has no durable identity.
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
    // Adds identities known only through a targeted link. Wanted A and B with targeted links to A
    // and C give A, B, A, C, which sorting and removing duplicates turn into A, B, C; the fixed
    // order also keeps the later comparison from seeing a mere reordering as a change.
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
    // The set borrows its strings, among them those of ids, so this has to run before ids is moved
    // into the saved value. If A is targeted, B belongs to a saved group and C is neither of these
    // nor listed with a durable identity, only C's name goes.
    std::erase_if(lastKnownDeviceNames_, [&](const auto& entry) { return !relevant.contains(entry.first); });

    // 8 to 10. Written only when one of the four values differs from the last
    // write; compared before anything is copied.
    std::map<std::string, std::string> routes = coordinator.targetRoutesForStorage();
    std::map<std::string, std::string> restrictions = coordinator.routeRestrictionsForStorage();
    const std::optional<PersistedRecipients>& last = lastPersistedRecipients_;
    // With no earlier write there is nothing to compare with, so the values are written.
    if (!last || last->ids != ids || last->routes != routes || last->restrictions != restrictions ||
        last->names != lastKnownDeviceNames_) {
        persistRecipients(PersistedRecipients{.ids = std::move(ids),
                                              .routes = std::move(routes),
                                              .restrictions = std::move(restrictions),
                                              .names = lastKnownDeviceNames_},
                          write);
    }
    recipientsSettled_ = true;
}

// Checks a device on the operator's behalf when nothing is targeted and the roster holds exactly
// one real device.
void RemoteControllerSurfaceModel::autoCheckSoleDevice() {
    if (controlGroupCoordinator_->hasDesiredTargets()) return;
    const std::vector<RemotePeer>& peers = peers_.value();
    // The result holds positions in peers, with links collapsed, so several links to one device
    // need not look like several devices.
    const std::vector<std::size_t> roster =
        RemotePeer::collapsedIndices(peers, selectedID_.value(), controlledIDs_.value(), currentControlledPeerIDs());
    std::optional<std::size_t> sole;
    for (const std::size_t i : roster) {
        if (peers[i].isSavedOfflinePlaceholder) continue;
        // A second real device makes the choice ambiguous, so none is checked. One phone beside
        // two saved placeholders still counts as the sole device.
        if (sole) return;
        sole = i;
    }
    if (!sole) return;
    const RemotePeer& peer = peers[*sole];
    // Tested after counting, so an offline device still counts: one connected and one offline
    // phone lead to no automatic check.
    if (!peer.status.isConnected()) return;
    if (operatorUncheckedIDs_.contains(peer.stableDeviceID.value_or(peer.id))) return;
    // Passed as a copy, because setControlled reads the id again after a reconcile and must not
    // depend on an entry of peers_.
    setControlled(std::string(peer.id), true);
}

// --- Saved groups ---------------------------------------------------------------------------

std::optional<RemoteSavedControlGroup> RemoteControllerSurfaceModel::activeControlGroup() const {
    const std::optional<Uuid>& active = activeControlGroupID_.value();
    // The result is empty both when no group is active and when the active id is not among the
    // published groups.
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

// Gives connected members over all members, such as 2/5 for a group of five with two online; zero
// online is put in words.
std::string RemoteControllerSurfaceModel::controlGroupConnectedLabel(const RemoteSavedControlGroup& group) const {
    const std::size_t online = controlGroupCoordinator_->onlineMemberCount(group.id, controlGroupConnections());
    if (online == 0) return "none connected";
    return std::to_string(online) + "/" + std::to_string(group.members.size());
}

std::string RemoteControllerSurfaceModel::controlGroupSummary(const RemoteSavedControlGroup& group) const {
    return group.name + RemoteControllerSurfaceModelRecipientsSeparator + controlGroupConnectedLabel(group);
}

std::string RemoteControllerSurfaceModel::recipientCountLabel() const {
    if (const std::optional<RemoteSavedControlGroup> group = activeControlGroup()) {
        return controlGroupConnectedLabel(*group);
    }
    // Without an active group the label counts resolved links, not wanted devices, so absent
    // targets are left out: 1 gives "1 device", 0 gives "0 devices".
    const std::size_t count = controlledIDs_.value().size();
    return std::to_string(count) + (count == 1 ? " device" : " devices");
}

std::string RemoteControllerSurfaceModel::recipientSummaryLabel() const {
    if (const std::optional<RemoteSavedControlGroup> group = activeControlGroup()) return controlGroupSummary(*group);
    // With three links checked and no active group this reads "Custom · 3 devices".
    return std::string(RemoteControllerSurfaceModelRecipientsCustom) + RemoteControllerSurfaceModelRecipientsSeparator +
           recipientCountLabel();
}

bool RemoteControllerSurfaceModel::canSaveCheckedAsControlGroup() const {
    const std::vector<RemoteControlGroupConnection> checked = checkedControlGroupConnections();
    // all_of holds for an empty list, so emptiness is tested first. Each checked link needs a
    // stable id, because group members are stored by it.
    return !checked.empty() && std::all_of(checked.begin(), checked.end(), [](const RemoteControlGroupConnection& c) {
        return c.stableDeviceID.has_value();
    });
}

std::optional<std::string> RemoteControllerSurfaceModel::controlGroupCreationBlocker() const {
    // Covers the empty choice only; the test for stable ids is in canSaveCheckedAsControlGroup.
    if (checkedControlGroupConnections().empty()) return "Select at least one device.";
    return std::nullopt;
}

Expected<void, RemoteControlGroupError> RemoteControllerSurfaceModel::recallControlGroup(const Uuid& group) {
    // A failed activation returns before the unseen ids or the recipients are touched.
    if (auto activated = controlGroupCoordinator_->activateGroup(group); !activated) return activated;
    // Recalling a group is a fresh choice, so its absent members now count as recipients and
    // appear as missing instead of staying hidden as unseen.
    restoredUnseenIDs_.clear();
    hasChosenCommandRecipients_ = true;
    reconcileCommandRecipients();
    return {};
}

Expected<Uuid, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::createControlGroup(
    const std::string& name, const std::vector<RemoteSavedControlGroupMember>& members) {
    auto created = controlGroupCoordinator_->createGroupFromMembers(name, members);
    // Reconciling publishes the new group list. It does not mark recipients as chosen, so before
    // any choice the stored recipients stay as they are.
    if (created) reconcileCommandRecipients();
    return created;
}

Expected<void, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::updateControlGroup(
    const Uuid& group, const std::string& name, const std::vector<RemoteSavedControlGroupMember>& members) {
    auto updated = controlGroupCoordinator_->updateGroupFromMembers(group, name, members);
    // The members may have changed, so the targets are resolved again; on an error nothing is
    // reconciled and the error is returned.
    if (updated) reconcileCommandRecipients();
    return updated;
}

Expected<void, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::createControlGroupFromChecked(
    const std::string& name) {
    // Built from the live checked links, so wanted devices that are absent now are not passed on
    // as members.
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

// Returns the record that undoControlGroupDeletion needs, so a caller offering undo has to keep
// it.
Expected<RemoteControlGroupDeletion, RemoteControlGroupOperationError>
RemoteControllerSurfaceModel::deleteControlGroupForUndo(const Uuid& group) {
    auto deleted = controlGroupCoordinator_->deleteGroup(group);
    if (deleted) {
        // A deletion counts as a choice of recipients, so the reconcile saves whatever targets
        // remain.
        hasChosenCommandRecipients_ = true;
        reconcileCommandRecipients();
    }
    return deleted;
}

Expected<void, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::deleteControlGroup(const Uuid& group) {
    auto deleted = deleteControlGroupForUndo(group);
    // The undo record is dropped here; only success or the error is passed on.
    if (!deleted) return Unexpected(std::move(deleted.error()));
    return {};
}

Expected<void, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::undoControlGroupDeletion(
    const RemoteControlGroupDeletion& deletion) {
    auto restored = controlGroupCoordinator_->undoDelete(deletion);
    // Publishes the restored group and resolves the targets again from the coordinator's state.
    if (restored) reconcileCommandRecipients();
    return restored;
}

Expected<void, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::deleteAllControlGroups() {
    // Taken before the deletion, so the set put back below does not depend on what deleting the
    // groups does to the targets.
    const std::vector<RemoteControlGroupConnection> checkedBefore = checkedControlGroupConnections();
    auto deleted = controlGroupCoordinator_->deleteAllGroups();
    // On failure the recipients are left alone and the error is returned.
    if (!deleted) return deleted;
    hasChosenCommandRecipients_ = true;
    // The devices stay checked, as a set of their own.
    controlGroupCoordinator_->setTargets(checkedBefore, controlGroupConnections());
    reconcileCommandRecipients();
    return deleted;
}

Expected<void, RemoteControlGroupOperationError> RemoteControllerSurfaceModel::deleteUnreadableControlGroups() {
    auto deleted = controlGroupCoordinator_->deleteUnreadableGroups();
    // Brings the published groups and the recovery message in line with the coordinator after the
    // deletion.
    if (deleted) reconcileCommandRecipients();
    return deleted;
}

}  // namespace vesk
