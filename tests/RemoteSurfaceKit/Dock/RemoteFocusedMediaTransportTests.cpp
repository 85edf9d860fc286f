// The maps route strip against the fake controller, on a manual scheduler.

#include "RemoteSurfaceKit/Dock/RemoteFocusedMediaTransport.hpp"

#include "support/FakeRemoteSurfaceController.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Calls = std::vector<std::vector<std::string>>;

const std::string hero = "lan:hero";

// Without maps telemetry the peer still reports the maps surface by default, which is the case of
// a phone that shows maps but runs no route.
RemotePeer routePeer(const std::string& id, std::optional<WireMapsTelemetry> maps, std::int64_t step = 1,
                     std::string surface = "maps") {
    WireState state{.stateSeq = 1, .deviceName = "Hero", .timelineRevision = "rev-1", .step = step, .surface = surface};
    state.maps = maps;
    return RemotePeer::make(id, std::nullopt, "Hero", "ios", {RemotePeer::ConnectionStatus::Connected{}}, std::nullopt,
                            state, std::nullopt, RemotePeer::ConnectionKind::localNetwork, {}, std::nullopt);
}

WireMapsTelemetry route(double progress, bool paused = false, std::optional<double> speed = 1.0) {
    return WireMapsTelemetry::make(paused, progress, speed);
}

// Holds a strip over one connected and checked phone. The controller is declared before the strip
// and so outlives it, which lets a test destroy the strip and still read the recorded calls.
struct StripRig {
    testing::FakeRemoteSurfaceController controller;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<RemoteFocusedMediaTransport> strip;
    // Takes effect with the next report; changing it alone tells the strip nothing.
    std::int64_t step = 1;

    explicit StripRig(std::optional<WireMapsTelemetry> maps = route(0.2)) {
        controller.peersField.set({routePeer(hero, maps)});
        controller.controlledIDsField.set({hero});
        strip = std::make_unique<RemoteFocusedMediaTransport>(controller, routePeer(hero, maps), scheduler);
    }
    QSlider* slider() const { return strip->findChild<QSlider*>("remote.dock.route-progress"); }
    QString percent() const { return RemoteFocusedMediaTransport::percentText(strip->shownProgress()); }
    // Hands the strip a fresh peer directly. The controller's own peer list keeps the progress the
    // rig was built with.
    void report(double progress, std::optional<std::string> revision = "rev-1") {
        RemotePeer peer = routePeer(hero, route(progress), step);
        WireState state = *peer.state;
        state.timelineRevision = std::move(revision);
        peer.state = state;
        strip->setPeer(peer);
    }
    // One drag through the values, as the slider reports it.
    void drag(const std::vector<int>& positions) {
        // While the slider is down, a position change counts as a drag movement and not as a plain
        // value change; lifting it ends the drag. Positions run in thousandths of the route, so
        // 250 means 0.25.
        slider()->setSliderDown(true);
        for (int position : positions) slider()->setSliderPosition(position);
        slider()->setSliderDown(false);
    }
    // Keeps the begin, update, end and cancel calls, which share this part of their names, and
    // drops others such as perform.
    Calls seekCalls() const {
        Calls calls;
        for (const auto& call : controller.calls) {
            if (call.front().find("RouteSeek") != std::string::npos) calls.push_back(call);
        }
        return calls;
    }
};

// std::to_string writes six decimals, so 0.25 is expected as "0.250000", the text form in which
// the recorded call is compared.
std::vector<std::string> update(double fraction) {
    return {"updateRouteSeek", std::to_string(fraction)};
}

TEST(RemoteFocusedMediaTransport, OneDragBeginsOnceUpdatesPerValueAndEndsOnce) {
    StripRig rig;
    rig.drag({250, 400, 700});
    EXPECT_EQ(rig.seekCalls(), (Calls{{"beginRouteSeek"}, update(0.25), update(0.4), update(0.7), {"endRouteSeek"}}));
    // After the release the drag leaves no targets or draft behind; what remains is the released
    // value, which the strip shows until the hold ends.
    EXPECT_FALSE(rig.strip->dragTargets().has_value());
    EXPECT_FALSE(rig.strip->draft().has_value());
    EXPECT_EQ(rig.strip->releasedValue(), 0.7);
}

TEST(RemoteFocusedMediaTransport, TheReleasedValueHoldsUntilTheDeviceCatchesUpOrThreeSecondsPass) {
    {
        SCOPED_TRACE("caught up");
        StripRig rig;
        rig.drag({700});
        EXPECT_EQ(rig.percent(), "70%");
        // 20 % is far from the released 70 %, so this report must not end the hold, and 2.9 s is
        // still short of the limit.
        rig.report(0.2);
        rig.scheduler->advance(2.9);
        EXPECT_EQ(rig.percent(), "70%") << "the device still reports 20 %";
        // Only 0.005 away from 0.7, which counts as caught up. The text reads 70% either way, so
        // the check on releasedValue is what shows that the hold has ended.
        rig.report(0.695);
        EXPECT_FALSE(rig.strip->releasedValue());
        EXPECT_EQ(rig.percent(), "70%") << "69.5 % rounds half away from zero";
        rig.report(0.6);
        EXPECT_EQ(rig.percent(), "60%") << "the strip follows the device again";
    }
    {
        SCOPED_TRACE("never caught up");
        StripRig rig;
        rig.drag({700});
        rig.scheduler->advance(2.99);
        EXPECT_EQ(rig.percent(), "70%");
        // Completes the three seconds. With no newer report, the strip falls back to the 0.2 it
        // was built with, which is 200 on the slider.
        rig.scheduler->advance(0.01);
        EXPECT_EQ(rig.percent(), "20%");
        EXPECT_EQ(rig.slider()->value(), 200);
    }
    {
        SCOPED_TRACE("a new timeline");
        StripRig rig;
        rig.drag({700});
        // The report is as far from 0.7 as before, but a value released on one timeline means
        // nothing on another, so the hold ends at once.
        rig.report(0.2, "rev-2");
        EXPECT_EQ(rig.percent(), "20%");
    }
    {
        SCOPED_TRACE("a new step");
        StripRig rig;
        rig.drag({700});
        // Same revision and same progress as before the drag; the step alone ends the hold.
        rig.step = 2;
        rig.report(0.2);
        EXPECT_EQ(rig.percent(), "20%");
    }
}

TEST(RemoteFocusedMediaTransport, TwoQuickReleasesEachHoldTheirOwnThreeSeconds) {
    StripRig rig;
    rig.drag({300});
    // The first release would expire at 3 s and the second, made at 1 s, at 4 s. The checks fall
    // on exactly those two moments.
    rig.scheduler->advance(1.0);
    rig.drag({600});
    rig.scheduler->advance(2.0);
    EXPECT_EQ(rig.strip->releasedValue(), 0.6) << "the first hold's time leaves the second release alone";
    rig.scheduler->advance(1.0);
    EXPECT_FALSE(rig.strip->releasedValue());
}

TEST(RemoteFocusedMediaTransport, GoingAwayMidDragCancelsOnTheDevicesCheckedAtItsStart) {
    StripRig rig;
    rig.controller.peersField.set({routePeer(hero, route(0.2)), routePeer("lan:b", route(0.2))});
    rig.controller.controlledIDsField.set({hero, "lan:b"});
    rig.slider()->setSliderDown(true);
    rig.slider()->setSliderPosition(500);
    // The checked set changes during the drag; the cancel names the first one.
    rig.controller.controlledIDsField.set({hero});
    // Destroying the strip with the slider still down is what triggers the cancel. The targets
    // were fixed when the drag began, so both phones are told although one is no longer checked.
    rig.strip.reset();
    ASSERT_FALSE(rig.controller.calls.empty());
    EXPECT_EQ(rig.controller.calls.back(), (std::vector<std::string>{"cancelRouteSeek", "lan:b", hero}));

    StripRig idle;
    idle.strip.reset();
    EXPECT_TRUE(idle.seekCalls().empty()) << "nothing to cancel without a drag";

    StripRig stopped;
    stopped.slider()->setSliderDown(true);
    // A peer without telemetry means the route has ended. The strip itself lives on, but the open
    // drag has to be cancelled rather than left hanging on the phone.
    stopped.strip->setPeer(routePeer(hero, std::nullopt));
    EXPECT_EQ(stopped.seekCalls().back(), (std::vector<std::string>{"cancelRouteSeek", hero}))
        << "the route ending takes the slider away";
}

TEST(RemoteFocusedMediaTransport, WhatTheStripShows) {
    {
        // 0.125 is exact in binary, so 12.5 % is a true half and shows that the text rounds up to
        // 13%.
        StripRig rig(route(0.125, true, 1.5));
        EXPECT_EQ(rig.percent(), "13%");
        auto* resume = rig.strip->findChild<QAbstractButton*>("remote.dock.route-resume");
        auto* pause = rig.strip->findChild<QAbstractButton*>("remote.dock.route-pause");
        ASSERT_TRUE(resume && pause);
        EXPECT_TRUE(resume->isEnabled() && pause->isEnabled()) << "a paused route keeps both buttons";
        EXPECT_EQ(resume->accessibleName(), "Resume route on checked devices");
        pause->click();
        // The call is recorded with the index of the intent's variant alternative, so the
        // comparison is about the kind of command.
        EXPECT_EQ(rig.controller.calls.back(),
                  (std::vector<std::string>{"perform", std::to_string(OperatorIntent::mapsPause().value.index())}));

        auto* speed = rig.strip->findChild<QToolButton*>("remote.dock.route-speed");
        ASSERT_NE(speed, nullptr);
        EXPECT_EQ(speed->text(), "Speed 150%");
        EXPECT_EQ(speed->toolTip(), "Route speed on checked devices, as a percentage of the authored pace");
        std::vector<std::pair<QString, bool>> entries;
        for (QAction* entry : speed->menu()->actions()) entries.emplace_back(entry->text(), entry->isChecked());
        EXPECT_EQ(entries, (std::vector<std::pair<QString, bool>>{{"25%", false},
                                                                  {"50%", false},
                                                                  {"100%", false},
                                                                  {"150%", true},
                                                                  {"200%", false},
                                                                  {"400%", false},
                                                                  {"800%", false}}));
        // Entry 4, counted from zero, is 200%, which is sent as a speed factor of 2.
        speed->menu()->actions().at(4)->trigger();
        EXPECT_EQ(rig.controller.calls.back(),
                  (std::vector<std::string>{"perform", std::to_string(OperatorIntent::mapsSpeed(2).value.index())}));
    }
    {
        StripRig rig(route(0.5, false, std::nullopt));
        // isHidden asks whether the button was hidden itself; isVisible would be false anyway
        // while the strip is not on screen.
        EXPECT_TRUE(rig.strip->findChild<QToolButton*>("remote.dock.route-speed")->isHidden())
            << "no speed reported, no menu";
    }
    {
        StripRig rig;
        rig.controller.controlledIDsField.set({});
        // Makes the strip take in the emptied set of checked devices before its controls are read.
        rig.strip->refresh();
        EXPECT_FALSE(rig.slider()->isEnabled());
        EXPECT_FALSE(rig.strip->findChild<QAbstractButton*>("remote.dock.route-resume")->isEnabled());
        const auto labels = rig.strip->findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
            return label->text() == "No devices checked for commands";
        }));
    }
    {
        testing::FakeRemoteSurfaceController controller;
        // The padded, capitalised name still has to be recognised as the maps surface, and there
        // is no telemetry to draw a route from.
        const RemotePeer viewing = routePeer(hero, std::nullopt, 1, " Maps ");
        controller.peersField.set({viewing});
        RemoteFocusedMediaTransport strip(controller, viewing, std::make_shared<ManualScheduler>());
        EXPECT_FALSE(strip.isHidden());
        // Asks whether the slider would show if the strip were on screen, so the test needs no
        // visible window.
        EXPECT_FALSE(strip.findChild<QSlider*>("remote.dock.route-progress")->isVisibleTo(&strip))
            << "only the viewing note";
    }
}

}  // namespace
}  // namespace vesk
