/*
 * Keeps the saved groups in step with their store, and the desired targets in step with the active
 * group. An edit first refuses if the store was unreadable, then validates, changes a copy of the
 * list, writes the whole document, and only then swaps the copy in and adjusts the active group
 * and targets. Errors return before the swap, so the order of these steps is what makes a failed
 * edit leave no trace. Deleting the unreadable groups skips the refusal, because it is what lifts
 * it.
 */
#include "ControllerCore/Groups/RemoteControlGroupCoordinator.hpp"

#include "ControllerCore/Groups/RemoteControlGroupText.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>
#include <chrono>

namespace vesk {
namespace {

// 2001-01-01 00:00:00 UTC on the Unix clock.
constexpr std::chrono::seconds kGroupDateReferenceSinceUnixEpoch{978307200};

// Lifts a broken group rule into the operation error, the type that also carries store failures,
// so an edit has one error type for both.
Unexpected<RemoteControlGroupOperationError> groupRefusal(RemoteControlGroupError error) {
    return Unexpected(RemoteControlGroupOperationError(std::move(error)));
}

}  // namespace

RemoteControlGroupCoordinator::Environment RemoteControlGroupCoordinator::Environment::live() {
    Environment environment;
    environment.now = [] {
        const auto sinceUnixEpoch = std::chrono::system_clock::now().time_since_epoch();
        // Moves the zero point from 1970 to 2001 and keeps fractions of a second: Unix time
        // 978307260 becomes 60.0.
        return std::chrono::duration<double>(sinceUnixEpoch - kGroupDateReferenceSinceUnixEpoch).count();
    };
    environment.makeGroupID = [] { return Uuid::random(); };
    return environment;
}

RemoteControlGroupCoordinator::RemoteControlGroupCoordinator(std::shared_ptr<RemoteControlGroupDataStoring> store,
                                                             Environment environment)
    : store_(std::move(store)), environment_(std::move(environment)) {
    // Two layers: the outer result fails when the store can't be read, while an empty inner value
    // means nothing was saved yet. The second is a normal first start with no groups and edits
    // allowed.
    const auto stored = store_->loadData();
    if (!stored) {
        recoveryMessage_ = unreadableRecoveryMessage;
        return;
    }
    if (!*stored) return;
    auto document = Document::decode(**stored);
    if (!document) {
        // The groups stay empty here, but the message makes edits refuse, so an empty list can't
        // be written over the document that failed to decode.
        recoveryMessage_ = unreadableRecoveryMessage;
        return;
    }
    groups_ = std::move(document->groups);
}

// --- Names and members ---------------------------------------------------------

Expected<std::string, RemoteControlGroupError> RemoteControlGroupCoordinator::validatedName(
    const std::string& requestedName, const std::optional<Uuid>& leavingOut) const {
    // Trimming comes first so that the length and duplicate checks see the very text that will be
    // stored. The trimmed name is what the caller gets back.
    std::string name(WireText::trimmedOfUnicodeWhiteSpace(requestedName));
    if (name.empty()) return Unexpected(RemoteControlGroupError::emptyName());
    // Exactly 48 characters still pass; 49 do not.
    if (RemoteControlGroupText::characterCount(name) > maximumNameLength) {
        return Unexpected(RemoteControlGroupError::nameTooLong());
    }
    const RemoteControlGroupText::CaseInsensitiveComparison comparison(environment_.collationLocale);
    for (const auto& group : groups_) {
        // A group being edited must not clash with itself, otherwise saving it under its present
        // name, or changing only the case, would be refused.
        if (leavingOut && group.id == *leavingOut) continue;
        if (comparison.same(name, group.name)) return Unexpected(RemoteControlGroupError::duplicateName());
    }
    return name;
}

Expected<std::vector<RemoteSavedControlGroupMember>, RemoteControlGroupError>
RemoteControlGroupCoordinator::membersFromConnections(const std::vector<RemoteControlGroupConnection>& connections) {
    if (connections.empty()) return Unexpected(RemoteControlGroupError::emptyMembership());
    std::vector<RemoteSavedControlGroupMember> members;
    std::set<std::string> taken;
    for (const auto& connection : connections) {
        // One link without an identity fails the whole call, and its display name goes into the
        // error. No shorter list is returned.
        if (!connection.stableDeviceID) {
            return Unexpected(RemoteControlGroupError::missingStableIdentity(connection.displayName));
        }
        // Two links of one device give one member, named after the link that comes first in the
        // list.
        if (!taken.insert(*connection.stableDeviceID).second) continue;
        members.push_back({*connection.stableDeviceID, connection.displayName});
    }
    return members;
}

Expected<std::vector<RemoteSavedControlGroupMember>, RemoteControlGroupError>
RemoteControlGroupCoordinator::normalizedMembers(const std::vector<RemoteSavedControlGroupMember>& members) {
    if (members.empty()) return Unexpected(RemoteControlGroupError::emptyMembership());
    std::vector<RemoteSavedControlGroupMember> normalized;
    std::set<std::string> taken;
    for (const auto& member : members) {
        // Members arrive as plain values, so their identities are trimmed here; the connection
        // constructor already does this for links. Trimming before the duplicate check makes "a"
        // and " a " the same member.
        std::string identity(WireText::trimmedOfUnicodeWhiteSpace(member.stableDeviceID));
        if (identity.empty()) {
            return Unexpected(RemoteControlGroupError::missingStableIdentity(member.lastKnownDisplayName));
        }
        if (!taken.insert(identity).second) continue;
        // The set holds its own copy of the identity, so the string can be moved out now.
        normalized.push_back({std::move(identity), member.lastKnownDisplayName});
    }
    return normalized;
}

// --- Group edits ---------------------------------------------------------------

Expected<void, RemoteControlGroupOperationError> RemoteControlGroupCoordinator::createGroupFromConnections(
    const std::string& name, const std::vector<RemoteControlGroupConnection>& connections) {
    if (auto refused = refuseWhileUnreadable(); !refused) return refused;
    auto validName = validatedName(name, std::nullopt);
    if (!validName) return groupRefusal(validName.error());
    auto members = membersFromConnections(connections);
    if (!members) return groupRefusal(members.error());
    RemoteSavedControlGroup group = makeGroup(std::move(*validName), std::move(*members));

    std::vector<RemoteSavedControlGroup> changed = groups_;
    changed.push_back(group);
    // Nothing in memory has changed up to this point, so a failed write can simply return.
    if (auto written = write(changed); !written) return written;
    groups_ = std::move(changed);
    activeGroupID_ = group.id;
    targetMembers(group.members);
    recordTransportsOf(connections);
    // Must follow targetMembers(), because it tests against the new targets. Restrictions for
    // devices in the new group survive; those for other devices go.
    dropUndesiredRouteEntries(restrictedStableRoutes_);
    return {};
}

Expected<Uuid, RemoteControlGroupOperationError> RemoteControlGroupCoordinator::createGroupFromMembers(
    const std::string& name, const std::vector<RemoteSavedControlGroupMember>& members) {
    if (auto refused = refuseWhileUnreadable(); !refused) return Unexpected(refused.error());
    auto validName = validatedName(name, std::nullopt);
    if (!validName) return groupRefusal(validName.error());
    auto normalized = normalizedMembers(members);
    if (!normalized) return groupRefusal(normalized.error());
    RemoteSavedControlGroup group = makeGroup(std::move(*validName), std::move(*normalized));

    std::vector<RemoteSavedControlGroup> changed = groups_;
    changed.push_back(group);
    if (auto written = write(changed); !written) return Unexpected(written.error());
    groups_ = std::move(changed);
    // Unlike creation from connections, this leaves the active group and the targets alone.
    return group.id;
}

Expected<void, RemoteControlGroupOperationError> RemoteControlGroupCoordinator::renameGroup(const Uuid& id,
                                                                                            const std::string& name) {
    if (auto refused = refuseWhileUnreadable(); !refused) return refused;
    const auto index = indexOfGroup(id);
    if (!index) return groupRefusal(RemoteControlGroupError::groupNotFound());
    // Passing the group's own id leaves it out of the duplicate check.
    auto validName = validatedName(name, id);
    if (!validName) return groupRefusal(validName.error());

    std::vector<RemoteSavedControlGroup> changed = groups_;
    changed[*index].name = std::move(*validName);
    changed[*index].updatedAt = environment_.now();
    if (auto written = write(changed); !written) return written;
    groups_ = std::move(changed);
    return {};
}

Expected<void, RemoteControlGroupOperationError> RemoteControlGroupCoordinator::updateGroupFromConnections(
    const Uuid& id, const std::vector<RemoteControlGroupConnection>& connections) {
    if (auto refused = refuseWhileUnreadable(); !refused) return refused;
    const auto index = indexOfGroup(id);
    if (!index) return groupRefusal(RemoteControlGroupError::groupNotFound());
    auto members = membersFromConnections(connections);
    if (!members) return groupRefusal(members.error());

    std::vector<RemoteSavedControlGroup> changed = groups_;
    changed[*index].members = std::move(*members);
    changed[*index].updatedAt = environment_.now();
    if (auto written = write(changed); !written) return written;
    groups_ = std::move(changed);
    // Editing a group that is not active changes only the saved list; the current recipients stay
    // as they are.
    if (activeGroupID_ == id) {
        // The index still holds, because the edit replaced an element without reordering the list.
        // The members are read from there since the local list was moved away.
        targetMembers(groups_[*index].members);
        recordTransportsOf(connections);
        restrictedStableRoutes_.clear();
    }
    return {};
}

Expected<void, RemoteControlGroupOperationError> RemoteControlGroupCoordinator::updateGroupFromMembers(
    const Uuid& id, const std::string& name, const std::vector<RemoteSavedControlGroupMember>& members) {
    if (auto refused = refuseWhileUnreadable(); !refused) return refused;
    const auto index = indexOfGroup(id);
    if (!index) return groupRefusal(RemoteControlGroupError::groupNotFound());
    auto validName = validatedName(name, id);
    if (!validName) return groupRefusal(validName.error());
    auto normalized = normalizedMembers(members);
    if (!normalized) return groupRefusal(normalized.error());

    std::vector<RemoteSavedControlGroup> changed = groups_;
    changed[*index].name = std::move(*validName);
    changed[*index].members = std::move(*normalized);
    changed[*index].updatedAt = environment_.now();
    if (auto written = write(changed); !written) return written;
    groups_ = std::move(changed);
    if (activeGroupID_ == id) {
        targetMembers(groups_[*index].members);
        // No links are given here, so transports can't be recorded afresh. Those already known for
        // the remaining members are kept, and the rest are dropped against the targets set just
        // above.
        dropUndesiredRouteEntries(stableTargetTransport_);
        restrictedStableRoutes_.clear();
    }
    return {};
}

Expected<RemoteControlGroupDeletion, RemoteControlGroupOperationError> RemoteControlGroupCoordinator::deleteGroup(
    const Uuid& id) {
    if (auto refused = refuseWhileUnreadable(); !refused) return Unexpected(refused.error());
    const auto index = indexOfGroup(id);
    if (!index) return groupRefusal(RemoteControlGroupError::groupNotFound());
    // Taken before the erase, so that undoDelete() has the full group, its old position and
    // whether it was active.
    RemoteControlGroupDeletion deletion{groups_[*index], static_cast<long>(*index), activeGroupID_ == id};

    std::vector<RemoteSavedControlGroup> changed = groups_;
    changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(*index));
    if (auto written = write(changed); !written) return Unexpected(written.error());
    groups_ = std::move(changed);
    // The targets stay, which is what lets an undo later recognise that the selection still
    // matches the group.
    if (deletion.wasActive) activeGroupID_.reset();
    return deletion;
}

Expected<void, RemoteControlGroupOperationError> RemoteControlGroupCoordinator::deleteGroupDiscardingRecord(
    const Uuid& id) {
    auto deletion = deleteGroup(id);
    if (!deletion) return Unexpected(deletion.error());
    return {};
}

Expected<void, RemoteControlGroupOperationError> RemoteControlGroupCoordinator::undoDelete(
    const RemoteControlGroupDeletion& deletion) {
    if (auto refused = refuseWhileUnreadable(); !refused) return refused;
    // Covers an undo applied twice: the id is already in the list, and this is reported as a
    // duplicate name.
    if (indexOfGroup(deletion.group.id)) return groupRefusal(RemoteControlGroupError::duplicateName());
    // The name is only checked: the group goes back exactly as it was.
    if (auto validName = validatedName(deletion.group.name, std::nullopt); !validName) {
        return groupRefusal(validName.error());
    }
    // The list may have shrunk since the deletion: a group deleted from index 4 goes to the end,
    // position 2, if only two groups are left.
    const long position = std::clamp(deletion.index, 0L, static_cast<long>(groups_.size()));

    std::vector<RemoteSavedControlGroup> changed = groups_;
    changed.insert(changed.begin() + position, deletion.group);
    if (auto written = write(changed); !written) return written;
    groups_ = std::move(changed);

    std::set<Target> memberTargets;
    for (const auto& member : deletion.group.members) memberTargets.insert(Target::stable(member.stableDeviceID));
    // The group becomes active again only if it was before, no other group has become active
    // since, and the targets are exactly its members. One device added or removed meanwhile leaves
    // it inactive.
    if (deletion.wasActive && !activeGroupID_ && desiredTargets_ == memberTargets) {
        activeGroupID_ = deletion.group.id;
    }
    return {};
}

Expected<void, RemoteControlGroupOperationError> RemoteControlGroupCoordinator::deleteAllGroups() {
    if (auto refused = refuseWhileUnreadable(); !refused) return refused;
    // Written before memory is cleared, so a failure keeps the groups. The desired targets are not
    // touched on success.
    if (auto written = write({}); !written) return written;
    groups_.clear();
    activeGroupID_.reset();
    return {};
}

Expected<void, RemoteControlGroupOperationError> RemoteControlGroupCoordinator::deleteUnreadableGroups() {
    // The stored document goes first: if removal fails, memory and the recovery message stay, and
    // edits remain refused.
    if (auto removed = store_->removeData(); !removed) {
        return Unexpected(RemoteControlGroupOperationError(removed.error()));
    }
    groups_.clear();
    desiredTargets_.clear();
    stableTargetTransport_.clear();
    restrictedStableRoutes_.clear();
    activeGroupID_.reset();
    // Clearing the message is what allows edits again, without constructing a new coordinator.
    recoveryMessage_.reset();
    return {};
}

// --- Helpers -----------------------------------------------------------------

Expected<void, RemoteControlGroupOperationError> RemoteControlGroupCoordinator::refuseWhileUnreadable() const {
    if (recoveryMessage_) return groupRefusal(RemoteControlGroupError::unreadableStoreRequiresDeletion());
    return {};
}

Expected<void, RemoteControlGroupOperationError> RemoteControlGroupCoordinator::write(
    const std::vector<RemoteSavedControlGroup>& groups) {
    // Each save holds the full list, so callers must pass every group that should remain, not just
    // the changed one.
    const Document document{Document::currentVersion, groups};
    if (auto saved = store_->saveData(document.encoded()); !saved) {
        return Unexpected(RemoteControlGroupOperationError(saved.error()));
    }
    return {};
}

std::optional<std::size_t> RemoteControlGroupCoordinator::indexOfGroup(const Uuid& id) const {
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (groups_[i].id == id) return i;
    }
    return std::nullopt;
}

RemoteSavedControlGroup RemoteControlGroupCoordinator::makeGroup(
    std::string name, std::vector<RemoteSavedControlGroupMember> members) const {
    RemoteSavedControlGroup group;
    group.id = environment_.makeGroupID();
    group.name = std::move(name);
    group.createdAt = environment_.now();
    group.updatedAt = environment_.now();
    group.members = std::move(members);
    return group;
}

void RemoteControlGroupCoordinator::targetMembers(const std::vector<RemoteSavedControlGroupMember>& members) {
    // Clearing first also removes targets that stood for a single link by its connection ID; only
    // stable identities remain.
    desiredTargets_.clear();
    for (const auto& member : members) desiredTargets_.insert(Target::stable(member.stableDeviceID));
}

void RemoteControlGroupCoordinator::recordTransportsOf(const std::vector<RemoteControlGroupConnection>& connections) {
    stableTargetTransport_.clear();
    for (const auto& connection : connections) {
        // Links without an identity are skipped. emplace keeps an existing entry, so for a device
        // listed first by one transport and then by another, the first stays, matching how
        // membersFromConnections() picks its link.
        if (connection.stableDeviceID) stableTargetTransport_.emplace(*connection.stableDeviceID, connection.transport);
    }
}

void RemoteControlGroupCoordinator::dropUndesiredRouteEntries(
    std::map<std::string, RemoteControlGroupTransport>& routes) const {
    // Works on whichever map is passed in, and compares stable targets only. Call it after the
    // targets have been updated, or entries are judged by the old selection.
    std::erase_if(routes, [this](const auto& entry) { return !desiredTargets_.contains(Target::stable(entry.first)); });
}

}  // namespace vesk
