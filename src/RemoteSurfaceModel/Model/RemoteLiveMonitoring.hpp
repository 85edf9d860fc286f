#pragma once

#include "RemoteSurfaceModel/Model/RemoteLiveMonitors.hpp"

#include <memory>
#include <set>
#include <string>

namespace vesk {

// The live monitor pane's devices: which stream, each one's session, and the
// pane's starts and stops. Device ids as the roster has them. Main thread only.
class RemoteLiveMonitoring {
public:
    virtual ~RemoteLiveMonitoring() = default;

    // The devices whose live monitor is on: starting, awaiting a frame, streaming or stalled.
    virtual std::set<std::string> liveMonitorIDs() const = 0;
    // Those and the devices waiting to resume after a reconnect: what the monitor keeps.
    virtual std::set<std::string> monitoredLiveMonitorIDs() const = 0;
    // The device's stream session; an idle one for an id that is no phone's.
    virtual std::shared_ptr<RemoteLiveMonitorSession> liveMonitorSession(const std::string& id) = 0;
    virtual void startLiveMonitor(const std::string& id) = 0;
    virtual void stopLiveMonitor(const std::string& id) = 0;
    virtual void stopAllLiveMonitors() = 0;
    virtual void suspendLiveMonitorsForHiddenPanel() = 0;
    virtual void resumeLiveMonitorsForShownPanel() = 0;
};

}  // namespace vesk
