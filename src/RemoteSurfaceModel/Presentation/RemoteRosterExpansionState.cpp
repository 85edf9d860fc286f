#include "RemoteSurfaceModel/Presentation/RemoteRosterExpansionState.hpp"

#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>

namespace vesk {

RemoteRosterSessionIdentity RemoteRosterSessionIdentity::make(std::string connectionID,
                                                              const std::optional<std::string>& stableDeviceID,
                                                              RemoteControlGroupTransport transport) {
    std::optional<std::string> stable;
    if (stableDeviceID) {
        const std::string_view trimmed = WireText::trimmedOfUnicodeWhiteSpace(*stableDeviceID);
        if (!trimmed.empty()) stable = std::string(trimmed);
    }
    return {std::move(connectionID), std::move(stable), transport};
}

RemoteRosterExpansionState::Key RemoteRosterExpansionState::key(
    const RemoteRosterSessionIdentity& session, const std::vector<RemoteRosterSessionIdentity>& sessions) {
    std::string transport(rawValue(session.transport));
    if (session.stableDeviceID) {
        const auto sameDeviceAndRoute = std::count_if(sessions.begin(), sessions.end(), [&](const auto& other) {
            return other.stableDeviceID == session.stableDeviceID && other.transport == session.transport;
        });
        if (sameDeviceAndRoute == 1) return Key::stable(*session.stableDeviceID, std::move(transport));
    }
    return Key::connection(session.connectionID, std::move(transport));
}

void RemoteRosterExpansionState::reconcile(const std::vector<RemoteRosterSessionIdentity>& sessions) {
    Table table;
    for (const RemoteRosterSessionIdentity& session : sessions) {
        table.insert_or_assign(session.connectionID, key(session, sessions));
    }
    const auto findValue = [](const Table& in, const Key& wanted) {
        return std::find_if(in.begin(), in.end(), [&wanted](const auto& entry) { return entry.second == wanted; });
    };
    std::set<Key> kept;
    for (const Key& old : expanded) {
        if (findValue(table, old) != table.end()) {
            kept.insert(old);
            continue;
        }
        const auto previous = findValue(identitiesByConnectionID, old);
        if (previous != identitiesByConnectionID.end()) {
            if (const auto now = table.find(previous->first); now != table.end()) {
                kept.insert(now->second);
                continue;
            }
        }
        if (old.kind == Key::Kind::stable) kept.insert(old);
    }
    identitiesByConnectionID = std::move(table);
    expanded = std::move(kept);
}

void RemoteRosterExpansionState::toggle(const RemoteRosterSessionIdentity& session,
                                        const std::vector<RemoteRosterSessionIdentity>& sessions) {
    reconcile(sessions);
    const Key sessionKey = key(session, sessions);
    if (!expanded.erase(sessionKey)) expanded.insert(sessionKey);
}

void RemoteRosterExpansionState::expandDevices(const std::set<std::string>& stableDeviceIDs,
                                               const std::vector<RemoteRosterSessionIdentity>& sessions) {
    reconcile(sessions);
    for (const RemoteRosterSessionIdentity& session : sessions) {
        if (session.stableDeviceID && stableDeviceIDs.count(*session.stableDeviceID)) {
            expanded.insert(key(session, sessions));
        }
    }
}

bool RemoteRosterExpansionState::isExpanded(const RemoteRosterSessionIdentity& session) const {
    return expanded.count(key(session, listFromTable(identitiesByConnectionID))) > 0;
}

std::vector<RemoteRosterSessionIdentity> RemoteRosterExpansionState::listFromTable(const Table& table) {
    std::vector<RemoteRosterSessionIdentity> sessions;
    sessions.reserve(table.size());
    for (const auto& [connectionID, entry] : table) {
        const RemoteControlGroupTransport transport =
            entry.transport == "relay" ? RemoteControlGroupTransport::relay : RemoteControlGroupTransport::localNetwork;
        std::optional<std::string> stable;
        if (entry.kind == Key::Kind::stable) stable = entry.id;
        sessions.push_back(RemoteRosterSessionIdentity::make(connectionID, stable, transport));
    }
    return sessions;
}

}  // namespace vesk
