#pragma once

// The application object over the real model and engine, with fake discovery,
// a manual scheduler and clock, in-memory defaults, and the clipboard and link
// handler recorded.

#include "ControllerApp/VeskControllerAppMain.hpp"
#include "ControllerApp/VeskControllerComposition.hpp"
#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Groups/UserDefaultsRemoteControlGroupStore.hpp"
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/TestEngine.hpp"

#include <QUrl>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::testing {

struct ControllerAppRig {
    // The wall time the rig's model and panes read: fixed, so dates in the window never move.
    static constexpr std::chrono::system_clock::time_point rigWallTime{std::chrono::seconds(1'800'000'000)};

    std::shared_ptr<ManualControllerClock> clock = std::make_shared<ManualControllerClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<FakeLANDiscovery> discovery = std::make_shared<FakeLANDiscovery>();
    std::shared_ptr<FakeLANDialer> dialer = std::make_shared<FakeLANDialer>();
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<FakeRemoteLiveMonitors> monitors = std::make_shared<FakeRemoteLiveMonitors>();
    std::shared_ptr<ManualApplicationTermination> termination = std::make_shared<ManualApplicationTermination>();
    std::vector<std::string> copied;
    std::vector<QUrl> opened;
    // What the factory was asked for, once per model made.
    std::vector<bool> heldBackRequests;
    bool relayAvailable = true;
    VeskControllerBuildInfo::BundleValues bundle{"VeskController", "2.4", "17"};

    VeskControllerAppMain::Environment environment() {
        VeskControllerAppMain::Environment environment;
        environment.defaults = defaults;
        environment.makeModel = [this](const ControllerComposition& controller, bool heldBack) {
            heldBackRequests.push_back(heldBack);
            std::shared_ptr<ControllerCore> engine = makeTestEngine(clock, [&](ControllerCore::Parts& parts) {
                parts.discovery = discovery;
                parts.dialer = dialer;
                parts.scheduler = scheduler;
                parts.composition = controller;
                parts.discoveryDeferred = heldBack;
            });
            engine->start();
            return std::make_unique<RemoteControllerSurfaceModel>(RemoteControllerSurfaceModel::Parts{
                .core = engine,
                .groupStore = std::make_shared<UserDefaultsRemoteControlGroupStore>(defaults),
                .recipientDefaults = defaults,
                .now = [] { return rigWallTime; },
                .scheduler = scheduler,
                .liveMonitors = monitors,
                .termination = termination,
            });
        };
        environment.scheduler = scheduler;
        environment.clock = clock;
        environment.wallClock = [] { return rigWallTime; };
        environment.openURL = [this](const QUrl& url) { opened.push_back(url); };
        environment.copyText = [this](const std::string& text) { copied.push_back(text); };
        environment.bundle = bundle;
        environment.relayAvailable = relayAvailable;
        return environment;
    }

    // Runs the model's coalesced change signal, told at most once a frame, and
    // whatever else falls due within that frame.
    void settle() { scheduler->advance(RemoteControllerSurfaceModel::changeFrameInterval); }

    static const VeskControllerComposition& plainComposition() {
        static const VeskControllerComposition composition(
            ControllerComposition::standard(), RemoteSurfacePanes::Extensions::empty(), {}, nullptr, nullptr);
        return composition;
    }
};

}  // namespace vesk::testing
