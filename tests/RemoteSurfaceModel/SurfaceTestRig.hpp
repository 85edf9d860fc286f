/*
 * Wires a RemoteControllerSurfaceModel to a test engine whose time, discovery, dialing and
 * scheduling the test drives by hand. The rig builds its clock, scheduler and fakes first, hands
 * them to the engine in its constructor, and gives the same engine and scheduler to the models it
 * makes. Input then comes in from the engine's side, through linked channels and delivered frames,
 * or straight into the model through syncPeers. The fakes keep their state in public fields, so a
 * test can set it and read it back, and they notify subscribers by raising a published counter.
 */
#pragma once

// A surface model over the real engine with the engine's fakes, manual clocks
// and scheduler, in-memory defaults and fake seams, for the model's tests.

#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Groups/UserDefaultsRemoteControlGroupStore.hpp"
#include "Foundation/Scheduler.hpp"
#include "Foundation/UserDefaults.hpp"
#include "RemoteSurfaceModel/Model/RemoteApplicationTermination.hpp"
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/Model/RemoteLiveMonitors.hpp"
#include "RemoteSurfaceModel/Model/RemoteOperatorHost.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/TestEngine.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::testing {

// Stands in for real previews with two sets: phones whose preview runs, and phones that wait for
// one. Writing to the sets directly notifies nobody, so call tell() afterwards if subscribers
// should hear of it.
class FakeRemoteLiveMonitors final : public RemoteLiveMonitors {
public:
    std::set<PhoneID> activePhones() const override { return active; }
    // The union of both sets: with active {a} and waiting {a, b} it is {a, b}, a phone in both
    // counting once.
    std::set<PhoneID> monitoredPhones() const override {
        std::set<PhoneID> all = active;
        all.insert(waiting.begin(), waiting.end());
        return all;
    }
    void startPreview(const PhoneID& phone) override {
        active.insert(phone);
        tell();
    }
    // Erases from the active set only. A phone that also waits stays waiting and becomes active at
    // the next resumeAfterMonitorShown().
    void stopPreview(const PhoneID& phone) override {
        active.erase(phone);
        tell();
    }
    void stopAll() override {
        active.clear();
        waiting.clear();
        tell();
    }
    // Sends no change, unlike the other calls that alter the sets. Each request is also recorded,
    // even an empty or repeated one, so a test can check what was asked and in what order.
    void queueResume(const std::set<PhoneID>& phones) override {
        waiting.insert(phones.begin(), phones.end());
        resumed.push_back(phones);
    }
    // Phones that were already waiting are kept and the active ones join them. The insert must
    // come before the clear, or the active phones would be lost.
    void suspendForHiddenMonitor() override {
        waiting.insert(active.begin(), active.end());
        active.clear();
        tell();
    }
    void resumeAfterMonitorShown() override {
        active.insert(waiting.begin(), waiting.end());
        waiting.clear();
        tell();
    }
    // Makes a new session on each call, so two calls for the same phone share nothing.
    std::shared_ptr<RemoteLiveMonitorSession> session(const PhoneID&) override {
        return std::make_shared<RemoteLiveMonitorSession>();
    }
    std::shared_ptr<RemoteLiveMonitorSession> detachedSession() override {
        return std::make_shared<RemoteLiveMonitorSession>();
    }
    Subscription subscribeToChanges(std::function<void()> handler) override {
        // Subscribers want only the signal, so the wrapper drops the counter's value.
        return changes.subscribe([handler = std::move(handler)](const std::uint64_t&) { handler(); });
    }
    // The count goes up each time, so the new value differs from the last and cannot pass for a
    // repeat.
    void tell() { changes.set(changes.value() + 1); }

    std::set<PhoneID> active;
    std::set<PhoneID> waiting;
    // One entry for each queueResume() call, in call order. stopAll() leaves it alone.
    std::vector<std::set<PhoneID>> resumed;
    Published<std::uint64_t> changes{0};
};

// Plays the end of the application without ending the test process: terminate() raises a counter
// and so runs the subscribed handlers.
class ManualApplicationTermination final : public RemoteApplicationTermination {
public:
    Subscription subscribeToWillTerminate(std::function<void()> handler) override {
        return terminations.subscribe([handler = std::move(handler)](const std::uint64_t&) { handler(); });
    }
    void terminate() { terminations.set(terminations.value() + 1); }
    Published<std::uint64_t> terminations{0};
};

// Reports no name and no version until a test sets the fields. The rig does not hold one, so a
// test that needs a host makes its own.
class FakeOperatorHost final : public RemoteOperatorHost {
public:
    std::optional<std::string> computerName() const override { return name; }
    std::optional<std::string> applicationVersion() const override { return version; }
    std::optional<std::string> name;
    std::optional<std::string> version;
};

inline PhoneID lanPhone(std::string value) {
    return PhoneID{PhoneID::Route::lan, std::move(value)};
}
inline PhoneID relayPhone(std::string value) {
    return PhoneID{PhoneID::Route::relay, std::move(value)};
}

// A snapshot as the engine publishes it, connected unless told otherwise.
inline PhoneSnapshot snapshotOf(const PhoneID& phone, std::optional<WireState> state = std::nullopt,
                                std::optional<std::string> physicalDeviceID = std::nullopt,
                                PhoneLinkStatus status = PhoneLinkStatus{PhoneLinkStatus::Connected{}}) {
    PhoneSnapshot snapshot = PhoneSnapshot::make(phone, std::move(status), std::nullopt, std::move(state), std::nullopt,
                                                 std::nullopt, std::nullopt, true, {});
    // Set after make(), so it replaces whatever make() left there, and with the default argument
    // it leaves the snapshot without a device ID.
    snapshot.physicalDeviceID = std::move(physicalDeviceID);
    return snapshot;
}

// Hands the model a list as the engine would publish it, each snapshot a row of its own.
inline void syncPeers(RemoteControllerSurfaceModel& model, std::vector<PhoneSnapshot> snapshots) {
    model.syncPeers(PhoneSnapshotList::of(std::move(snapshots)));
}

// Two states from here differ in the device name alone. The scene fields keep their defaults, so a
// test of the scene line fills them in itself.
inline WireState stateNamed(const std::string& name) {
    return WireState{.stateSeq = 1, .deviceName = name, .timelineRevision = "rev-1", .step = 1, .surface = "messages"};
}

struct SurfaceTestRig {
    std::shared_ptr<ManualControllerClock> clock = std::make_shared<ManualControllerClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<FakeLANDiscovery> discovery = std::make_shared<FakeLANDiscovery>();
    std::shared_ptr<FakeLANDialer> dialer = std::make_shared<FakeLANDialer>();
    // Members are initialised in the order they are declared, so the clock, scheduler, discovery
    // and dialer that the engine takes must stay above this line. The ones below do not exist yet
    // when the engine is built.
    std::shared_ptr<ControllerCore> engine;
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<FakeRemoteLiveMonitors> monitors = std::make_shared<FakeRemoteLiveMonitors>();
    std::shared_ptr<ManualApplicationTermination> termination = std::make_shared<ManualApplicationTermination>();
    // Wall time for the model, apart from the manual clock: advancing the clock does not move it.
    std::chrono::system_clock::time_point wallNow{std::chrono::seconds(1'800'000'000)};

    // The engine has previews only when their factory is given.
    explicit SurfaceTestRig(ControllerCore::MakePreviews makePreviews = nullptr)
        : engine(makeTestEngine(clock, [&](ControllerCore::Parts& parts) {
              parts.discovery = discovery;
              parts.dialer = dialer;
              parts.scheduler = scheduler;
              parts.makePreviews = std::move(makePreviews);
          })) {}

    // Each model gets a group store of its own over the same defaults, so a second model from one
    // rig starts from what the first one saved. The time callback holds the rig's address and
    // reads wallNow on each call, so the rig must outlive the model and stay where it is.
    std::unique_ptr<RemoteControllerSurfaceModel> makeModel() {
        return std::make_unique<RemoteControllerSurfaceModel>(RemoteControllerSurfaceModel::Parts{
            .core = engine,
            .groupStore = std::make_shared<UserDefaultsRemoteControlGroupStore>(defaults),
            .recipientDefaults = defaults,
            .now = [this] { return wallNow; },
            .scheduler = scheduler,
            .liveMonitors = monitors,
            .termination = termination,
        });
    }

    // A nearby phone linked to the engine that said hello with `features` and
    // answered the engine's three clock probes, the phone's clock `phoneAhead`
    // seconds ahead (cue-timed commands and typing need a synced clock). It has
    // sent no state yet.
    std::shared_ptr<FakeLinkChannel> linkClockSyncedPhone(const PhoneID& phone, const std::string& name,
                                                          std::vector<std::string> features,
                                                          double phoneAhead = 0.255) {
        auto channel = std::make_shared<FakeLinkChannel>();
        ControllerCoreTestAccess::addLink(*engine, phone, channel, clock->now());
        ControllerCoreTestAccess::deliver(
            *engine, phone,
            WireFrame{WireFrame::Hello{
                WireHello::make(WireRole::phone, phone.value, name, "ios", "3.2", std::move(features), std::nullopt,
                                WireProtocol::protocolVersion(), WireProtocol::minProtocolVersion())}},
            clock->now());
        // The channel keeps the frames of earlier rounds, so the scan runs to the end and takes
        // the newest probe. For a probe stamped 5.0, the pong gives the phone's time as 5.255 and
        // arrives at 5.01. The middle of that round trip is 5.005, which puts the phone 0.25
        // seconds ahead.
        for (int n = 0; n < 3; ++n) {
            std::optional<double> probe;
            for (const WireFrame& frame : channel->sent) {
                if (const auto* ping = std::get_if<WireFrame::Ping>(&frame.value); ping && ping->probe) {
                    probe = ping->probe->sentAt;
                }
            }
            // The test fails on the exception; this header is shared with the benchmarks, which have no GoogleTest.
            if (!probe) throw std::logic_error(phone.value + ": the engine sent no clock probe");
            clock->advance(0.01);
            const double phoneTime = *probe + phoneAhead;
            ControllerCoreTestAccess::deliver(
                *engine, phone, WireFrame{WireFrame::Pong{WireClockPong{*probe, phoneTime, phoneTime}}}, clock->now());
        }
        return channel;
    }

    // A nearby phone linked to the engine that said hello and sent a state.
    std::shared_ptr<FakeLinkChannel> linkPhone(const PhoneID& phone, const std::string& name) {
        auto channel = std::make_shared<FakeLinkChannel>();
        ControllerCoreTestAccess::addLivePhone(*engine, phone, channel, name, clock->now());
        return channel;
    }
};

}  // namespace vesk::testing
