#pragma once

#include "ControllerCore/Relay/RelayRoomLifetime.hpp"
#include "RemoteSurfaceModel/Model/RemoteDeviceLiveness.hpp"
#include "RemoteSurfaceModel/Model/RemotePeer.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The internet relay room as the connection popover, the approval banner and
// the menus see it: the room's life, the phones waiting to join it and the
// joined phones the operator can let go. Main thread only; a change is told
// by the surface's `changed()`.
class RemoteRelayRoomControlling {
public:
    using Date = std::chrono::system_clock::time_point;

    virtual ~RemoteRelayRoomControlling() = default;

    // The open room's code, also while it is being ended; none without a room.
    virtual std::optional<std::string> relayRoomCode() const = 0;
    // The relay room is being claimed or its socket is connecting.
    virtual bool isRelayRoomStarting() const = 0;
    virtual bool isRelayRoomEnding() const = 0;
    // The room can take a join decision now.
    virtual bool isRelayRoomOpen() const = 0;
    // The relay room's status line, and whether the room block shows it.
    virtual std::optional<std::string> relayStatusText() const = 0;
    virtual bool showsRelayStatusLine() const = 0;
    // The phones that joined the room, connected or not.
    virtual std::vector<RemotePeer> relayRoomPeers() const = 0;
    // When the room ends, worded for `now`; none without a room.
    virtual std::optional<RelayRoomExpiryLine> relayExpiryLine(Date now, const RelayExpiryCalendar& calendar) const = 0;
    virtual void createRelayRoom() = 0;
    virtual void endRelayRoom() = 0;

    // Phones asking to join, oldest first.
    virtual std::vector<RemoteRelayJoinRequestRow> relayJoinRequestRows() const = 0;
    // Whether the approval went out.
    virtual bool approveJoinRequest(const std::string& requestID) = 0;
    virtual void denyJoinRequest(const std::string& requestID) = 0;

    // A joined phone that is not connected may be let go while the room allows it.
    virtual bool canReleaseFromRelayRoom(const std::string& id) const = 0;
    // Does nothing unless `canReleaseFromRelayRoom`, asked again at the call.
    virtual void releaseFromRelayRoom(const std::string& id) = 0;
};

}  // namespace vesk
