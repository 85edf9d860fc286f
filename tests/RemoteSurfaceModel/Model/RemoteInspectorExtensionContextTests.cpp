#include "RemoteSurfaceModel/Model/RemoteInspectorExtensionContext.hpp"
#include "RemoteSurfaceModel/Model/RemoteSurfaceExtensionSlots.hpp"

#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/FakeRemoteSurfaceController.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace vesk {
namespace {

using ContextStatus = RemotePeer::ConnectionStatus;

RemotePeer contextPeer(std::string id, std::optional<WireState> state = std::nullopt,
                       std::optional<std::string> stable = std::nullopt) {
    return RemotePeer::make(std::move(id), std::move(stable), "Phone", std::nullopt,
                            ContextStatus{ContextStatus::Connected{}}, std::nullopt, std::move(state), std::nullopt,
                            RemotePeer::ConnectionKind::localNetwork, {}, std::nullopt);
}

// Checked: lan:a (recording), relay:r (no state) and "bogus" (no phone id); lan:b is connected, unchecked.
std::unique_ptr<testing::FakeRemoteSurfaceController> contextController() {
    auto fake = std::make_unique<testing::FakeRemoteSurfaceController>();
    WireState recording = testing::stateNamed("A");
    recording.takeState = WireTakeState::recording;
    recording.takeID = "take-7";
    fake->peersField.set({contextPeer("lan:a", recording), contextPeer("lan:b", recording), contextPeer("relay:r"),
                          contextPeer("bogus")});
    fake->controlledIDsField.set({"lan:a", "relay:r", "bogus"});
    fake->now = 42.5;
    fake->pressCount = 2;
    return fake;
}

TEST(RemoteInspectorExtensionContext, ReachesOnlyCheckedTargetsThroughTheController) {
    const auto fake = contextController();
    const auto context = RemoteInspectorExtensionContext::fromController(*fake);
    const PhoneID a = testing::lanPhone("a");
    const PhoneID b = testing::lanPhone("b");
    const PhoneID r = testing::relayPhone("r");
    // "bogus" is no phone id and is left out.
    EXPECT_EQ(context.checkedPhoneIDs, (std::vector<PhoneID>{a, r}));

    const WireExtensionCommand command{"mark", {}};
    context.sendCommand("cues", command);
    context.sendToChecked("cues", command, a);
    EXPECT_EQ(fake->calls, (std::vector<std::vector<std::string>>{{"sendToChecked", "cues", "mark"},
                                                                  {"sendCommand", "lan:a", "cues", "mark"}}));
    fake->calls.clear();
    EXPECT_EQ(context.sendTakeCommand(RemoteInspectorTakeIntent::roll), 2);
    EXPECT_EQ(context.sendTakeCommand(RemoteInspectorTakeIntent::cut), 2);
    EXPECT_EQ(context.sendTakeToChecked(RemoteInspectorTakeIntent::cut, a), 2);
    const auto index = [](const OperatorIntent& intent) { return std::to_string(intent.value.index()); };
    EXPECT_EQ(fake->calls, (std::vector<std::vector<std::string>>{{"perform", index(OperatorIntent::recordTake())},
                                                                  {"perform", index(OperatorIntent::finishTake())},
                                                                  {"sendTakeCommand", "cut", "lan:a"}}));

    EXPECT_EQ(context.readTake(a), (RemoteInspectorTakeReading{WireTakeState::recording, "take-7"}));
    EXPECT_EQ(context.readTake(r), RemoteInspectorTakeReading{});
    // lan:b reports a take too, but it is not a checked target.
    EXPECT_EQ(context.readTake(b), std::nullopt);
    EXPECT_EQ(context.readControllerNow(), ControllerInstant(42.5));
}

TEST(RemoteInspectorExtensionContext, AReleasedControllerGivesTheEmptyResults) {
    auto fake = contextController();
    const auto context = RemoteInspectorExtensionContext::fromController(*fake);
    fake.reset();
    const PhoneID a = testing::lanPhone("a");
    const WireExtensionCommand command{"mark", {}};
    EXPECT_EQ(context.sendCommand("cues", command), std::nullopt);
    EXPECT_EQ(context.sendToChecked("cues", command, a), std::nullopt);
    EXPECT_EQ(context.readState("cues", a), std::nullopt);
    EXPECT_EQ(context.readClockSample(a), std::nullopt);
    EXPECT_EQ(context.readControllerNow(), ControllerInstant(0));
    EXPECT_EQ(context.sendTakeCommand(RemoteInspectorTakeIntent::roll), 0);
    EXPECT_EQ(context.sendTakeToChecked(RemoteInspectorTakeIntent::roll, a), 0);
    EXPECT_EQ(context.readTake(a), std::nullopt);
}

// A view made of words, so a test can read what was stacked.
using SlotsView = std::string;

TEST(RemoteSurfaceExtensionSlots, OverlaysStackTheCheckedOverlayOverThePlainOne) {
    const auto fake = contextController();
    const RemotePeer peer = contextPeer("lan:a");
    const RemoteSurfaceExtensionSlots<SlotsView>::Stack stack = [](std::optional<SlotsView> under, SlotsView over) {
        return under.value_or("-") + "|" + over;
    };
    const auto& none = RemoteSurfaceExtensionSlots<SlotsView>::empty();
    EXPECT_EQ(none.composedMonitorOverlay(peer, *fake, stack), std::nullopt);

    RemoteSurfaceExtensionSlots<SlotsView> extension;
    extension.monitorOverlay = [](const RemotePeer& p) { return "plain:" + p.id; };
    EXPECT_EQ(extension.composedMonitorOverlay(peer, *fake, stack), "plain:lan:a");
    extension.checkedMonitorOverlay = [](const RemotePeer& p, const RemoteInspectorExtensionContext& context) {
        return "checked:" + p.id + ":" + std::to_string(context.checkedPhoneIDs.size());
    };
    EXPECT_EQ(extension.composedMonitorOverlay(peer, *fake, stack), "plain:lan:a|checked:lan:a:2");
    extension.monitorOverlay = nullptr;
    EXPECT_EQ(extension.composedMonitorOverlay(peer, *fake, stack), "-|checked:lan:a:2");
}

TEST(RemoteSurfaceExtensionSlots, HiddenDevicesLeaveEverySessionOfTheDevice) {
    const RemotePeer nearby = contextPeer("lan:a", std::nullopt, "dev-1");
    const RemotePeer viaRelay = contextPeer("relay:a", std::nullopt, "dev-1");
    const RemotePeer other = contextPeer("lan:b", std::nullopt, "dev-2");
    const RemotePeer noStable = contextPeer("lan:c");
    const std::vector<RemotePeer> peers{nearby, viaRelay, other, noStable};
    EXPECT_EQ(RemotePeer::withoutHiddenDevices(peers, std::set<std::string>{"dev-1", "lan:c"}),
              (std::vector<RemotePeer>{other, noStable}));
    EXPECT_EQ(RemotePeer::withoutHiddenDevices(peers, std::set<std::string>{}), peers);
    EXPECT_EQ(RemotePeer::withoutHiddenDevices(peers, std::nullopt), peers);
}

TEST(RemoteSurfaceControlling, DerivedRosterMembersReadThePublishedState) {
    testing::FakeRemoteSurfaceController fake;
    RemoteSurfaceControlling& surface = fake;
    RemotePeer offline = contextPeer("lan:o", std::nullopt, "dev-o");
    offline.status = ContextStatus{ContextStatus::Offline{}};
    fake.peersField.set(
        {contextPeer("lan:z", std::nullopt, "dev-z"), offline, contextPeer("lan:a", std::nullopt, "dev-a")});
    fake.controlledIDsField.set({"lan:z", "lan:a", "lan:o"});

    EXPECT_EQ(surface.connectedControlledPeerIDs(), (std::vector<std::string>{"lan:z", "lan:a"}));
    // checkedTargetIDs are in plain text order, and the target peers follow it.
    EXPECT_EQ(surface.controlledTargetPeers().front().id, "lan:a");
    EXPECT_EQ(surface.connectedControlledPeerNames(),
              (std::vector<std::string>{"Phone \u00B7 DEVZ", "Phone \u00B7 DEVA"}));
    EXPECT_EQ(surface.commandTargetReports().size(), 2u);
    EXPECT_TRUE(surface.mediaCommandsHaveTargets());

    // This controller keeps the recipients when a device is focused.
    surface.selectDevice("lan:z");
    EXPECT_EQ(fake.selectedIDField.value(), "lan:z");
    EXPECT_EQ(fake.controlledIDsField.value(), (std::set<std::string>{"lan:z", "lan:a", "lan:o"}));
    fake.calls.clear();
    EXPECT_EQ(surface.performMediaIntent(OperatorIntent::mapsPause()), 0);
    EXPECT_EQ(fake.calls.front().front(), "perform");
}

TEST(RemoteSurfaceControlling, TheModelsRosterListsOneEntryPerDeviceAndKeepsRecipientsOnFocus) {
    testing::SurfaceTestRig rig;
    const auto model = rig.makeModel();
    RemoteSurfaceControlling& surface = *model;
    testing::syncPeers(*model, {testing::snapshotOf(testing::lanPhone("a"), testing::stateNamed("Hero"), "dev-1"),
                                testing::snapshotOf(testing::relayPhone("r"), testing::stateNamed("Hero"), "dev-1"),
                                testing::snapshotOf(testing::lanPhone("b"), testing::stateNamed("Bea"), "dev-2")});
    surface.setControlled("relay:r", true);
    std::vector<std::string> ids;
    for (const RemotePeer& peer : surface.rosterPeersWithPlaceholders()) ids.push_back(peer.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"lan:b", "relay:r"}));
    const std::set<std::string> checked = surface.controlledIDs().value();
    surface.selectDevice("lan:b");
    EXPECT_EQ(surface.selectedID().value(), "lan:b");
    EXPECT_EQ(surface.controlledIDs().value(), checked);
}

}  // namespace
}  // namespace vesk
