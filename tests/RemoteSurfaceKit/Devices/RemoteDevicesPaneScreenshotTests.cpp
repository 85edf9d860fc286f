/*
 * Puts the devices pane into three set states and saves pictures of them: an empty roster still
 * searching, a mixed roster with one rundown open, and the groups tab with its editor. The first
 * two feed a fake controller; the third uses the rig's model, because its groups are created and
 * read back there. Time comes from a fixed wall clock and a scheduler moved by hand, so the
 * pictures don't depend on when they are taken. Each test brings the widgets to their state first
 * and captures last.
 */
#include "RemoteSurfaceKit/Devices/RemotePlayersAndBeatsPanel.hpp"

#include "RemoteSurfaceKit/Devices/DevicesTestPeers.hpp"
#include "RemoteSurfaceKit/Devices/RemoteControlGroupsRow.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/FakeRemoteSurfaceController.hpp"
#include "support/FixedWallClock.hpp"
#include "support/Screenshots.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using testing::devicePeer;
using testing::DevicePeerOptions;
using Status = RemotePeer::ConnectionStatus;

RemoteDevicesPaneEnvironment screenshotEnvironment(std::shared_ptr<Scheduler> scheduler,
                                                   std::shared_ptr<UserDefaults> defaults) {
    RemoteDevicesPaneEnvironment environment;
    environment.scheduler = std::move(scheduler);
    environment.defaults = std::move(defaults);
    environment.now = testing::fixedWallClock();
    return environment;
}

TEST(RemoteDevicesPaneScreenshots, EmptyState) {
    testing::FakeRemoteSurfaceController controller;
    controller.browsing = true;
    auto scheduler = std::make_shared<ManualScheduler>();
    RemotePlayersAndBeatsPanel pane(controller,
                                    screenshotEnvironment(scheduler, std::make_shared<InMemoryUserDefaults>()));
    pane.resize(340, 720);
    pane.show();
    // The Wi-Fi hint appears after ten seconds of searching; 10.5 s puts it in the picture.
    scheduler->advance(10.5);
    // The test itself checks just that the result is not empty; it compares no pixels.
    EXPECT_FALSE(testing::saveScreenshot(pane, "empty-searching").empty());
}

TEST(RemoteDevicesPaneScreenshots, RowsWithOneRundownOpen) {
    testing::FakeRemoteSurfaceController controller;
    RemotePeer failed =
        devicePeer("lan:u", "Wardrobe iPhone",
                   {.status = {Status::Failed{"Update VeskController to connect to this VeskPlayer."}}});
    RemotePeer offline = devicePeer("lan:o", "Hero phone B", {.status = {Status::Offline{}}, .stableID = "HB77"});
    RemotePeer relay = devicePeer("relay:r", "Remote unit",
                                  {.kind = RemotePeer::ConnectionKind::relay, .beats = 6, .current = 2, .next = 3});
    RemotePeer placeholder = RemotePeer::savedPlaceholder("missing:PX12", "PX12", "Stand-in & spare",
                                                          RemotePeer::ConnectionKind::localNetwork);
    RemotePeer hero = devicePeer("lan:a", "Hero phone A", {.stableID = "HA01", .beats = 8, .current = 2, .next = 3});
    // The state is copied, changed and put back as a whole. It is read without a check, so the
    // peer has to carry one, as this one with eight beats does.
    WireState black = *hero.state;
    black.isBlackScreen = true;
    hero.state = black;
    controller.peersField.set({hero, failed, offline, relay, placeholder});
    controller.controlledIDsField.set({"lan:a", "lan:o", "missing:PX12"});
    controller.selectedIDField.set(std::string("lan:a"));
    auto scheduler = std::make_shared<ManualScheduler>();
    auto defaults = std::make_shared<InMemoryUserDefaults>();
    RemotePlayersAndBeatsPanel pane(controller, screenshotEnvironment(scheduler, defaults));
    pane.resize(380, 1180);
    pane.show();
    pane.toggleExpansion("lan:a");
    QCoreApplication::processEvents();
    RemoteBeatRundown* rundown = pane.entry("lan:a")->rundown();
    ASSERT_NE(rundown, nullptr);
    // With eight beats, 5 lies inside the rundown and away from the current 2 and the next 3, so
    // hover shows apart from both.
    rundown->rows()->hoverRow(5);
    EXPECT_FALSE(testing::saveScreenshot(pane, "rows-and-rundown").empty());
}

TEST(RemoteDevicesPaneScreenshots, GroupsTabAndEditor) {
    testing::SurfaceTestRig rig;
    std::unique_ptr<RemoteControllerSurfaceModel> model = rig.makeModel();
    testing::syncPeers(*model,
                       {testing::snapshotOf(testing::lanPhone("a"), testing::stateNamed("Hero phone A"), "HA01"),
                        testing::snapshotOf(testing::lanPhone("b"), testing::stateNamed("Hero phone B"), "HB77")});
    // PX12 is not among the two synced phones, so this group also holds a member with no listed
    // device.
    ASSERT_TRUE(model->createControlGroup("Stage left",
                                          {{"HA01", "Hero phone A"}, {"HB77", "Hero phone B"}, {"PX12", "Stand-in"}}));
    ASSERT_TRUE(model->createControlGroup("Insert car", {{"HB77", "Hero phone B"}}));
    rig.scheduler->advance(0);
    RemoteDevicesPaneEnvironment environment = screenshotEnvironment(rig.scheduler, rig.defaults);
    // The pane starts on the groups tab, so the groups row exists without a click on the tab bar.
    environment.opensOnGroups = true;
    RemotePlayersAndBeatsPanel pane(*model, environment);
    pane.resize(380, 720);
    pane.show();
    ASSERT_NE(pane.groupsRow(), nullptr);
    // Whichever group the model lists first is expanded here and edited below; the test does not
    // depend on which one it is.
    pane.groupsRow()->toggleExpanded(model->controlGroups().value().front().id);
    QCoreApplication::processEvents();
    EXPECT_FALSE(testing::saveScreenshot(pane, "groups-tab").empty());

    pane.groupsRow()->editGroup(model->controlGroups().value().front().id);
    ASSERT_NE(pane.groupsRow()->editor(), nullptr);
    // The editor is captured as a widget of its own, so it needs its own size and its own turn of
    // the event loop before the picture.
    pane.groupsRow()->editor()->resize(420, 420);
    QCoreApplication::processEvents();
    EXPECT_FALSE(testing::saveScreenshot(*pane.groupsRow()->editor(), "group-editor").empty());
}

}  // namespace
}  // namespace vesk
