/*
 * Checks the text that tells an operator which devices a command will reach and when the focused
 * device is not among them. Most tests set the selected ID, the checked IDs and the group name on
 * a fake controller, then compare what commandScopePresentation, transportDockPresentation and
 * transportDockWarning build from it. The fixture fills the fake before each test, so a test
 * overwrites only what it varies. The last test passes the real surface model to
 * transportDockPresentation instead, with devices brought in through syncPeers.
 */
#include "RemoteSurfaceModel/Model/RemoteCommandScopeGathering.hpp"
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/FakeRemoteSurfaceController.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

RemotePeer remoteCommandScopePeer(std::string id, std::string name, bool connected) {
    using S = RemotePeer::ConnectionStatus;
    // The kind follows the id prefix, so "relay:b" becomes a relay peer and "lan:a" a local one.
    // It has to be worked out before the id is moved into make below.
    const auto kind =
        id.starts_with("relay:") ? RemotePeer::ConnectionKind::relay : RemotePeer::ConnectionKind::localNetwork;
    return RemotePeer::make(std::move(id), std::nullopt, std::move(name), "ios",
                            connected ? S{S::Connected{}} : S{S::Offline{}}, std::nullopt, std::nullopt, std::nullopt,
                            kind, {}, std::nullopt);
}

// Two connected devices whose names differ only by case (so both carry an id
// suffix) and one offline device, all three checked.
class RemoteCommandScopeGatheringTest : public ::testing::Test {
protected:
    RemoteCommandScopeGatheringTest() {
        controller.peersField.set({remoteCommandScopePeer("lan:a", "Hero phone", true),
                                   remoteCommandScopePeer("relay:b", "hero phone", true),
                                   remoteCommandScopePeer("lan:c", "Attic", false)});
        controller.controlledIDsField.set({"lan:a", "relay:b", "lan:c"});
        // The group name shows up in the summary label as "Commands: Left"; a test that wants the
        // plain label resets it.
        controller.activeGroupName = "Left";
    }

    testing::FakeRemoteSurfaceController controller;
};

TEST_F(RemoteCommandScopeGatheringTest, FocusOutsideTheTargetsIsNamedInTheDockWarning) {
    controller.selectedIDField.set("lan:c");
    // Attic is unique and keeps its bare name, while the two phones get a suffix from their ids:
    // "lan:a" gives LANA and "relay:b" gives LAYB. Only connected checked devices are named as
    // receiving changes, so Attic appears solely as the status source.
    const std::string mismatch =
        "Status from Attic \u00b7 changes go to Hero phone \u00b7 LANA, hero phone \u00b7 LAYB";
    EXPECT_EQ(commandScopePresentation(controller),
              (RemoteCommandScopePresentation{
                  "Computer keyboard is controlling Hero phone \u00b7 LANA, hero phone \u00b7 LAYB", mismatch}));

    const RemoteTransportDockPresentation dock = transportDockPresentation(controller.selectedPeer(), controller);
    EXPECT_EQ(dock.sourceLabel, "Status from: Attic");
    // The total counts all three checked IDs, and the offline Attic is what keeps the connected
    // count at two.
    EXPECT_EQ(dock.scopeSummary.label, "Commands: Left \u00b7 2 of 3 checked devices connected");
    EXPECT_EQ(dock.scopeSummary.recipientsAccessibilityText,
              "Checked devices: Hero phone \u00b7 LANA, hero phone \u00b7 LAYB");
    EXPECT_EQ(dock.warning, (RemoteTransportDockPresentation::Warning{mismatch, "info.circle", false}));
    EXPECT_EQ(dock.goAccessibilityHint, mismatch + ". GO advances the connected checked devices.");
    EXPECT_TRUE(dock.hasConnectedCommandTargets);
}

TEST_F(RemoteCommandScopeGatheringTest, FocusOnATargetOrNowhere) {
    controller.selectedIDField.set("relay:b");
    // The focused phone is itself a connected target, so status and commands agree and there is
    // nothing to warn about.
    EXPECT_EQ(commandScopePresentation(controller).sourceTargetMismatchLabel, std::nullopt);
    const RemoteTransportDockPresentation dock = transportDockPresentation(controller.selectedPeer(), controller);
    EXPECT_EQ(dock.sourceLabel, "Status from: hero phone \u00b7 LAYB");
    EXPECT_EQ(dock.warning, std::nullopt);
    EXPECT_EQ(dock.goAccessibilityHint, "GO performs the next action on connected checked devices.");

    controller.selectedIDField.set(std::nullopt);
    // With no selection there is no name to show, so the text falls back to "focused device" but
    // still lists the targets.
    EXPECT_EQ(commandScopePresentation(controller).sourceTargetMismatchLabel,
              "Status from focused device \u00b7 changes go to Hero phone \u00b7 LANA, hero phone \u00b7 LAYB");
    EXPECT_EQ(transportDockPresentation(std::nullopt, controller).warning->systemImage, "iphone");
}

TEST_F(RemoteCommandScopeGatheringTest, SummaryCountsTheCheckedIDs) {
    EXPECT_EQ(transportDockPresentation(std::nullopt, controller).scopeSummary.label,
              "Commands: Left \u00b7 2 of 3 checked devices connected");
    controller.controlledIDsField.set({"lan:c"});
    controller.activeGroupName.reset();
    const RemoteCommandScopeSummary summary = transportDockPresentation(std::nullopt, controller).scopeSummary;
    // The noun follows the total, so one checked ID reads "device", and without a group name the
    // separator goes too.
    EXPECT_EQ(summary.label, "Commands: 0 of 1 checked device connected");
    EXPECT_EQ(summary.recipientsAccessibilityText, "No checked devices connected");
    // Only one "Hero phone" is left among the names shown, but the roster still holds both.
    controller.controlledIDsField.set({"lan:a"});
    EXPECT_EQ(transportDockPresentation(std::nullopt, controller).scopeSummary.recipientsAccessibilityText,
              "Checked devices: Hero phone \u00b7 LANA");
}

TEST_F(RemoteCommandScopeGatheringTest, TheDocksWarningAloneIsThePresentationsWarning) {
    // The dock reads the warning on every change without naming every
    // device: it must say what the whole presentation says, in every case.
    const std::vector<std::optional<std::string>> selections = {"lan:a", "relay:b", "lan:c", std::nullopt};
    // The sets cover no checked device, only an offline one, and mixes of both; with four
    // selections that makes 20 combinations.
    const std::vector<std::set<std::string>> checkedSets = {
        {"lan:a", "relay:b", "lan:c"}, {"lan:c"}, {}, {"lan:a"}, {"relay:b", "lan:c"}};
    for (const std::optional<std::string>& selected : selections) {
        for (const std::set<std::string>& checked : checkedSets) {
            controller.selectedIDField.set(selected);
            controller.controlledIDsField.set(checked);
            std::optional<RemotePeer> focused = controller.selectedPeer();
            // An offline focus is handed over as no focus, while the controller's selected ID
            // still names that device. Both functions must treat this disagreement alike.
            if (focused && !focused->status.isConnected()) focused.reset();
            EXPECT_EQ(transportDockWarning(focused, controller), transportDockPresentation(focused, controller).warning)
                << selected.value_or("none") << " with " << checked.size() << " checked";
        }
    }
}

// The surface model counts its command recipients, and names its devices, itself.
TEST(RemoteCommandScopeGathering, ReadsTheSurfaceModel) {
    testing::SurfaceTestRig rig;
    const auto model = rig.makeModel();
    testing::syncPeers(*model, {testing::snapshotOf(testing::lanPhone("a"), testing::stateNamed("Ana"), "device-a"),
                                testing::snapshotOf(testing::lanPhone("b"), testing::stateNamed("Bea"), "device-b")});
    model->setControlled("lan:a", true);
    model->setSelectedID("lan:b");
    RemoteTransportDockPresentation dock = transportDockPresentation(model->selectedPeer(), *model);
    EXPECT_EQ(dock.sourceLabel, "Status from: Bea");
    // When every checked device is connected the label drops the "of" form: "1 checked device",
    // not "1 of 1".
    EXPECT_EQ(dock.scopeSummary.label, "Commands: 1 checked device connected");
    EXPECT_EQ(dock.warning->text, "Status from Bea \u00b7 changes go to Ana");

    // Checking the focused device makes it a target, which clears the mismatch. The dock is built
    // again because the earlier value describes the state before this change.
    model->setControlled("lan:b", true);
    dock = transportDockPresentation(model->selectedPeer(), *model);
    EXPECT_EQ(dock.scopeSummary.label, "Commands: 2 checked devices connected");
    EXPECT_EQ(dock.scopeSummary.recipientsAccessibilityText, "Checked devices: Ana, Bea");
    EXPECT_EQ(dock.warning, std::nullopt);
}

}  // namespace
}  // namespace vesk
