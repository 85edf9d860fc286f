// Recall, the other ways of choosing targets, promotion, dropping a route, and
// resolving the targets to the live links that receive commands.
#include "ControllerCore/Groups/RemoteControlGroupCoordinator.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace vesk {
namespace {

using GroupTarget = RemoteControlGroupCoordinator::Target;
using GroupConnections = std::vector<RemoteControlGroupConnection>;

// Turns saved route texts back into transports. An entry is dropped when its text names no known
// transport or its identity is not in desired, so the result never holds a route for a device that
// is not a target.
std::map<std::string, RemoteControlGroupTransport> targetRoutesFromStorage(
    const std::map<std::string, std::string>& stored, const std::set<GroupTarget>& desired) {
    std::map<std::string, RemoteControlGroupTransport> routes;
    for (const auto& [identity, text] : stored) {
        const auto transport = remoteControlGroupTransportFromRawValue(text);
        if (transport && desired.contains(GroupTarget::stable(identity))) routes.emplace(identity, *transport);
    }
    return routes;
}

// Writes the routes out as text, leaving out identities that are not desired, so an entry that
// outlived its target in memory does not reach storage.
std::map<std::string, std::string> targetRoutesForStorageOf(
    const std::map<std::string, RemoteControlGroupTransport>& routes, const std::set<GroupTarget>& desired) {
    std::map<std::string, std::string> stored;
    for (const auto& [identity, transport] : routes) {
        if (desired.contains(GroupTarget::stable(identity))) stored.emplace(identity, std::string(rawValue(transport)));
    }
    return stored;
}

}  // namespace

// An unknown id returns before anything is touched, so the current targets and the active group
// survive a failed recall.
Expected<void, RemoteControlGroupError> RemoteControlGroupCoordinator::activateGroup(const Uuid& id) {
    const auto index = indexOfGroup(id);
    if (!index) return Unexpected(RemoteControlGroupError::groupNotFound());
    activeGroupID_ = id;
    targetMembers(groups_[*index].members);
    dropUndesiredRouteEntries(stableTargetTransport_);
    // With no restrictions left, isTargeted accepts a member on any of its links and
    // resolveTargetConnectionIDs is free to pick the best connected one.
    restrictedStableRoutes_.clear();
    return {};
}

// Replaces the whole selection, so no group is active afterwards. Without allConnections the link
// counts stay at zero and no device gets restricted to a route.
void RemoteControlGroupCoordinator::setTargets(const GroupConnections& chosen,
                                               const std::optional<GroupConnections>& allConnections) {
    activeGroupID_.reset();
    // Eligibility is rebuilt from this choice: only links picked while they had no identity may
    // later be turned into device targets by promoteIdentity.
    identityPromotionEligibleConnectionIDs_.clear();
    for (const auto& connection : chosen) {
        if (!connection.stableDeviceID) identityPromotionEligibleConnectionIDs_.insert(connection.connectionID);
    }
    // Counts the connected links of each device. Two or more mean that picking one of them was a
    // choice between routes.
    std::map<std::string, int> connectedLinks;
    if (allConnections) {
        for (const auto& connection : *allConnections) {
            if (connection.isConnected && connection.stableDeviceID) ++connectedLinks[*connection.stableDeviceID];
        }
    }
    desiredTargets_.clear();
    stableTargetTransport_.clear();
    restrictedStableRoutes_.clear();
    for (const auto& connection : chosen) {
        if (!connection.stableDeviceID) {
            desiredTargets_.insert(Target::connection(connection.connectionID));
            continue;
        }
        const std::string& identity = *connection.stableDeviceID;
        desiredTargets_.insert(Target::stable(identity));
        // If two links of one device are chosen, they collapse into a single device target and the
        // later one decides the recorded route.
        stableTargetTransport_.insert_or_assign(identity, connection.transport);
        // Pins the device to the chosen route only when there was an alternative. With a nearby
        // and a relay link both connected the count is 2, so choosing relay keeps commands on
        // relay although nearby ranks first. With a count of 1 no pin is set and the device may be
        // reached over another route later.
        if (connectedLinks[identity] > 1) restrictedStableRoutes_.insert_or_assign(identity, connection.transport);
    }
}

// Switches one link or its device on or off and leaves other devices alone. The device's target,
// route and restriction are removed first in both cases, so switching on rebuilds them from this
// connection instead of keeping an older restriction.
void RemoteControlGroupCoordinator::setTargeted(const RemoteControlGroupConnection& connection, bool targeted,
                                                const GroupConnections& allConnections) {
    activeGroupID_.reset();
    const std::optional<std::string>& identity = connection.stableDeviceID;
    if (identity) {
        desiredTargets_.erase(Target::stable(*identity));
        stableTargetTransport_.erase(*identity);
        restrictedStableRoutes_.erase(*identity);
    }
    if (!targeted) {
        desiredTargets_.erase(Target::connection(connection.connectionID));
        // Eligibility goes with the target, so a link that was switched off is not promoted when
        // its identity arrives.
        identityPromotionEligibleConnectionIDs_.erase(connection.connectionID);
        return;
    }
    // Siblings are the links of the same device (or the same link listed again):
    // none of them stays a target of its own once the device is targeted.
    int connectedSiblingsWithIdentity = 0;
    desiredTargets_.erase(Target::connection(connection.connectionID));
    for (const auto& other : allConnections) {
        // The check on identity matters because two empty optionals compare equal: without it,
        // every link lacking an identity would count as a sibling of this one and lose its target.
        const bool sibling = other.connectionID == connection.connectionID || (identity && other.stableDeviceID == identity);
        if (!sibling) continue;
        desiredTargets_.erase(Target::connection(other.connectionID));
        if (other.isConnected && other.stableDeviceID) ++connectedSiblingsWithIdentity;
    }
    if (identity) {
        desiredTargets_.insert(Target::stable(*identity));
        stableTargetTransport_.insert_or_assign(*identity, connection.transport);
        // The count includes the connection itself when it is listed as connected, so 2 means at
        // least one further entry. A device listed with one connected link counts 1 and stays free
        // to use any route.
        if (connectedSiblingsWithIdentity >= 2) restrictedStableRoutes_.insert_or_assign(*identity, connection.transport);
    } else {
        desiredTargets_.insert(Target::connection(connection.connectionID));
        identityPromotionEligibleConnectionIDs_.insert(connection.connectionID);
    }
}

// Adds every connected link or device that is not yet covered and removes nothing. The active
// group is cleared even when nothing new is added.
void RemoteControlGroupCoordinator::checkAllConnected(const GroupConnections& allConnections) {
    activeGroupID_.reset();
    for (const auto& connection : allConnections) {
        // Testing isTargeted against the growing set also handles devices with several links: once
        // the first link has added the device, its other links are normally seen as targeted and
        // skipped.
        if (!connection.isConnected || isTargeted(connection)) continue;
        if (!connection.stableDeviceID) {
            desiredTargets_.insert(Target::connection(connection.connectionID));
            identityPromotionEligibleConnectionIDs_.insert(connection.connectionID);
            continue;
        }
        const std::string& identity = *connection.stableDeviceID;
        // A device already desired is pinned to another route, or one of its
        // links is targeted on its own; either way it keeps the link it has.
        if (desiredTargets_.contains(Target::stable(identity))) continue;
        const bool linkTargeted = std::any_of(allConnections.begin(), allConnections.end(), [&](const auto& other) {
            return other.stableDeviceID == identity && desiredTargets_.contains(Target::connection(other.connectionID));
        });
        if (linkTargeted) continue;
        desiredTargets_.insert(Target::stable(identity));
        // The first listed connected link supplies the recorded route. No restriction is added,
        // since no particular route was picked here.
        stableTargetTransport_.insert_or_assign(identity, connection.transport);
    }
}

// Replaces the targets with saved device identities, the counterpart of desiredStableDeviceIDs,
// targetRoutesForStorage and routeRestrictionsForStorage. The targets must be filled before the
// two route maps, because both are filtered against them; in the reverse order entries would be
// checked against an empty set and lost.
void RemoteControlGroupCoordinator::restoreTargets(const std::vector<std::string>& stableDeviceIDs,
                                                   const std::map<std::string, std::string>& routes,
                                                   const std::map<std::string, std::string>& routeRestrictions) {
    activeGroupID_.reset();
    desiredTargets_.clear();
    for (const auto& identity : stableDeviceIDs) {
        if (!identity.empty()) desiredTargets_.insert(Target::stable(identity));
    }
    stableTargetTransport_ = targetRoutesFromStorage(routes, desiredTargets_);
    restrictedStableRoutes_ = targetRoutesFromStorage(routeRestrictions, desiredTargets_);
}

// Handles a link whose device identity has become known, by replacing the link target with a
// device target. This happens only if the link was chosen while it had no identity and is still a
// target.
void RemoteControlGroupCoordinator::promoteIdentity(const std::string& stableDeviceID, const std::string& connectionID,
                                                    RemoteControlGroupTransport transport) {
    if (stableDeviceID.empty()) return;
    if (desiredTargets_.contains(Target::stable(stableDeviceID))) {
        // emplace fills in a route only where none is recorded, so a device already targeted keeps
        // the route it has.
        stableTargetTransport_.emplace(stableDeviceID, transport);
    }
    // Erasing doubles as the test and uses up the eligibility, so a second call for the same link
    // stops here. The next line stops when the link is no longer a target.
    if (identityPromotionEligibleConnectionIDs_.erase(connectionID) == 0) return;
    if (desiredTargets_.erase(Target::connection(connectionID)) == 0) return;
    desiredTargets_.insert(Target::stable(stableDeviceID));
    // Here the promoted link was itself chosen, so its transport replaces a recorded route, unlike
    // the emplace above.
    stableTargetTransport_.insert_or_assign(stableDeviceID, transport);
}

// Removes the targets that depend on one transport. Link targets go when their link is listed on
// it; device targets go by their recorded route, or by the listed links when no route is recorded.
void RemoteControlGroupCoordinator::removeTransportTargets(RemoteControlGroupTransport transport,
                                                           const GroupConnections& allConnections) {
    std::set<std::string> linkIDs;
    std::set<std::string> identitiesOnOtherRoutes;
    for (const auto& connection : allConnections) {
        if (connection.transport == transport) {
            linkIDs.insert(connection.connectionID);
        } else if (connection.stableDeviceID) {
            // Connection state is not checked, so a listed but disconnected link on another
            // transport still counts as another route.
            identitiesOnOtherRoutes.insert(*connection.stableDeviceID);
        }
    }
    // Identities are collected first and erased later, because the map being read here is one of
    // those that change.
    std::set<std::string> dropped;
    for (const auto& [identity, route] : stableTargetTransport_) {
        if (route == transport) dropped.insert(identity);
    }
    for (const auto& connection : allConnections) {
        if (connection.transport != transport || !connection.stableDeviceID) continue;
        const std::string& identity = *connection.stableDeviceID;
        // Covers devices with no recorded route, which are dropped only if every listed link uses
        // this transport. A device with a nearby and a relay link and no recorded route therefore
        // stays when relay is removed.
        if (!stableTargetTransport_.contains(identity) && !identitiesOnOtherRoutes.contains(identity)) {
            dropped.insert(identity);
        }
    }

    // The copy shows afterwards whether a target really went away; if none did, the active group
    // stays active.
    const std::set<Target> before = desiredTargets_;
    std::erase_if(desiredTargets_, [&](const Target& target) {
        // Link IDs and device identities are both plain strings, so the kind decides which set to
        // search. Otherwise a link ID equal to some identity could remove the wrong target.
        return target.kind == Target::Kind::connection ? linkIDs.contains(target.value) : dropped.contains(target.value);
    });
    for (const auto& identity : dropped) {
        stableTargetTransport_.erase(identity);
        restrictedStableRoutes_.erase(identity);
    }
    for (const auto& id : linkIDs) identityPromotionEligibleConnectionIDs_.erase(id);
    if (desiredTargets_ != before) activeGroupID_.reset();
}

// A link counts as targeted by its own ID, whatever the restrictions say, or through its device if
// no restriction names another transport. For a device restricted to relay, the nearby link gives
// false. Connection state plays no part.
bool RemoteControlGroupCoordinator::isTargeted(const RemoteControlGroupConnection& connection) const {
    if (desiredTargets_.contains(Target::connection(connection.connectionID))) return true;
    if (!connection.stableDeviceID) return false;
    if (!desiredTargets_.contains(Target::stable(*connection.stableDeviceID))) return false;
    const auto restriction = restrictedStableRoutes_.find(*connection.stableDeviceID);
    return restriction == restrictedStableRoutes_.end() || restriction->second == connection.transport;
}

// Picks at most one connected link for each target. The set merges targets that lead to the same
// link, so no link is returned twice, and it returns the IDs in ascending order.
std::vector<std::string> RemoteControlGroupCoordinator::resolveTargetConnectionIDs(
    const GroupConnections& allConnections) const {
    std::set<std::string> chosen;
    for (const auto& target : desiredTargets_) {
        // Only a restriction limits the choice; the recorded route in stableTargetTransport_ is
        // not consulted. If no connected link uses the restricted transport, the device yields
        // nothing and does not fall back to another route.
        std::optional<RemoteControlGroupTransport> restriction;
        if (target.kind == Target::Kind::stable) {
            const auto found = restrictedStableRoutes_.find(target.value);
            if (found != restrictedStableRoutes_.end()) restriction = found->second;
        }
        const RemoteControlGroupConnection* best = nullptr;
        for (const auto& connection : allConnections) {
            if (!connection.isConnected) continue;
            const bool candidate = target.kind == Target::Kind::connection
                                       ? connection.connectionID == target.value
                                       : connection.stableDeviceID == target.value &&
                                             (!restriction || connection.transport == *restriction);
            if (!candidate) continue;
            // Nearby before relay, then the smaller connection ID; among equals
            // the first listed stays.
            const auto rank = [](const RemoteControlGroupConnection& c) {
                return c.transport == RemoteControlGroupTransport::localNetwork ? 0 : 1;
            };
            // With link "b" nearby and link "a" on relay, "b" wins because the rank is compared
            // before the ID. Both comparisons are strict, which is what keeps the first of equal
            // entries.
            if (best == nullptr || rank(connection) < rank(*best) ||
                (rank(connection) == rank(*best) && connection.connectionID < best->connectionID)) {
                best = &connection;
            }
        }
        if (best != nullptr) chosen.insert(best->connectionID);
    }
    return std::vector<std::string>(chosen.begin(), chosen.end());
}

// Lists the targeted devices that no listed link carries. A disconnected link still counts as
// carrying its device, and link targets are not reported.
std::vector<RemoteSavedControlGroupMember> RemoteControlGroupCoordinator::missingTargetMembers(
    const GroupConnections& allConnections) const {
    std::vector<RemoteSavedControlGroupMember> missing;
    if (std::none_of(desiredTargets_.begin(), desiredTargets_.end(),
                     [](const auto& target) { return target.kind == Target::Kind::stable; })) {
        return missing;
    }
    // The views point into the strings of allConnections and copy nothing, so they must not
    // outlive this call.
    std::unordered_set<std::string_view> carried;
    carried.reserve(allConnections.size());
    for (const auto& connection : allConnections) {
        if (connection.stableDeviceID) carried.insert(*connection.stableDeviceID);
    }
    for (const auto& target : desiredTargets_) {
        if (target.kind != Target::Kind::stable || carried.contains(target.value)) continue;
        // The identity stands in as the name when no saved group knows the device. Otherwise the
        // first matching group supplies it, and the flag ends the outer loop so that a later group
        // cannot overwrite it.
        std::string name = target.value;
        bool named = false;
        for (const auto& group : groups_) {
            for (const auto& member : group.members) {
                if (member.stableDeviceID == target.value) {
                    name = member.lastKnownDisplayName;
                    named = true;
                    break;
                }
            }
            if (named) break;
        }
        missing.push_back({target.value, std::move(name)});
    }
    // The target set is ordered by kind, then text: the stable ones come out ascending.
    return missing;
}

// Counts members, not links: a member connected over two routes adds one. An unknown group gives
// 0, the same as a group with nobody online.
std::size_t RemoteControlGroupCoordinator::onlineMemberCount(const Uuid& id,
                                                             const GroupConnections& allConnections) const {
    const auto index = indexOfGroup(id);
    if (!index) return 0;
    std::size_t online = 0;
    for (const auto& member : groups_[*index].members) {
        const bool isOnline = std::any_of(allConnections.begin(), allConnections.end(), [&](const auto& connection) {
            return connection.isConnected && connection.stableDeviceID == member.stableDeviceID;
        });
        if (isOnline) ++online;
    }
    return online;
}

// Link targets are left out, so only device identities are handed on. They come out ascending, in
// the order of the target set.
std::vector<std::string> RemoteControlGroupCoordinator::desiredStableDeviceIDs() const {
    std::vector<std::string> identities;
    for (const auto& target : desiredTargets_) {
        if (target.kind == Target::Kind::stable) identities.push_back(target.value);
    }
    return identities;
}

std::map<std::string, std::string> RemoteControlGroupCoordinator::targetRoutesForStorage() const {
    return targetRoutesForStorageOf(stableTargetTransport_, desiredTargets_);
}

std::map<std::string, std::string> RemoteControlGroupCoordinator::routeRestrictionsForStorage() const {
    return targetRoutesForStorageOf(restrictedStableRoutes_, desiredTargets_);
}

// Works on its own copy of the list and returns it. Including a device removes all its other links
// first, so one link per identity remains, and the new entry goes to the end.
GroupConnections RemoteControlGroupCoordinator::connectionsSettingIncluded(GroupConnections connections,
                                                                           const RemoteControlGroupConnection& connection,
                                                                           bool included) {
    // The identity must be present for this branch, since comparing two empty optionals would
    // remove every entry without an identity. Excluding matches the connection ID alone, so other
    // links of the device stay.
    if (included && connection.stableDeviceID) {
        std::erase_if(connections, [&](const auto& entry) { return entry.stableDeviceID == connection.stableDeviceID; });
    } else {
        std::erase_if(connections, [&](const auto& entry) { return entry.connectionID == connection.connectionID; });
    }
    if (included) connections.push_back(connection);
    return connections;
}

}  // namespace vesk
