#pragma once

#include "RemoteSurfaceKit/Window/RemoteSurfacePanes.hpp"

#include "ControllerCore/Link/ControllerClock.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/UserDefaults.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vesk {

class RemoteAnnouncer;

// What the real panes share with the window around them.
struct RemoteStandardPaneParts {
    // The standard user defaults: section expansion, tile width, open beat lists.
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<Scheduler> scheduler;
    // Times Restart's hold.
    std::shared_ptr<ControllerClock> clock;
    // Wall time for liveness, last-seen dates and the relay room's expiry.
    std::function<std::chrono::system_clock::time_point()> wallClock;
    std::shared_ptr<RemoteAnnouncer> announcer;
    // Opens another window of the application by id (the help window).
    std::function<void(const std::string&)> openWindow;
};

// The surface view's builders for the application's own panes: devices, live
// monitor, controls, dock, approval banner and connection pill. The parts live
// as long as the panes that are built from them.
RemoteSurfacePanes remoteStandardSurfacePanes(RemoteStandardPaneParts parts);

}  // namespace vesk
