#pragma once

#include "ControllerCore/Engine/PhoneSnapshot.hpp"
#include "ControllerCore/Engine/RelayRoomSnapshot.hpp"
#include "ControllerCore/Link/ControllerInstant.hpp"
#include "RemoteSurfaceModel/Values/RemoteDeviceLiveness.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vesk {

// Device liveness and the relay room as the surface reads them: pure
// functions of the engine's current values, nothing cached.
struct RemoteRelayRoomReading {
    using Date = std::chrono::system_clock::time_point;

    // The room is being claimed or its socket is connecting.
    static bool isStarting(const RelayRoomSnapshot& room);
    // The line under the room: ending and trouble first, then how it starts
    // or stands, else the claim's notice.
    static std::optional<std::string> statusText(const RelayRoomSnapshot& room);
    // Whether that line is shown outside the room's own section.
    static bool showsStatusLine(const RelayRoomSnapshot& room);
    static RemoteRelayLink link(const RelayRoomSnapshot& room);
    static std::vector<RemoteRelayJoinRequestRow> joinRequestRows(const RelayRoomSnapshot& room);

    // How fresh the phone's reports are at `now` on the engine's clock; an
    // offline phone's last contact is told as a date before `date`.
    static RemoteDeviceLiveness liveness(const PhoneSnapshot& snapshot, ControllerInstant now, Date date);
};

}  // namespace vesk
