/*
 * Checks how checked recipients turn into the connections to send to. A target is either a device,
 * by its stable identity, or a single connection without identity that can be promoted once one
 * arrives. Beside the targets the coordinator holds recorded routes and, for some devices, a
 * restriction to one route. The connection list is passed in by the caller, and
 * resolveTargetConnectionIDs matches the targets against it, preferring a nearby link unless a
 * restriction forbids it.
 */
#include "ControllerCore/Groups/RemoteControlGroupCoordinator.hpp"
#include "ControllerCore/Groups/RemoteControlGroupTestSupport.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using groups_test::link;
using Coordinator = RemoteControlGroupCoordinator;
using Target = Coordinator::Target;
using Transport = RemoteControlGroupTransport;
using IDs = std::vector<std::string>;

// Device D1 over the local network (L) and the relay (R).
class RemoteControlGroupRoutingTests : public testing::Test {
protected:
    RemoteControlGroupRoutingTests()
        : defaults_(std::make_shared<InMemoryUserDefaults>()),
          coordinator_(std::make_shared<UserDefaultsRemoteControlGroupStore>(defaults_), environment()) {}

    // Live settings except for the collation locale, which is fixed so that the outcome does not
    // depend on the machine's language.
    static Coordinator::Environment environment() {
        Coordinator::Environment environment = Coordinator::Environment::live();
        environment.collationLocale = "en_US";
        return environment;
    }

    static std::vector<RemoteControlGroupConnection> both(bool lanUp = true, bool relayUp = true) {
        return {link("L", "D1", lanUp, Transport::localNetwork), link("R", "D1", relayUp, Transport::relay)};
    }

    // Saves without activating. EXPECT is used because the bare return inside ASSERT does not
    // compile in a function with a result.
    Uuid saveGroup(const std::string& name, std::vector<RemoteSavedControlGroupMember> members) {
        auto id = coordinator_.createGroupFromMembers(name, members);
        EXPECT_TRUE(id);
        return *id;
    }

    // Must stay above coordinator_: members are initialised in the order of declaration, and the
    // coordinator's store is built from this one.
    std::shared_ptr<InMemoryUserDefaults> defaults_;
    Coordinator coordinator_;
};

// With two live links to one device, checking one of them is a choice of route: the target is
// still the device, but only the checked link is used, be it the nearby one or the relay.
TEST_F(RemoteControlGroupRoutingTests, CheckingOneOfTwoLiveLinksPinsTheDeviceToThatRoute) {
    struct Case {
        const char* checked;
        Transport route;
    };
    for (const auto& [checked, route] : {Case{"R", Transport::relay}, Case{"L", Transport::localNetwork}}) {
        SCOPED_TRACE(checked);
        const auto links = both();
        // Both branches are elements of links, so chosen refers into the vector and is no copy.
        // The address comparison below, which picks the other link, relies on that.
        const auto& chosen = std::string(checked) == "L" ? links[0] : links[1];
        coordinator_.setTargeted(chosen, true, links);
        EXPECT_EQ(coordinator_.desiredTargets(), (std::set<Target>{Target::stable("D1")}));
        EXPECT_EQ(coordinator_.restrictedStableRoutes().at("D1"), route);
        EXPECT_EQ(coordinator_.resolveTargetConnectionIDs(links), IDs{checked});
        EXPECT_TRUE(coordinator_.isTargeted(chosen));
        EXPECT_FALSE(coordinator_.isTargeted(&chosen == &links[0] ? links[1] : links[0]));
        EXPECT_EQ(coordinator_.routeRestrictionsForStorage(),
                  (std::map<std::string, std::string>{{"D1", std::string(rawValue(route))}}));

        // Dropping the relay drops a device pinned to it although its nearby link is up.
        coordinator_.removeTransportTargets(Transport::relay, links);
        // Pinned to the relay, D1 goes entirely; pinned to the local network, it stays.
        EXPECT_EQ(coordinator_.hasDesiredTargets(), route == Transport::localNetwork);
        coordinator_.setTargeted(chosen, false, links);
    }
}

TEST_F(RemoteControlGroupRoutingTests, AnUnpinnedDevicePrefersItsNearbyLinkAndFallsBackToTheRelay) {
    const Uuid group = saveGroup("Stage", {{"D1", "Phone D"}});
    ASSERT_TRUE(coordinator_.activateGroup(group));
    EXPECT_TRUE(coordinator_.restrictedStableRoutes().empty());

    // D1 gives L when both links are up, R when only the relay is, and nothing when both are down.
    // It remains a target in the last case, so it can be served again when a link returns.
    EXPECT_EQ(coordinator_.resolveTargetConnectionIDs(both(true, true)), IDs{"L"});
    EXPECT_EQ(coordinator_.resolveTargetConnectionIDs(both(false, true)), IDs{"R"});
    EXPECT_EQ(coordinator_.resolveTargetConnectionIDs(both(false, false)), IDs{});
    EXPECT_EQ(coordinator_.desiredStableDeviceIDs(), IDs{"D1"});
    EXPECT_EQ(coordinator_.onlineMemberCount(group, both(false, true)), 1u);
    EXPECT_EQ(coordinator_.onlineMemberCount(group, both(false, false)), 0u);

    // Missing only when no connection at all carries the identity.
    EXPECT_TRUE(coordinator_.missingTargetMembers(both(false, false)).empty());
    EXPECT_EQ(coordinator_.missingTargetMembers({link("X", "other")}),
              (std::vector<RemoteSavedControlGroupMember>{{"D1", "Phone D"}}));

    // Two nearby candidates: the smaller connection ID.
    const std::vector<RemoteControlGroupConnection> twoNearby = {link("b", "D1"), link("a", "D1"), link("z", "D1", true, Transport::relay)};
    EXPECT_EQ(coordinator_.resolveTargetConnectionIDs(twoNearby), IDs{"a"});
}

// Covers a phone that is chosen before its identity is known. promoteIdentity swaps the connection
// target for a device target and records the transport, but only for a connection still marked as
// eligible.
TEST_F(RemoteControlGroupRoutingTests, AConnectionTargetIsPromotedOnceWhenTheIdentityArrives) {
    coordinator_.setTargeted(link("C", std::nullopt, true, Transport::relay), true, {});
    EXPECT_EQ(coordinator_.desiredTargets(), (std::set<Target>{Target::connection("C")}));
    EXPECT_TRUE(coordinator_.identityPromotionEligibleConnectionIDs().contains("C"));
    EXPECT_TRUE(coordinator_.desiredStableDeviceIDs().empty());  // connection targets are never stored

    coordinator_.promoteIdentity("P", "C", Transport::relay);
    EXPECT_EQ(coordinator_.desiredTargets(), (std::set<Target>{Target::stable("P")}));
    EXPECT_EQ(coordinator_.stableTargetTransport().at("P"), Transport::relay);
    // A later link of the same phone under another connection ID is served too.
    EXPECT_EQ(coordinator_.resolveTargetConnectionIDs({link("C2", "P", true, Transport::localNetwork)}), IDs{"C2"});

    // The first promotion used up the eligibility of C, so Q neither replaces P nor changes the
    // recorded route.
    coordinator_.promoteIdentity("Q", "C", Transport::localNetwork);
    EXPECT_EQ(coordinator_.desiredTargets(), (std::set<Target>{Target::stable("P")}));
    EXPECT_EQ(coordinator_.stableTargetTransport().at("P"), Transport::relay);

    // Chosen as part of a list: eligible only when the identity was missing.
    coordinator_.setTargets({link("N", std::nullopt), link("K", "known")});
    EXPECT_EQ(coordinator_.desiredTargets(), (std::set<Target>{Target::connection("N"), Target::stable("known")}));
    EXPECT_EQ(coordinator_.identityPromotionEligibleConnectionIDs(), (std::set<std::string>{"N"}));
    // K had its identity when it was chosen and is not eligible, so the relay does not overwrite
    // the recorded local network.
    coordinator_.promoteIdentity("known", "K", Transport::relay);
    EXPECT_EQ(coordinator_.stableTargetTransport().at("known"), Transport::localNetwork);
    coordinator_.promoteIdentity("", "N", Transport::relay);  // an empty identity does nothing
    EXPECT_TRUE(coordinator_.desiredTargets().contains(Target::connection("N")));
}

TEST_F(RemoteControlGroupRoutingTests, RecallIsClearedByOtherChoicesButNotByPromotion) {
    const Uuid group = saveGroup("Stage", {{"A", "a"}, {"B", "b"}});
    ASSERT_TRUE(coordinator_.activateGroup(group));
    coordinator_.promoteIdentity("A", "LA", Transport::localNetwork);
    EXPECT_EQ(coordinator_.activeGroupID(), group);
    coordinator_.setTargeted(link("LB", "B"), false, {link("LB", "B")});
    EXPECT_FALSE(coordinator_.activeGroupID());
    // A and B are both targets again, yet a matching set does not make the group active.
    coordinator_.setTargeted(link("LB", "B"), true, {link("LB", "B")});
    EXPECT_FALSE(coordinator_.activeGroupID());
    EXPECT_EQ(coordinator_.activateGroup(Uuid::random()).error(), RemoteControlGroupError::groupNotFound());
}

TEST_F(RemoteControlGroupRoutingTests, RecallTargetsStoredIdentitiesExactlyAsStored) {
    // Written straight into the settings because creating a group trims identities. A recall has
    // to use the stored text unchanged, or it would target a different identity.
    const std::string stored =
        R"({"version":1,"groups":[{"id":"0B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0","name":"G","createdAt":1,"updatedAt":1,)"
        R"("members":[{"stableDeviceID":" spaced ","lastKnownDisplayName":"S"}]}]})";
    ASSERT_TRUE(defaults_->set(UserDefaultsRemoteControlGroupStore::key, UserDefaultsValue::data(bytesOf(stored))));
    // A second coordinator is needed: the fixture's was constructed before the document was
    // stored.
    Coordinator loaded(std::make_shared<UserDefaultsRemoteControlGroupStore>(defaults_), environment());
    ASSERT_TRUE(loaded.activateGroup(loaded.groups()[0].id));
    EXPECT_EQ(loaded.desiredTargets(), (std::set<Target>{Target::stable(" spaced ")}));
}

TEST_F(RemoteControlGroupRoutingTests, CheckAllConnectedLeavesAPinnedDeviceOnItsRoute) {
    auto links = both();
    links.push_back(link("N", std::nullopt, true, Transport::relay));
    links.push_back(link("Off", "D2", false));
    links.push_back(link("E", "D3"));
    coordinator_.setTargeted(links[1], true, links);  // D1 pinned to the relay
    coordinator_.checkAllConnected(links);
    // D2 is left out because its only link is down. N has no identity and becomes a connection
    // target.
    EXPECT_EQ(coordinator_.desiredTargets(),
              (std::set<Target>{Target::stable("D1"), Target::stable("D3"), Target::connection("N")}));
    // Resolved IDs come back sorted; in list order they would be R, N, E.
    EXPECT_EQ(coordinator_.resolveTargetConnectionIDs(links), (IDs{"E", "N", "R"}));
    EXPECT_EQ(coordinator_.restrictedStableRoutes().at("D1"), Transport::relay);
    EXPECT_TRUE(coordinator_.identityPromotionEligibleConnectionIDs().contains("N"));

    // A device one of whose links is targeted on its own keeps that link only.
    coordinator_.setTargets({});
    // Targets Lx while its identity is unknown. When Lx then turns up with D4, the device is
    // already covered by that link, so D4 is not added and Rx stays unused.
    coordinator_.setTargeted(link("Lx", std::nullopt), true, {});
    coordinator_.checkAllConnected({link("Lx", "D4"), link("Rx", "D4", true, Transport::relay)});
    EXPECT_EQ(coordinator_.desiredTargets(), (std::set<Target>{Target::connection("Lx")}));
}

TEST_F(RemoteControlGroupRoutingTests, RestoredTargetsKeepOnlyKnownRoutes) {
    // The arguments are identities, recorded routes and route restrictions. The empty identity is
    // dropped, as are carrierPigeon, Relay with its capital letter, and the route for Z, which is
    // not a target.
    coordinator_.restoreTargets({"A", "B", ""}, {{"A", "relay"}, {"B", "carrierPigeon"}, {"Z", "relay"}},
                                {{"A", "relay"}, {"B", "Relay"}});
    EXPECT_EQ(coordinator_.desiredStableDeviceIDs(), (IDs{"A", "B"}));
    EXPECT_EQ(coordinator_.targetRoutesForStorage(), (std::map<std::string, std::string>{{"A", "relay"}}));
    EXPECT_EQ(coordinator_.routeRestrictionsForStorage(), (std::map<std::string, std::string>{{"A", "relay"}}));
    // A is restricted to the relay and has only a nearby link here, so it gets nothing; B lost its
    // invalid restriction and is free to use LB.
    EXPECT_EQ(coordinator_.resolveTargetConnectionIDs({link("LA", "A"), link("LB", "B")}), IDs{"LB"});
    EXPECT_EQ(coordinator_.missingTargetMembers({}),
              (std::vector<RemoteSavedControlGroupMember>{{"A", "A"}, {"B", "B"}}));
}

TEST_F(RemoteControlGroupRoutingTests, DroppingTheRelayKeepsDevicesFirstSeenNearby) {
    const std::vector<RemoteControlGroupConnection> links = {
        link("L1", "S1"), link("R1", "S1", true, Transport::relay),  // recorded nearby: stays
        link("R2", "S2", true, Transport::relay),                      // recorded relay: goes
        link("R3", "S3", true, Transport::relay),                      // no record, relay only: goes
        link("L4", "S4"), link("R4", "S4", true, Transport::relay),   // no record, also nearby: stays
        link("RC", std::nullopt, true, Transport::relay),              // a relay link target: goes
    };
    // Gives S1 and S2 a recorded route and leaves S3 and S4 without, so that the last two are
    // decided by the links in the list.
    coordinator_.restoreTargets({"S1", "S2", "S3", "S4"}, {{"S1", "localNetwork"}, {"S2", "relay"}}, {});
    coordinator_.setTargeted(links[6], true, links);

    coordinator_.removeTransportTargets(Transport::relay, links);
    EXPECT_EQ(coordinator_.desiredTargets(), (std::set<Target>{Target::stable("S1"), Target::stable("S4")}));
    EXPECT_EQ(coordinator_.targetRoutesForStorage(), (std::map<std::string, std::string>{{"S1", "localNetwork"}}));
    EXPECT_FALSE(coordinator_.identityPromotionEligibleConnectionIDs().contains("RC"));

    // A recalled group stays active unless the drop changed the targets.
    const Uuid nearby = saveGroup("Nearby", {{"S1", ""}});
    const Uuid mixed = saveGroup("Mixed", {{"S1", ""}, {"S3", ""}});
    ASSERT_TRUE(coordinator_.activateGroup(nearby));
    coordinator_.removeTransportTargets(Transport::relay, links);
    EXPECT_EQ(coordinator_.activeGroupID(), nearby);
    // Mixed holds S3, whose only link is the relay. Dropping it changes the targets, so the group
    // is no longer active.
    ASSERT_TRUE(coordinator_.activateGroup(mixed));
    coordinator_.removeTransportTargets(Transport::relay, links);
    EXPECT_FALSE(coordinator_.activeGroupID());
    EXPECT_EQ(coordinator_.desiredStableDeviceIDs(), IDs{"S1"});
}

TEST_F(RemoteControlGroupRoutingTests, ReplacingTheTargetsRestrictsDevicesWithSeveralLiveLinks) {
    const auto links = both();
    // The second argument lists the connections known at the moment; only with it can the call see
    // that D1 has another live link and pin the relay.
    coordinator_.setTargets({links[1]}, links);
    EXPECT_EQ(coordinator_.restrictedStableRoutes().at("D1"), Transport::relay);
    coordinator_.setTargets({links[1]});  // without the list nothing counts as a second link
    EXPECT_TRUE(coordinator_.restrictedStableRoutes().empty());
    EXPECT_EQ(coordinator_.resolveTargetConnectionIDs(links), IDs{"L"});
}

// Including a connection removes the entries of the same device and appends the new one, so the
// device appears once. Excluding goes by the single connection: taking L out leaves R, and N can
// be removed without an identity.
TEST(RemoteControlGroupConnectionsTests, SettingIncludedReplacesTheDevicesEntries) {
    const std::vector<RemoteControlGroupConnection> list = {link("L", "D1"), link("R", "D1", true, Transport::relay),
                                                            link("N", std::nullopt)};
    EXPECT_EQ(Coordinator::connectionsSettingIncluded(list, link("X", "D1"), true),
              (std::vector<RemoteControlGroupConnection>{list[2], link("X", "D1")}));
    EXPECT_EQ(Coordinator::connectionsSettingIncluded(list, link("L", "D1"), false),
              (std::vector<RemoteControlGroupConnection>{list[1], list[2]}));
    EXPECT_EQ(Coordinator::connectionsSettingIncluded(list, link("N", std::nullopt), false),
              (std::vector<RemoteControlGroupConnection>{list[0], list[1]}));
}

}  // namespace
}  // namespace vesk
