#pragma once

#include "ControllerCore/Groups/RemoteControlGroupConnection.hpp"
#include "ControllerCore/Groups/RemoteControlGroupDataStoring.hpp"
#include "ControllerCore/Groups/RemoteControlGroupDocument.hpp"
#include "ControllerCore/Groups/RemoteControlGroupError.hpp"
#include "ControllerCore/Groups/RemoteSavedControlGroup.hpp"
#include "Foundation/Expected.hpp"

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk {

// The single owner of the saved control groups and of the command recipients
// the operator wants (the desired targets). Main thread only; every operation
// runs to completion, store call included.
//
// Group edits keep the invariants of every group written: a trimmed, non-empty
// name of at most 48 characters, unique ignoring case; at least one member;
// trimmed, non-empty, distinct member identities. Groups read from the store
// are taken as stored.
//
// Every edit that writes builds its new list aside, writes it, and changes the
// groups (and the active group and targets) only when the write succeeded, so a
// failed write leaves memory and the stored document agreeing.
class RemoteControlGroupCoordinator {
public:
    using Document = RemoteControlGroupDocument;

    // A desired recipient: a device by its stable identity, over any link that
    // carries it (subject to a route restriction), or one link by its connection
    // ID while the device's identity is still missing.
    struct Target {
        enum class Kind { stable, connection };
        Kind kind = Kind::stable;
        std::string value;

        static Target stable(std::string identity) { return Target{Kind::stable, std::move(identity)}; }
        static Target connection(std::string connectionID) { return Target{Kind::connection, std::move(connectionID)}; }

        friend bool operator==(const Target&, const Target&) = default;
        friend auto operator<=>(const Target&, const Target&) = default;
    };

    // What the coordinator needs of the world besides its store.
    struct Environment {
        // The wall clock, as seconds since 2001-01-01 00:00:00 UTC.
        std::function<RemoteControlGroupDate()> now;
        std::function<Uuid()> makeGroupID;
        // The locale whose collation decides duplicate names; ICU's default
        // locale (the process's) when empty.
        std::string collationLocale;

        static Environment live();
    };

    static constexpr std::size_t maximumNameLength = 48;
    static constexpr const char* unreadableRecoveryMessage =
        "Saved Control Groups could not be read. Delete Unreadable Groups to start fresh.";

    // Reads the document once. Never fails: every read problem ends in the
    // unreadable state, told by recoveryMessage().
    explicit RemoteControlGroupCoordinator(std::shared_ptr<RemoteControlGroupDataStoring> store,
                                           Environment environment = Environment::live());

    const std::vector<RemoteSavedControlGroup>& groups() const { return groups_; }
    const std::optional<Uuid>& activeGroupID() const { return activeGroupID_; }
    // Present only when the stored document was unreadable at construction;
    // while present no saved group can be changed.
    const std::optional<std::string>& recoveryMessage() const { return recoveryMessage_; }

    bool hasNoActiveGroup() const { return !activeGroupID_; }
    void clearActiveGroup() { activeGroupID_.reset(); }

    // --- Names and members ---------------------------------------------------

    Expected<std::string, RemoteControlGroupError> validatedName(const std::string& requestedName,
                                                                 const std::optional<Uuid>& leavingOut) const;
    static Expected<std::vector<RemoteSavedControlGroupMember>, RemoteControlGroupError> membersFromConnections(
        const std::vector<RemoteControlGroupConnection>& connections);
    static Expected<std::vector<RemoteSavedControlGroupMember>, RemoteControlGroupError> normalizedMembers(
        const std::vector<RemoteSavedControlGroupMember>& members);

    // --- Group edits -----------------------------------------------------------

    // Also makes the new group the active one, its members the targets.
    Expected<void, RemoteControlGroupOperationError> createGroupFromConnections(
        const std::string& name, const std::vector<RemoteControlGroupConnection>& connections);
    Expected<Uuid, RemoteControlGroupOperationError> createGroupFromMembers(
        const std::string& name, const std::vector<RemoteSavedControlGroupMember>& members);
    Expected<void, RemoteControlGroupOperationError> renameGroup(const Uuid& id, const std::string& name);
    Expected<void, RemoteControlGroupOperationError> updateGroupFromConnections(
        const Uuid& id, const std::vector<RemoteControlGroupConnection>& connections);
    Expected<void, RemoteControlGroupOperationError> updateGroupFromMembers(
        const Uuid& id, const std::string& name, const std::vector<RemoteSavedControlGroupMember>& members);
    // Never unchecks a device.
    Expected<RemoteControlGroupDeletion, RemoteControlGroupOperationError> deleteGroup(const Uuid& id);
    Expected<void, RemoteControlGroupOperationError> deleteGroupDiscardingRecord(const Uuid& id);
    Expected<void, RemoteControlGroupOperationError> undoDelete(const RemoteControlGroupDeletion& deletion);
    // Writes an empty version-1 document rather than removing it.
    Expected<void, RemoteControlGroupOperationError> deleteAllGroups();
    // Removes the stored document and empties the groups and the targets, in
    // any state; the way out of the unreadable state.
    Expected<void, RemoteControlGroupOperationError> deleteUnreadableGroups();

    // --- Recall, targets and routing -------------------------------------------

    Expected<void, RemoteControlGroupError> activateGroup(const Uuid& id);
    void setTargets(const std::vector<RemoteControlGroupConnection>& chosen,
                    const std::optional<std::vector<RemoteControlGroupConnection>>& allConnections = std::nullopt);
    void setTargeted(const RemoteControlGroupConnection& connection, bool targeted,
                     const std::vector<RemoteControlGroupConnection>& allConnections);
    void checkAllConnected(const std::vector<RemoteControlGroupConnection>& allConnections);
    void restoreTargets(const std::vector<std::string>& stableDeviceIDs,
                        const std::map<std::string, std::string>& routes,
                        const std::map<std::string, std::string>& routeRestrictions);
    void promoteIdentity(const std::string& stableDeviceID, const std::string& connectionID,
                         RemoteControlGroupTransport transport);
    void removeTransportTargets(RemoteControlGroupTransport transport,
                                const std::vector<RemoteControlGroupConnection>& allConnections);

    bool isTargeted(const RemoteControlGroupConnection& connection) const;
    // The live links that receive commands, ascending; one per target at most.
    std::vector<std::string> resolveTargetConnectionIDs(
        const std::vector<RemoteControlGroupConnection>& allConnections) const;
    std::vector<RemoteSavedControlGroupMember> missingTargetMembers(
        const std::vector<RemoteControlGroupConnection>& allConnections) const;
    std::size_t onlineMemberCount(const Uuid& id,
                                  const std::vector<RemoteControlGroupConnection>& allConnections) const;

    std::vector<std::string> desiredStableDeviceIDs() const;
    std::map<std::string, std::string> targetRoutesForStorage() const;
    std::map<std::string, std::string> routeRestrictionsForStorage() const;
    bool hasDesiredTargets() const { return !desiredTargets_.empty(); }
    std::size_t desiredTargetCount() const { return desiredTargets_.size(); }

    static std::vector<RemoteControlGroupConnection> connectionsSettingIncluded(
        std::vector<RemoteControlGroupConnection> connections, const RemoteControlGroupConnection& connection,
        bool included);

    const std::set<Target>& desiredTargets() const { return desiredTargets_; }
    const std::map<std::string, RemoteControlGroupTransport>& stableTargetTransport() const {
        return stableTargetTransport_;
    }
    const std::map<std::string, RemoteControlGroupTransport>& restrictedStableRoutes() const {
        return restrictedStableRoutes_;
    }
    const std::set<std::string>& identityPromotionEligibleConnectionIDs() const {
        return identityPromotionEligibleConnectionIDs_;
    }

private:
    Expected<void, RemoteControlGroupOperationError> refuseWhileUnreadable() const;
    Expected<void, RemoteControlGroupOperationError> write(const std::vector<RemoteSavedControlGroup>& groups);
    std::optional<std::size_t> indexOfGroup(const Uuid& id) const;
    RemoteSavedControlGroup makeGroup(std::string name, std::vector<RemoteSavedControlGroupMember> members) const;
    // The targets become exactly the members' identities.
    void targetMembers(const std::vector<RemoteSavedControlGroupMember>& members);
    // stableTargetTransport from the given connections, the first of each identity winning.
    void recordTransportsOf(const std::vector<RemoteControlGroupConnection>& connections);
    void dropUndesiredRouteEntries(std::map<std::string, RemoteControlGroupTransport>& routes) const;

    std::shared_ptr<RemoteControlGroupDataStoring> store_;
    Environment environment_;
    std::vector<RemoteSavedControlGroup> groups_;
    std::optional<Uuid> activeGroupID_;
    std::optional<std::string> recoveryMessage_;
    std::set<Target> desiredTargets_;
    std::map<std::string, RemoteControlGroupTransport> stableTargetTransport_;
    std::map<std::string, RemoteControlGroupTransport> restrictedStableRoutes_;
    std::set<std::string> identityPromotionEligibleConnectionIDs_;
};

}  // namespace vesk
