#pragma once

// A surface view over the fake controller, with the panes' collapse actions
// kept for the test, in-memory defaults, a manual scheduler and the spoken
// sentences written down.

#include "Foundation/Scheduler.hpp"
#include "Foundation/UserDefaults.hpp"
#include "RemoteSurfaceKit/RecordingAnnouncer.hpp"
#include "RemoteSurfaceKit/Style/RemoteAnnouncer.hpp"
#include "RemoteSurfaceKit/Window/RemoteSurfaceView.hpp"
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "support/FakeRemoteSurfaceController.hpp"

#include <QLabel>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk::testing {

inline RemotePeer windowPeer(const std::string& id, const std::string& name,
                             RemotePeer::ConnectionStatus status = {RemotePeer::ConnectionStatus::Connected{}},
                             std::optional<bool> blackedOut = std::nullopt) {
    std::optional<WireState> state;
    if (blackedOut) {
        state = WireState{.stateSeq = 1,
                          .deviceName = name,
                          .timelineRevision = "rev-1",
                          .step = 1,
                          .surface = "messages",
                          .isBlackScreen = *blackedOut};
    }
    const bool relay = id.rfind("relay:", 0) == 0;
    return RemotePeer::make(id, "stable-" + name, name, "ios", status, std::nullopt, state, std::nullopt,
                            relay ? RemotePeer::ConnectionKind::relay : RemotePeer::ConnectionKind::localNetwork, {},
                            std::nullopt);
}

struct WindowTestRig {
    FakeRemoteSurfaceController controller;
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::vector<std::string> spoken;
    std::array<RemoteSurfacePanes::Collapse, 3> collapse;

    RemoteSurfaceView::Parts parts() {
        RemoteSurfaceView::Parts parts{
            .defaults = defaults, .scheduler = scheduler, .announcer = std::make_shared<RecordingAnnouncer>(spoken)};
        parts.panes.devices = [this](RemoteSurfaceControlling&, RemoteSurfacePanes::Collapse action) {
            collapse[0] = std::move(action);
            return new QLabel("devices");
        };
        parts.panes.liveMonitor = [this](RemoteSurfaceControlling&, RemoteSurfacePanes::MonitorOverlay,
                                         std::function<std::set<std::string>()>, RemoteSurfacePanes::Collapse action) {
            collapse[1] = std::move(action);
            return new QLabel("monitor");
        };
        parts.panes.controls = [this](RemoteSurfaceControlling&, const RemoteSurfacePanes::Extensions&,
                                      RemoteSurfacePanes::Collapse action) {
            collapse[2] = std::move(action);
            return new QLabel("controls");
        };
        return parts;
    }

    std::unique_ptr<RemoteSurfaceView> makeView(std::optional<RemotePanelVisibility> visibility = std::nullopt) {
        return std::make_unique<RemoteSurfaceView>(controller, visibility, parts());
    }

    // The calls the window made of these operations, in order.
    std::vector<std::string> lifeCalls() const {
        static const std::set<std::string> life{"surfaceDidAppear",
                                                "surfaceDidDisappear",
                                                "installKeyMonitor",
                                                "removeKeyMonitor",
                                                "setKeyboardForwardingEnabled",
                                                "pauseTouchForwardingIfNoSurface",
                                                "suspendLiveMonitorsForHiddenPanel",
                                                "resumeLiveMonitorsForShownPanel"};
        std::vector<std::string> calls;
        for (const auto& call : controller.calls) {
            if (life.contains(call.front())) calls.push_back(call.front());
        }
        return calls;
    }
};

}  // namespace vesk::testing
