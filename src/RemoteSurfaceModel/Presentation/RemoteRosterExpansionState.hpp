#pragma once

#include "ControllerCore/Groups/RemoteControlGroupTransport.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk {

// One device session of the roster: its connection (a new id on every
// reconnect), the device's durable id when known, and the route.
struct RemoteRosterSessionIdentity {
    std::string connectionID;
    std::optional<std::string> stableDeviceID;  // never blank
    RemoteControlGroupTransport transport = RemoteControlGroupTransport::localNetwork;

    // The stable id trimmed of white space; a blank one is none.
    static RemoteRosterSessionIdentity make(std::string connectionID, const std::optional<std::string>& stableDeviceID,
                                            RemoteControlGroupTransport transport);

    friend bool operator==(const RemoteRosterSessionIdentity&, const RemoteRosterSessionIdentity&) = default;
};

// Which devices' rundowns are open in the roster. An expansion is keyed by the
// device and its route while that pair names one session, so it survives a
// reconnect under a new connection id, and nearby and relay sessions of one
// device open separately; where the pair is ambiguous the connection is the key.
struct RemoteRosterExpansionState {
    struct Key {
        enum class Kind { stable, connection };
        Kind kind = Kind::connection;
        // The stable device id or the connection id.
        std::string id;
        // "localNetwork" or "relay".
        std::string transport;

        static Key stable(std::string id, std::string transport) {
            return {Kind::stable, std::move(id), std::move(transport)};
        }
        static Key connection(std::string id, std::string transport) {
            return {Kind::connection, std::move(id), std::move(transport)};
        }

        friend bool operator==(const Key&, const Key&) = default;
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    // Each current session's key by its connection id, as of the last update.
    using Table = std::map<std::string, Key>;

    std::set<Key> expanded;
    Table identitiesByConnectionID;

    // The key of a session among the current sessions.
    static Key key(const RemoteRosterSessionIdentity& session,
                   const std::vector<RemoteRosterSessionIdentity>& sessions);

    // Brings the state up to the current sessions: an expansion whose session
    // got a new key moves with it, a device's key outlives its absence, and a
    // gone connection's key is dropped.
    void reconcile(const std::vector<RemoteRosterSessionIdentity>& sessions);
    void toggle(const RemoteRosterSessionIdentity& session, const std::vector<RemoteRosterSessionIdentity>& sessions);
    // Opens every current session of these devices (the ones open last time).
    void expandDevices(const std::set<std::string>& stableDeviceIDs,
                       const std::vector<RemoteRosterSessionIdentity>& sessions);
    // Against the sessions of the last update; does not update.
    bool isExpanded(const RemoteRosterSessionIdentity& session) const;

    // The sessions a table describes, in the table's order.
    static std::vector<RemoteRosterSessionIdentity> listFromTable(const Table& table);

    friend bool operator==(const RemoteRosterExpansionState&, const RemoteRosterExpansionState&) = default;
};

}  // namespace vesk
