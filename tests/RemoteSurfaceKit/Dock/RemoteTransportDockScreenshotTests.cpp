// Screenshots of the dock over the real model, for a person to look at.

#include "RemoteSurfaceKit/Dock/DockTestRig.hpp"
#include "RemoteSurfaceKit/Dock/RemoteTransportDock.hpp"
#include "support/Screenshots.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>

namespace vesk {
namespace {

using testing::DockRig;
using testing::lanPhone;

// Builds the dock over the devices a test has set up, gives it a width of 1360 and the height it
// asks for, lets it settle and saves the picture under the given name. The one check is that
// saving returned something non-empty; how the picture looks is not tested. Devices, focus and
// presses come before shoot, since it makes the dock, so a picture shows a dock built over a
// finished state.
void shoot(DockRig& d, const char* name) {
    d.makeDock();
    d.dock->resize(1360, d.dock->sizeHint().height());
    d.settle();
    EXPECT_FALSE(testing::saveScreenshot(*d.dock, name).empty());
}

TEST(RemoteTransportDockScreenshots, NothingChecked) {
    DockRig d;
    d.live(lanPhone("hero"), nullptr, false, "Hero iPhone");
    d.model->setSelectedID("lan:hero");
    shoot(d, "nothing-checked");
}

TEST(RemoteTransportDockScreenshots, OneOfThreeCheckedOffline) {
    DockRig d;
    d.live(lanPhone("hero"), nullptr, true, "Hero iPhone");
    d.live(lanPhone("b"), nullptr, true, "Background phone");
    d.offline(lanPhone("c"), "Extra phone");
    d.model->setSelectedID("lan:hero");
    shoot(d, "one-of-three-offline");
}

TEST(RemoteTransportDockScreenshots, HeldDecline) {
    DockRig d;
    d.live(
        lanPhone("hero"), [](WireState& s) { s.heldDecline = testing::declined("Needs a Wi-Fi connection"); }, true,
        "Hero iPhone");
    d.live(lanPhone("b"), nullptr, true, "Background phone");
    d.model->setSelectedID("lan:hero");
    shoot(d, "held-decline");
}

TEST(RemoteTransportDockScreenshots, SettledPress) {
    DockRig d;
    d.live(lanPhone("hero"), nullptr, true, "Hero iPhone");
    // One black screen beside one that is showing puts a mixed black-out in the picture too.
    d.live(
        lanPhone("b"), [](WireState& s) { s.isBlackScreen = true; }, true, "Background phone");
    d.model->setSelectedID("lan:hero");
    d.model->perform(OperatorIntent::go());
    // Answered before the dock exists, so the picture does not catch the press pending.
    d.answerAll(testing::applied);
    shoot(d, "settled-press");
}

TEST(RemoteTransportDockScreenshots, MapsStrip) {
    DockRig d;
    d.live(
        lanPhone("hero"),
        [](WireState& s) {
            s.surface = "maps";
            s.maps = WireMapsTelemetry::make(false, 0.42, 1.5);
        },
        true, "Hero iPhone");
    d.live(lanPhone("b"), nullptr, false, "Background phone");
    d.model->setSelectedID("lan:hero");
    shoot(d, "maps-strip");
}

}  // namespace
}  // namespace vesk
