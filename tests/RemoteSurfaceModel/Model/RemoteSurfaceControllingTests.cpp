/*
 * Reads a real surface model through its abstract interface, then checks that the fake used in its
 * place signals changes the same way. Peers are synced into the model, checked one after another,
 * and the combined readings are compared after each step.
 */
#include "RemoteSurfaceModel/Model/RemoteSurfaceControlling.hpp"

#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/FakeRemoteSurfaceController.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using testing::lanPhone;
using testing::relayPhone;
using testing::snapshotOf;
using testing::stateNamed;
using testing::SurfaceTestRig;
using testing::syncPeers;

// Leaving out clicks makes a device that does not report the flag, which is different from
// reporting it as off.
WireState mutedState(const std::string& name, bool muted, std::optional<bool> clicks = std::nullopt) {
    WireState state = stateNamed(name);
    state.isMuted = muted;
    state.keyboardClicks = clicks;
    return state;
}

const PhoneLinkStatus offline{PhoneLinkStatus::Offline{std::nullopt}};

TEST(RemoteSurfaceControlling, TheModelsReadingsThroughTheInterface) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    RemoteSurfaceControlling& surface = *model;
    syncPeers(*model, {snapshotOf(lanPhone("a"), mutedState("Ana", true, true), "A"),
                       snapshotOf(lanPhone("b"), mutedState("Bea", false), "B"),
                       snapshotOf(relayPhone("r"), mutedState("Ray", true), "R"),
                       snapshotOf(lanPhone("o"), std::nullopt, "O", offline)});
    EXPECT_TRUE(surface.selectionKeepsRecipients());
    EXPECT_FALSE(surface.targetsSelectedDeviceOnly());
    // With nobody checked there is nothing to combine, so the reading is unavailable and not off.
    EXPECT_EQ(surface.muteAggregate(), RemoteBooleanAggregate::unavailable);

    surface.setControlled("lan:a", true);
    EXPECT_EQ(surface.muteAggregate(), RemoteBooleanAggregate::on);
    EXPECT_EQ(surface.keyboardClicksAggregate(), RemoteBooleanAggregate::on);
    EXPECT_EQ(surface.vfxModeAggregate(), RemoteBooleanAggregate::off);
    surface.setControlled("lan:b", true);
    // Ana is muted and Bea is not, so the two differ.
    EXPECT_EQ(surface.muteAggregate(), RemoteBooleanAggregate::mixed);
    // A checked device that does not carry the flag makes it unknown.
    EXPECT_EQ(surface.keyboardClicksAggregate(), RemoteBooleanAggregate::unknown);
    EXPECT_EQ(surface.checkedTargetIDs(), (std::vector<std::string>{"lan:a", "lan:b"}));
    EXPECT_TRUE(surface.controlledTargetsAllNearby());
    surface.setControlled("relay:r", true);
    EXPECT_FALSE(surface.controlledTargetsAllNearby());

    // The focused device is nearby only while it is connected over the local network.
    const std::vector<std::pair<std::string, bool>> nearby{{"lan:a", true}, {"relay:r", false}, {"lan:o", false}};
    // Focus moves without touching the checked devices. "lan:o" is offline, yet it stays selected
    // and selectedPeer still returns it; only the connected and nearby readings turn false.
    for (const auto& [id, expected] : nearby) {
        surface.setSelectedID(id);
        EXPECT_EQ(surface.selectedDeviceIsNearby(), expected) << id;
        EXPECT_EQ(surface.hasConnectedSelection(), id != "lan:o") << id;
        EXPECT_EQ(surface.selectedPeer()->id, id);
    }
}

// A method call, a field set directly and a change made in place must each emit changed exactly
// once. The fake also records its calls as text, the method's name first and then the arguments.
TEST(RemoteSurfaceControlling, TheFakeTellsEveryPublishedChange) {
    testing::FakeRemoteSurfaceController fake;
    int told = 0;
    QObject::connect(&fake, &RemoteSurfaceControlling::changed, [&] { ++told; });
    fake.setControlled("lan:a", true);
    fake.colorGradingMixedFieldsField.set({RemoteGradingField::contrast});
    fake.modifyTouchForwardingEnabled([](bool& on) { on = !on; });
    EXPECT_EQ(told, 3);
    EXPECT_EQ(fake.calls.front(), (std::vector<std::string>{"setControlled", "lan:a", "true"}));
}

}  // namespace
}  // namespace vesk
