/*
 * Runs the devices pane over a controller model built by the test rig, with two LAN phones linked
 * and one state frame delivered for the first. The rig's clock says how old that contact is, while
 * its scheduler fires the pane's ticks, so a test can move one without the other. The fixture
 * links the phones, publishes and builds the model before the pane, which then lists what the
 * model holds.
 */
#include "RemoteSurfaceKit/Devices/RemotePlayersAndBeatsPanel.hpp"

#include "RemoteSurfaceKit/Devices/RemoteControlGroupsRow.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"

#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace vesk {
namespace {

struct PaneOverModel {
    // Members are destroyed in reverse order, so the pane goes before the model it was built over,
    // and the model before the rig.
    testing::SurfaceTestRig rig;
    std::unique_ptr<RemoteControllerSurfaceModel> model;
    std::unique_ptr<RemotePlayersAndBeatsPanel> pane;
    std::shared_ptr<testing::FakeLinkChannel> alpha;

    PaneOverModel() {
        alpha = rig.linkPhone(testing::lanPhone("a"), "Alpha");
        rig.linkPhone(testing::lanPhone("b"), "Bravo");
        // A frame on the link is the contact liveness counts from.
        alpha->deliver(LinkEvent{LinkEvent::Frame{WireFrame{WireFrame::State{testing::phoneStateFor("Alpha", 2)}}}});
        rig.engine->publish();
        model = rig.makeModel();
        rig.scheduler->advance(0);
        RemoteDevicesPaneEnvironment environment;
        environment.scheduler = rig.scheduler;
        environment.defaults = rig.defaults;
        // Captures this, so the fixture has to stay where it was built while the pane lives.
        environment.now = [this] { return rig.wallNow; };
        pane = std::make_unique<RemotePlayersAndBeatsPanel>(*model, environment);
        pane->resize(360, 700);
        pane->show();
    }
};

TEST(RemoteDevicesPaneOverTheModel, LivenessTextsMoveOnTheSharedSecond) {
    PaneOverModel f;
    RemotePlayerRosterRow* row = f.pane->entry("lan:a")->row();
    ASSERT_NE(row, nullptr);
    const QString first = row->livenessText();
    EXPECT_TRUE(first.startsWith("Live")) << first.toStdString();
    f.rig.clock->advance(3);
    EXPECT_EQ(row->livenessText(), first) << "nothing moves between ticks";
    // The tick reads the clock, now 3 s past the frame, so the new text carries a 3.
    f.rig.scheduler->advance(1);
    EXPECT_NE(row->livenessText(), first);
    EXPECT_TRUE(row->livenessText().contains("3")) << row->livenessText().toStdString();
}

TEST(RemoteDevicesPaneOverTheModel, GroupsTabHidesTheListAndKeepsTheSearch) {
    PaneOverModel f;
    ASSERT_TRUE(f.pane->tabBar()->isVisible());
    EXPECT_EQ(f.pane->tabBar()->objectName(), "remote.roster.tab-picker");
    // Matching ignores case: "alp" finds Alpha.
    QTest::keyClicks(f.pane->searchField(), "alp");
    EXPECT_EQ(f.pane->visibleEntryIDs(), std::vector<std::string>{"lan:a"});
    f.pane->tabBar()->setCurrentIndex(1);
    EXPECT_EQ(f.pane->rosterTab(), RemoteRosterTab::groups);
    EXPECT_FALSE(f.pane->searchRow()->isVisible());
    ASSERT_NE(f.pane->groupsRow(), nullptr);
    EXPECT_TRUE(f.pane->groupsRow()->isVisible());
    f.pane->tabBar()->setCurrentIndex(0);
    EXPECT_TRUE(f.pane->searchRow()->isVisible());
    EXPECT_EQ(f.pane->searchField()->text(), "alp");
    EXPECT_EQ(f.pane->visibleEntryIDs(), std::vector<std::string>{"lan:a"});
}

}  // namespace
}  // namespace vesk
