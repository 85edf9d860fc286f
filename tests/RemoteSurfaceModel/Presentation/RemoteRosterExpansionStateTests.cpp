/*
 * Drives the expanded rows of a device roster through toggles, reconnects and bulk opening, and
 * checks the keys under which expansion is held. A session is built from a connection id, an
 * optional stable device id and a transport, and its key depends on that session and on the list
 * of sessions present. The tests therefore hand the current list to each toggle and call reconcile
 * when the list changes, which lets a held key move from connection to stable form. isExpanded
 * takes no list, so it answers from the state those calls left behind.
 */
#include "RemoteSurfaceModel/Presentation/RemoteRosterExpansionState.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using ExpansionSession = RemoteRosterSessionIdentity;
using ExpansionKey = RemoteRosterExpansionState::Key;
constexpr auto expansionNearby = RemoteControlGroupTransport::localNetwork;
constexpr auto expansionRelay = RemoteControlGroupTransport::relay;

TEST(RemoteRosterExpansionState, KeysTellDevicesRoutesAndSharedIdsApart) {
    // A blank id counts as absent, so devices that report only whitespace are not taken for one
    // another. Other ids are trimmed, so " dev-1 " and "dev-1" give the same key.
    const ExpansionSession blank = ExpansionSession::make("lan:a", "  \n", expansionNearby);
    EXPECT_EQ(blank.stableDeviceID, std::nullopt);
    EXPECT_EQ(ExpansionSession::make("lan:a", " dev-1 ", expansionNearby).stableDeviceID, "dev-1");

    const ExpansionSession a = ExpansionSession::make("lan:a", "dev-1", expansionNearby);
    const ExpansionSession r = ExpansionSession::make("relay:r", "dev-1", expansionRelay);
    const ExpansionSession twin = ExpansionSession::make("lan:b", "dev-1", expansionNearby);
    EXPECT_EQ(RemoteRosterExpansionState::key(blank, {blank}), ExpansionKey::connection("lan:a", "localNetwork"));
    // One device on two routes: two stable keys.
    EXPECT_EQ(RemoteRosterExpansionState::key(a, {a, r}), ExpansionKey::stable("dev-1", "localNetwork"));
    EXPECT_EQ(RemoteRosterExpansionState::key(r, {a, r}), ExpansionKey::stable("dev-1", "relay"));
    // Two sessions share the id on one route: each keyed by its connection.
    EXPECT_EQ(RemoteRosterExpansionState::key(a, {a, twin, r}), ExpansionKey::connection("lan:a", "localNetwork"));
    // A stable key needs the list to hold exactly one session with that id on that route. An empty
    // list holds none, so the key falls back to the connection, as it does for a duplicate.
    EXPECT_EQ(RemoteRosterExpansionState::key(a, {}), ExpansionKey::connection("lan:a", "localNetwork"));
}

TEST(RemoteRosterExpansionState, AReconnectUnderANewConnectionStaysExpanded) {
    RemoteRosterExpansionState state;
    const ExpansionSession first = ExpansionSession::make("lan:a", "dev-1", expansionNearby);
    const ExpansionSession other = ExpansionSession::make("lan:x", std::nullopt, expansionNearby);
    state.toggle(first, {first, other});
    EXPECT_TRUE(state.isExpanded(first));
    EXPECT_FALSE(state.isExpanded(other));

    // The device drops: its stable key waits for it.
    state.reconcile({other});
    EXPECT_EQ(state.expanded, std::set<ExpansionKey>{ExpansionKey::stable("dev-1", "localNetwork")});

    const ExpansionSession again = ExpansionSession::make("lan:b", "dev-1", expansionNearby);
    // lan:b has never been toggled, but its key works out as stable dev-1 on localNetwork, the one
    // lan:a left behind.
    state.reconcile({other, again});
    EXPECT_TRUE(state.isExpanded(again));
    // The relay session of the same device opens on its own.
    const ExpansionSession viaRelay = ExpansionSession::make("relay:r", "dev-1", expansionRelay);
    state.reconcile({other, again, viaRelay});
    EXPECT_FALSE(state.isExpanded(viaRelay));
    state.toggle(again, {other, again, viaRelay});
    EXPECT_FALSE(state.isExpanded(again));
}

TEST(RemoteRosterExpansionState, SharedStableIdsExpandSeparatelyAndMoveWhenTheDuplicateGoes) {
    RemoteRosterExpansionState state;
    const ExpansionSession a = ExpansionSession::make("lan:a", "dev-1", expansionNearby);
    const ExpansionSession b = ExpansionSession::make("lan:b", "dev-1", expansionNearby);
    state.toggle(a, {a, b});
    EXPECT_TRUE(state.isExpanded(a));
    EXPECT_FALSE(state.isExpanded(b));
    // A stable key would open both rows at once while a and b share dev-1 on one route, so the
    // toggle stores the connection key.
    EXPECT_EQ(state.expanded, std::set<ExpansionKey>{ExpansionKey::connection("lan:a", "localNetwork")});

    // b goes: a's expansion moves from its connection key to the stable key.
    state.reconcile({a});
    EXPECT_EQ(state.expanded, std::set<ExpansionKey>{ExpansionKey::stable("dev-1", "localNetwork")});
    EXPECT_TRUE(state.isExpanded(a));

    // A connection key whose connection is gone and cannot be traced is dropped.
    RemoteRosterExpansionState gone;
    // Without a stable id there is nothing to carry the expansion over to, so both the key and the
    // table entry for lan:z have to go.
    const ExpansionSession lone = ExpansionSession::make("lan:z", std::nullopt, expansionNearby);
    gone.toggle(lone, {lone});
    gone.reconcile({});
    EXPECT_TRUE(gone.expanded.empty());
    EXPECT_TRUE(gone.identitiesByConnectionID.empty());
}

TEST(RemoteRosterExpansionState, ExpandDevicesOpensEverySessionOfTheDevices) {
    RemoteRosterExpansionState state;
    const ExpansionSession a = ExpansionSession::make("lan:a", "dev-1", expansionNearby);
    const ExpansionSession r = ExpansionSession::make("relay:r", "dev-1", expansionRelay);
    const ExpansionSession c = ExpansionSession::make("lan:c", "dev-2", expansionNearby);
    const ExpansionSession d = ExpansionSession::make("lan:d", std::nullopt, expansionNearby);
    // Matching is by device id alone, so dev-1 opens on both routes. dev-9 belongs to no session
    // in the list and changes nothing.
    state.expandDevices({"dev-1", "dev-9"}, {a, r, c, d});
    EXPECT_TRUE(state.isExpanded(a));
    EXPECT_TRUE(state.isExpanded(r));
    EXPECT_FALSE(state.isExpanded(c));
    EXPECT_FALSE(state.isExpanded(d));

    const auto sessions = RemoteRosterExpansionState::listFromTable(state.identitiesByConnectionID);
    ASSERT_EQ(sessions.size(), 4u);
    // The list is ordered by connection id, not by the order passed in: lan:a, lan:c, lan:d,
    // relay:r. That puts r last although it was given second.
    EXPECT_EQ(sessions[0], a);
    EXPECT_EQ(sessions[3], r);
}

}  // namespace
}  // namespace vesk
