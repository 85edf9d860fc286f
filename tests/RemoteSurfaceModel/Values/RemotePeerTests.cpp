/*
 * Checks how an engine snapshot becomes a surface peer, and how peers are then labelled, merged
 * and listed. Some tests build snapshots with the rig's helpers and convert them, while those that
 * choose between links make peers directly through peerOf. The stable device ID ties these
 * together: peers that share it count as links to one device, and a peer known only by its link
 * stands for itself. No engine runs here and the tests share no state.
 */
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include "RemoteSurfaceModel/SurfaceTestRig.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using testing::lanPhone;
using testing::relayPhone;
using testing::snapshotOf;
using testing::stateNamed;
using Status = RemotePeer::ConnectionStatus;
using Kind = RemotePeer::ConnectionKind;
using Link = PhoneLinkStatus;

TEST(RemotePeer, EngineStatusesMapToSurfaceStatusesAndLabels) {
    struct Case {
        Link link;
        Status status;
        std::string label;
        bool unavailable;
    };
    // Several engine statuses fold into one surface status: Syncing shows as connecting,
    // NotResponding still as connected, and Disconnected as discovered. The surface status
    // therefore cannot be turned back into the exact engine status, which is why the peer carries
    // both. Offline does not count as unavailable, although Available does.
    const Case cases[] = {
        {Link{Link::Failed{"No route"}}, Status{Status::Failed{"No route"}}, "No route", true},
        {Link{Link::Offline{std::nullopt}}, Status{Status::Offline{std::nullopt}}, "Offline", false},
        {Link{Link::Available{}}, Status{Status::Discovered{}}, "Available", true},
        {Link{Link::Connecting{}}, Status{Status::Connecting{}}, "Connecting\u2026", false},
        {Link{Link::Syncing{}}, Status{Status::Connecting{}}, "Connecting\u2026", false},
        {Link{Link::Connected{}}, Status{Status::Connected{}}, "Connected", false},
        {Link{Link::NotResponding{}}, Status{Status::Connected{}}, "Connected", false},
        {Link{Link::Reconnecting{}}, Status{Status::Reconnecting{}}, "Reconnecting\u2026", false},
        {Link{Link::Disconnected{}}, Status{Status::Discovered{}}, "Available", true},
        {Link{Link::IdentityConflict{}}, Status{Status::IdentityConflict{}}, "Conflicting device identity", false},
    };
    for (const Case& c : cases) {
        const RemotePeer peer = RemotePeer::fromSnapshot(snapshotOf(lanPhone("p"), std::nullopt, "p", c.link));
        EXPECT_EQ(peer.status, c.status) << c.label;
        EXPECT_EQ(peer.linkStatus, c.link) << c.label;
        // The date and context have no effect on these rows, since none of them carries a last
        // contact.
        EXPECT_EQ(peer.status.label(RemotePeer::Date(), PhoneDateContext::current()), c.label);
        EXPECT_EQ(peer.status.isUnavailable(), c.unavailable) << c.label;
    }
    // A peer made without an engine status gets the one its status stands for.
    EXPECT_EQ(Status{Status::Discovered{}}.linkStatus(), Link{Link::Available{}});
    EXPECT_EQ(Status{Status::Connecting{}}.linkStatus(), Link{Link::Connecting{}});
}

TEST(RemotePeer, OfflineLabelCarriesTheLastContact) {
    const PhoneDateContext london{.locale = "en_GB", .timeZone = "Europe/London"};
    // London is on UTC in December, so the hours read as written. Three hours before noon is 09:00
    // on the same day and shows the time alone; thirty hours before is 06:00 on the previous day
    // and adds the date.
    const auto now = std::chrono::sys_days{std::chrono::December / 16 / 2026} + std::chrono::hours(12);
    const Status sameDay{Status::Offline{now - std::chrono::hours(3)}};
    const Status earlier{Status::Offline{now - std::chrono::hours(30)}};
    EXPECT_EQ(sameDay.label(now, london), "Offline \u2014 last seen 09:00");
    EXPECT_EQ(earlier.label(now, london), "Offline \u2014 last seen 15 Dec 2026, 06:00");
    EXPECT_EQ(Status{Status::Offline{std::nullopt}}.label(now, london), "Offline");
}

TEST(RemotePeer, IdentityComesFromTheDeviceOrElseTheLink) {
    PhoneSnapshot relay = snapshotOf(relayPhone("peer-1"));
    relay.physicalDeviceID.reset();
    const RemotePeer linkOnly = RemotePeer::fromSnapshot(relay);
    EXPECT_FALSE(linkOnly.hasDurableIdentity);
    // Without a device ID the link's own id takes its place, so two such links do not look like
    // one device.
    EXPECT_EQ(linkOnly.stableDeviceID, "relay:peer-1");
    EXPECT_EQ(linkOnly.connectionKind, Kind::relay);
    EXPECT_FALSE(linkOnly.canPreview());

    // A device ID of nothing but whitespace still counts as given, so the identity is durable.
    // Trimmed, it is empty, and the peer then has no stable ID instead of falling back to "lan:x".
    const RemotePeer blank = RemotePeer::fromSnapshot(snapshotOf(lanPhone("x"), std::nullopt, " \n "));
    EXPECT_TRUE(blank.hasDurableIdentity);
    EXPECT_EQ(blank.stableDeviceID, std::nullopt);

    const RemotePeer device = RemotePeer::fromSnapshot(snapshotOf(lanPhone("x"), std::nullopt, " DEV-1 "));
    EXPECT_EQ(device.id, "lan:x");
    EXPECT_EQ(device.stableDeviceID, "DEV-1");
    EXPECT_EQ(device.phoneID(), lanPhone("x"));
    EXPECT_TRUE(device.canPreview());
    // A saved placeholder has no link behind it, so there is no phone to address.
    EXPECT_EQ(RemotePeer::savedPlaceholder("missing:DEV-1", "DEV-1", "Ana", Kind::relay).phoneID(), std::nullopt);
}

TEST(RemotePeer, DetailLineAndSceneLine) {
    PhoneSnapshot snapshot = snapshotOf(lanPhone("x"), std::nullopt, "x");
    snapshot.isInRemoteMode = true;
    snapshot.rundown = PhoneRundown{
        .timelineRevision = "r", .sceneName = "S", .beats = {{.id = "a", .type = "t"}, {.id = "b", .type = "t"}}};
    RemotePeer connected = RemotePeer::fromSnapshot(snapshot);
    // The peer is in Remote Mode too, but a live connection wins the detail line. The mode shows
    // once the link is offline.
    EXPECT_EQ(connected.statusDetail(), "Connected");
    snapshot.status = Link{Link::Offline{std::nullopt}};
    EXPECT_EQ(RemotePeer::fromSnapshot(snapshot).statusDetail(), "In Remote Mode");

    EXPECT_FALSE(connected.isBlackScreen());
    EXPECT_FALSE(connected.isVFXMode());
    // Without a state the peer has no scene to show. The rundown alone, with its name "S" and two
    // beats, does not fill the scene line.
    EXPECT_EQ(connected.scenePresentation(), RemoteScenePresentation::make(std::nullopt, -1, 2));

    WireState state = stateNamed("Ana");
    state.sceneName = "Heist";
    state.beatIndex = 1;
    state.beatCount = 5;
    state.isBlackScreen = true;
    snapshot.state = state;
    const RemotePeer reporting = RemotePeer::fromSnapshot(snapshot);
    EXPECT_TRUE(reporting.isBlackScreen());
    EXPECT_EQ(reporting.name, "Ana");
}

TEST(RemotePeer, FallbackNameTagsTheID) {
    // The tag is the end of the id without its punctuation, in upper case: "lan:ab-cd-12" ends in
    // abcd12, and its last four characters give CD12.
    EXPECT_EQ(RemotePeer::fallbackName("lan:ab-cd-12"), "Device CD12");
}

// The name and platform are the same for all peers made here, so results depend on the id, stable
// ID, kind and status.
RemotePeer peerOf(std::string id, std::optional<std::string> stable, Kind kind,
                  Status status = Status{Status::Discovered{}}) {
    return RemotePeer::make(std::move(id), std::move(stable), "Ana", "ios", std::move(status), std::nullopt,
                            std::nullopt, std::nullopt, kind, {}, std::nullopt);
}

TEST(RemotePeer, SoleDevicePeerPicksOneLinkOfOneDevice) {
    const RemotePeer relayB = peerOf("relay:b", "S", Kind::relay);
    const RemotePeer relayA = peerOf("relay:a", "S", Kind::relay);
    const RemotePeer lan1 = peerOf("lan:1", "S", Kind::localNetwork);
    const RemotePeer lan2 = peerOf("lan:2", "S", Kind::localNetwork);
    const RemotePeer other = peerOf("lan:9", "T", Kind::localNetwork);

    EXPECT_EQ(RemotePeer::soleDevicePeer({}), std::nullopt);
    EXPECT_EQ(RemotePeer::soleDevicePeer({relayB}), relayB);
    EXPECT_EQ(RemotePeer::soleDevicePeer({relayB, lan1}), lan1);
    // One nearby link beats a relay, but two nearby links leave no sole choice. Two relays are
    // settled by the smaller id instead, whatever their order in the list.
    EXPECT_EQ(RemotePeer::soleDevicePeer({lan1, lan2}), std::nullopt);
    EXPECT_EQ(RemotePeer::soleDevicePeer({relayB, relayA}), relayA);
    EXPECT_EQ(RemotePeer::soleDevicePeer({lan1, other}), std::nullopt);
    // The stable ID is still "S" here. Losing the durable identity is enough to stop the two from
    // counting as one device.
    RemotePeer linkOnly = relayA;
    linkOnly.hasDurableIdentity = false;
    EXPECT_EQ(RemotePeer::soleDevicePeer({relayB, linkOnly}), std::nullopt);
}

TEST(RemotePeer, CollapseKeepsTheBestLinkAtTheDevicesFirstPlace) {
    const RemotePeer a = peerOf("lan:a", "S", Kind::localNetwork);
    RemotePeer b = peerOf("relay:b", "relay:b", Kind::relay);
    b.hasDurableIdentity = false;
    const RemotePeer c = peerOf("relay:c", "S", Kind::relay, Status{Status::Connected{}});
    // a and c share the stable ID "S". c wins because it is connected, although a is nearby, and
    // it takes a's place at the front. b has no durable identity and stays as it is.
    EXPECT_EQ(RemotePeer::collapseByStableDevice({a, b, c}, std::nullopt, {}, {}), (std::vector<RemotePeer>{c, b}));

    // Each rule in turn: controlled, connected, checked, selected, nearby, smaller id.
    const RemotePeer relay = peerOf("relay:z", "S", Kind::relay);
    // The relay peer gets a single advantage in each of these calls: controlled, then checked,
    // then selected. Without one the nearby link wins, even when it is listed second.
    EXPECT_EQ(RemotePeer::collapseByStableDevice({a, relay}, std::nullopt, {}, {"relay:z"}).front().id, "relay:z");
    EXPECT_EQ(RemotePeer::collapseByStableDevice({a, relay}, std::nullopt, {"relay:z"}, {}).front().id, "relay:z");
    EXPECT_EQ(RemotePeer::collapseByStableDevice({a, relay}, "relay:z", {}, {}).front().id, "relay:z");
    EXPECT_EQ(RemotePeer::collapseByStableDevice({relay, a}, std::nullopt, {}, {}).front().id, "lan:a");
    const RemotePeer a2 = peerOf("lan:0", "S", Kind::localNetwork);
    // Being controlled outranks both the connected relay c and the smaller id of a2.
    EXPECT_EQ(RemotePeer::collapseByStableDevice({a, a2, c}, std::nullopt, {}, {"lan:a"}),
              (std::vector<RemotePeer>{a}));
    EXPECT_EQ(RemotePeer::collapseByStableDevice({a, a2}, std::nullopt, {}, {}), (std::vector<RemotePeer>{a2}));
}

TEST(RemotePeer, ListHelpers) {
    const std::vector<RemotePeer> peers{peerOf("lan:b", "S", Kind::localNetwork),
                                        peerOf("lan:a", std::nullopt, Kind::localNetwork),
                                        peerOf("lan:b", "S", Kind::localNetwork)};
    // The duplicate "lan:b" comes out once, and "lan:x" is dropped because no peer has it.
    EXPECT_EQ(RemotePeerList::sortedCommonIDs(peers, {"lan:b", "lan:a", "lan:x"}),
              (std::vector<std::string>{"lan:a", "lan:b"}));
    EXPECT_EQ(RemotePeerList::stableDeviceKey(peers, "lan:b"), "S");
    // A peer without a stable ID, or an id that no peer has, is its own key, so the lookup gives a
    // usable key in both cases.
    EXPECT_EQ(RemotePeerList::stableDeviceKey(peers, "lan:a"), "lan:a");
    EXPECT_EQ(RemotePeerList::stableDeviceKey(peers, "lan:gone"), "lan:gone");
    EXPECT_EQ(RemotePeerList::idIfInSet(std::string("lan:a"), {"lan:a"}), "lan:a");
    EXPECT_EQ(RemotePeerList::idIfInSet(std::string("lan:a"), {}), std::nullopt);
    EXPECT_EQ(RemotePeerList::phoneIDStrings({relayPhone("r"), lanPhone("l")}),
              (std::vector<std::string>{"lan:l", "relay:r"}));
}

}  // namespace
}  // namespace vesk
