#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

#include "RemoteSurfaceModel/SurfaceTestRig.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using testing::lanPhone;
using testing::snapshotOf;
using testing::stateNamed;
using testing::SurfaceTestRig;

using HookupModel = RemoteControllerSurfaceModel;

TEST(RemoteLiveMonitorHookup, MonitorsStartStopAndAreSavedOnlyWhenTheSetChanged) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    int writes = 0;
    auto observation = rig.defaults->observe(HookupModel::liveMonitorPhoneIDsKey, [&] { ++writes; });

    // A placeholder is no phone: nothing starts and nothing is saved.
    model->startLiveMonitor("missing:DEV");
    EXPECT_TRUE(rig.monitors->active.empty());
    EXPECT_EQ(writes, 0);
    EXPECT_NE(model->liveMonitorSession("missing:DEV"), nullptr);

    // Saved once after a run of starts, not once per start.
    model->startLiveMonitor("lan:a");
    model->startLiveMonitor("lan:b");
    model->stopLiveMonitor("lan:b");
    EXPECT_EQ(model->liveMonitorIDs(), (std::set<std::string>{"lan:a"}));
    EXPECT_EQ(writes, 0);
    rig.scheduler->advance(0);
    EXPECT_EQ(rig.defaults->stringArray(HookupModel::liveMonitorPhoneIDsKey), (std::vector<std::string>{"lan:a"}));

    // A hidden panel streams nothing; the saved set stays.
    model->suspendLiveMonitorsForHiddenPanel();
    EXPECT_TRUE(model->liveMonitorIDs().empty());
    model->resumeLiveMonitorsForShownPanel();
    EXPECT_EQ(model->liveMonitorIDs(), (std::set<std::string>{"lan:a"}));
    EXPECT_EQ(writes, 1);

    model->stopLiveMonitor("lan:a");
    rig.scheduler->advance(0);
    EXPECT_EQ(rig.defaults->stringArray(HookupModel::liveMonitorPhoneIDsKey), std::vector<std::string>{});
    model->stopLiveMonitor("lan:a");
    model->stopAllLiveMonitors();
    rig.scheduler->advance(0);
    EXPECT_EQ(writes, 2);
}

TEST(RemoteLiveMonitorHookup, RemovingTheSelectedDeviceStopsItsMonitorAndForwarding) {
    SurfaceTestRig rig;
    rig.linkPhone(lanPhone("a"), "Ana");
    const auto model = rig.makeModel();
    ASSERT_EQ(model->selectedID().value(), "lan:a");
    model->startLiveMonitor("lan:a");
    model->setKeyboardForwardingEnabled(true);

    model->removeSelectedDevice();
    EXPECT_FALSE(model->keyboardForwardingEnabled().value());
    EXPECT_TRUE(rig.monitors->active.empty());
    EXPECT_EQ(rig.defaults->stringArray(HookupModel::liveMonitorPhoneIDsKey), std::vector<std::string>{});
    // The device stays in the list with the status the engine gives it.
    ASSERT_EQ(model->peers().value().size(), 1u);
    EXPECT_FALSE(model->peers().value()[0].status.isConnected());
}

}  // namespace
}  // namespace vesk
