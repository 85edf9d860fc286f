#pragma once

#include "RemoteSurfaceModel/Model/RemoteDeviceLiveness.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace vesk {

// What the roster rows, the monitor tiles and the relay room's list say and
// do about devices that went quiet: how fresh each device's reports are, and
// removing a nearby device that went offline. Main thread only.
class RemoteDeviceLivenessControlling {
public:
    using Date = std::chrono::system_clock::time_point;

    virtual ~RemoteDeviceLivenessControlling() = default;

    // The device's liveness at `now`; none for an id that is no device's.
    virtual std::optional<RemoteDeviceLiveness> liveness(const std::string& id, Date now) const = 0;
    virtual bool canRemoveOfflineDevice(const std::string& id) const = 0;
    // Does nothing unless `canRemoveOfflineDevice`.
    virtual void removeOfflineDevice(const std::string& id) = 0;
};

}  // namespace vesk
