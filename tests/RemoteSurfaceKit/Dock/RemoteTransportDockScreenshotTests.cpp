// Screenshots of the dock over the real model, for a person to look at.

#include "RemoteSurfaceKit/Dock/RemoteTransportDock.hpp"

#include "RemoteSurfaceKit/Dock/RemoteDockButton.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/Screenshots.hpp"

#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vesk {
namespace {

using Access = ControllerCoreTestAccess;
using testing::lanPhone;

struct ShotRig {
    testing::SurfaceTestRig rig;
    std::unique_ptr<RemoteControllerSurfaceModel> model;
    std::map<PhoneID, std::shared_ptr<testing::FakeLinkChannel>> channels;
    std::unique_ptr<RemoteTransportDock> dock;
    std::int64_t seq = 1;

    ShotRig() : model(rig.makeModel()) {}
    void deliver(const PhoneID& phone, WireFrame frame) {
        Access::deliver(*rig.engine, phone, frame, rig.clock->now());
    }
    void live(const PhoneID& phone, const std::string& name, const std::function<void(WireState&)>& change = nullptr,
              bool check = true) {
        auto channel = std::make_shared<testing::FakeLinkChannel>();
        channels[phone] = channel;
        Access::addLink(*rig.engine, phone, channel, rig.clock->now());
        deliver(phone, WireFrame{WireFrame::Hello{testing::phoneHelloFor(phone.value, name)}});
        WireState state{.stateSeq = ++seq,
                        .deviceName = name,
                        .timelineRevision = "rev-1",
                        .step = 1,
                        .beatIndex = 0,
                        .currentBeatId = "beat-1",
                        .nextBeatId = "beat-2",
                        .surface = "messages"};
        if (change) change(state);
        deliver(phone, WireFrame{WireFrame::State{state}});
        model->setControlled(phone.description(), check);
    }
    void offline(const PhoneID& phone, const std::string& name) {
        live(phone, name);
        Access::dropLink(*rig.engine, phone, PeerSessionClose::local("gone"), true, false);
        rig.engine->publish();
    }
    void shoot(const char* name) {
        dock = std::make_unique<RemoteTransportDock>(*model,
                                                     RemoteTransportDock::Parts{rig.scheduler, rig.clock, nullptr});
        dock->resize(1360, dock->sizeHint().height());
        QCoreApplication::processEvents();
        dock->refresh();
        const std::filesystem::path written = testing::saveScreenshot(*dock, name);
        EXPECT_FALSE(written.empty());
    }
};

TEST(RemoteTransportDockScreenshots, NothingChecked) {
    ShotRig shot;
    shot.live(lanPhone("hero"), "Hero iPhone", nullptr, false);
    shot.model->setSelectedID("lan:hero");
    shot.shoot("nothing-checked");
}

TEST(RemoteTransportDockScreenshots, OneOfThreeCheckedOffline) {
    ShotRig shot;
    shot.live(lanPhone("hero"), "Hero iPhone");
    shot.live(lanPhone("b"), "Background phone");
    shot.offline(lanPhone("c"), "Extra phone");
    shot.model->setSelectedID("lan:hero");
    shot.shoot("one-of-three-offline");
}

TEST(RemoteTransportDockScreenshots, HeldDecline) {
    ShotRig shot;
    shot.live(lanPhone("hero"), "Hero iPhone", [](WireState& s) {
        s.heldDecline = WireHeldDecline::make(
            "beat-2", 1, WireDecline::make(WireDecline::Code::requirementUnmet, "Needs a Wi-Fi connection"));
    });
    shot.live(lanPhone("b"), "Background phone");
    shot.model->setSelectedID("lan:hero");
    shot.shoot("held-decline");
}

TEST(RemoteTransportDockScreenshots, SettledPress) {
    ShotRig shot;
    shot.live(lanPhone("hero"), "Hero iPhone");
    shot.live(lanPhone("b"), "Background phone", [](WireState& s) { s.isBlackScreen = true; });
    shot.model->setSelectedID("lan:hero");
    shot.model->perform(OperatorIntent::go());
    for (const auto& [phone, channel] : shot.channels) {
        for (const WireFrame& frame : channel->sent) {
            const auto* request = std::get_if<WireFrame::CommandRequest>(&frame.value);
            if (!request || !std::holds_alternative<WireCommand::Go>(request->request.command.payload)) continue;
            shot.deliver(phone, WireFrame{WireFrame::CommandReceipt{
                                    WireReceipt{request->request.id, WireOutcome{WireOutcome::Applied{WireBeatPosition{
                                                                         .timelineRevision = "rev-1", .step = 2}}}}}});
        }
    }
    shot.shoot("settled-press");
}

TEST(RemoteTransportDockScreenshots, MapsStrip) {
    ShotRig shot;
    shot.live(lanPhone("hero"), "Hero iPhone", [](WireState& s) {
        s.surface = "maps";
        s.maps = WireMapsTelemetry::make(false, 0.42, 1.5);
    });
    shot.live(lanPhone("b"), "Background phone", nullptr, false);
    shot.model->setSelectedID("lan:hero");
    shot.shoot("maps-strip");
}

}  // namespace
}  // namespace vesk
