/*
 * Checks how a list of peers becomes a roster: one link is picked per device, the result is sorted
 * for display, and names that clash get a short id suffix. Most roster tests fill a RosterFixture,
 * take a view of it and compare the ids or names that come out. Names are counted after the links
 * are collapsed, so the choice of link also decides who is a namesake. Further tests cover the
 * readouts combined from checked peers and the texts announced when devices drop out. The view
 * tests run under a fixed locale, because sorting reads the process-wide default.
 */
#include "RemoteSurfaceModel/Presentation/RemoteRosterView.hpp"

#include "RemoteSurfaceModel/SurfaceTestRig.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace vesk {
namespace {

using RosterStatus = RemotePeer::ConnectionStatus;
using RosterKind = RemotePeer::ConnectionKind;

// Builds a peer with only the fields the roster tests vary. By default it is connected, nearby and
// has no stable id; state is left empty, so a test that needs readouts assigns it afterwards.
RemotePeer rosterPeer(std::string id, std::string name, std::optional<std::string> stable = std::nullopt,
                      bool connected = true, RosterKind kind = RosterKind::localNetwork) {
    return RemotePeer::make(std::move(id), std::move(stable), std::move(name), std::nullopt,
                            connected ? RosterStatus{RosterStatus::Connected{}} : RosterStatus{RosterStatus::Offline{}},
                            std::nullopt, std::nullopt, std::nullopt, kind, {}, std::nullopt);
}

std::vector<std::string> rosterIDs(const std::vector<RemotePeer>& peers) {
    std::vector<std::string> ids;
    for (const RemotePeer& peer : peers) ids.push_back(peer.id);
    return ids;
}

// A view over values the test owns.
struct RosterFixture {
    std::vector<RemotePeer> peers;
    std::optional<std::string> selectedID;
    std::set<std::string> controlledIDs;
    std::set<std::string> recipientIDs;
    std::vector<RemotePeer> placeholders;

    // The braces fill the view by position. selectedID comes second here, while the Case structs
    // below list their sets in another order, so check the order at both ends when adding a field.
    RemoteRosterView view() const { return {peers, selectedID, controlledIDs, recipientIDs, placeholders}; }
};

// Roster order depends on the locale; the tests read it as English.
class RemoteRosterViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved_, status);
    }

private:
    // Initialised when the fixture object is constructed, which is before SetUp runs, so it holds
    // the locale that was in force earlier. TearDown puts that one back; otherwise en_US would
    // leak into later tests in the same process.
    icu::Locale saved_ = icu::Locale::getDefault();
};

TEST_F(RemoteRosterViewTest, OneEntryPerDevicePreferringRecipientConnectedCheckedFocusedNearby) {
    const RemotePeer nearby = rosterPeer("lan:n", "Hero", "dev-1");
    const RemotePeer viaRelay = rosterPeer("relay:r", "Hero", "dev-1", true, RosterKind::relay);
    struct Case {
        const char* what;
        std::vector<RemotePeer> peers;
        std::set<std::string> checked;
        std::set<std::string> recipients;
        std::optional<std::string> selected;
        std::vector<std::string> expected;
    };
    RemotePeer offlineNearby = nearby;
    offlineNearby.status = RosterStatus{RosterStatus::Offline{}};
    RemotePeer notDurable = rosterPeer("lan:x", "Hero", "dev-1");
    // Shares dev-1 with the nearby link but is not durable, so the id is no proof that the two are
    // one device, and both stay in the roster.
    notDurable.hasDurableIdentity = false;
    // The cases pit one preference against another. Recipient beats connected, since offline lan:n
    // wins over a live relay link once it is a recipient; connected beats nearby, since relay:r
    // wins over offline lan:n; focus beats nearby too. Nearby decides only when nothing earlier
    // does, and there the relay link is listed first, so that input order cannot produce the
    // result.
    const Case cases[] = {
        {"the checked relay link over the unchecked nearby one",
         {nearby, viaRelay},
         {"relay:r"},
         {"relay:r"},
         std::nullopt,
         {"relay:r"}},
        {"neither checked nor focused: nearby", {viaRelay, nearby}, {}, {}, std::nullopt, {"lan:n"}},
        {"the connected link over an offline one", {offlineNearby, viaRelay}, {}, {}, std::nullopt, {"relay:r"}},
        {"a recipient beats a connected link",
         {offlineNearby, viaRelay},
         {"lan:n"},
         {"lan:n"},
         std::nullopt,
         {"lan:n"}},
        {"the focused link", {nearby, viaRelay}, {}, {}, "relay:r", {"relay:r"}},
        {"a stable id without durable identity is never collapsed",
         {nearby, notDurable},
         {},
         {},
         std::nullopt,
         {"lan:n", "lan:x"}},
    };
    for (const Case& c : cases) {
        // Members are given in the fixture's order: peers, selected, checked, recipients,
        // placeholders. Checked and recipients have the same type, so swapping them would still
        // compile and quietly test something else.
        const RosterFixture f{c.peers, c.selected, c.checked, c.recipients, {}};
        EXPECT_EQ(rosterIDs(RemoteRoster::rosterPeers(f.view())), c.expected) << c.what;
    }
}

TEST_F(RemoteRosterViewTest, DisplayOrderComparesNumbersByValueAndBreaksTiesByStableIdThenId) {
    RosterFixture f;
    // Compared as plain text, "phone 10" would come before "Phone 2"; compared by value it goes
    // last, and case does not matter. The three peers named "Phone" tie: b-stable comes before
    // c-stable although lan:z sorts after lan:a, so the stable id is looked at before the
    // connection id. lan:m has no stable id and follows both.
    f.peers = {rosterPeer("lan:c", "phone 10"), rosterPeer("lan:z", "Phone", "b-stable"),
               rosterPeer("lan:a", "Phone", "c-stable"), rosterPeer("lan:y", "Phone 2"), rosterPeer("lan:m", "Phone")};
    f.placeholders = {RemotePeer::savedPlaceholder("missing:s", "s", "Phone 3", RosterKind::localNetwork)};
    EXPECT_EQ(rosterIDs(RemoteRoster::rosterPeers(f.view())),
              (std::vector<std::string>{"lan:z", "lan:a", "lan:m", "lan:y", "lan:c"}));
    // Placeholders are sorted in among the devices.
    EXPECT_EQ(rosterIDs(RemoteRoster::rosterPeersWithPlaceholders(f.view())),
              (std::vector<std::string>{"lan:z", "lan:a", "lan:m", "lan:y", "missing:s", "lan:c"}));
}

TEST_F(RemoteRosterViewTest, PeersTheOrderLeavesUnorderedKeepTheirPlacesAcrossSorts) {
    // Same name (up to case) and same key: neither comes first.
    RemotePeer first = rosterPeer("lan:same", "Phone", "k");
    first.hasDurableIdentity = false;
    RemotePeer second = rosterPeer("lan:same", "PHONE", "k");
    second.hasDurableIdentity = false;
    // Sets the two peers further apart, so the comparison with the input can show whether they
    // traded places.
    second.platform = "second";
    // Both input orders are tried, since with one alone a sort that happened to prefer that peer
    // would pass. Repeating the sort on its own output shows that rows do not swap from one
    // refresh to the next.
    for (const auto& input : {std::vector<RemotePeer>{first, second}, std::vector<RemotePeer>{second, first}}) {
        std::vector<RemotePeer> sorted = input;
        for (int round = 0; round < 3; ++round) {
            RemotePeer::sortForDisplay(sorted);
            EXPECT_EQ(sorted, input);
        }
    }
}

TEST_F(RemoteRosterViewTest, NamesSharedIgnoringCaseAndAccentsGetAShortIdSuffix) {
    RosterFixture f;
    f.peers = {rosterPeer("lan:1", "Zo\u00EB", "ab-12-cd"), rosterPeer("lan:2", "zoe", "q7"),
               rosterPeer("lan:3", "Hero", "--"),           rosterPeer("lan:4", "hero", "x-1"),
               rosterPeer("lan:5", "Alone", "alone-id"),    rosterPeer("lan:abcdef", "Spare")};
    f.placeholders = {RemotePeer::savedPlaceholder("missing:m", "m", "SPARE", RosterKind::localNetwork)};
    const RemoteRoster::RemoteDisplayNames names(RemoteRoster::rosterPeersWithPlaceholders(f.view()));
    EXPECT_EQ(names.displayName(f.peers[0]), "Zo\u00EB \u00B7 12CD");
    EXPECT_EQ(names.displayName(f.peers[1]), "zoe \u00B7 Q7");
    // A stable id of punctuation only gives no suffix.
    EXPECT_EQ(names.displayName(f.peers[2]), "Hero");
    // Its namesake lan:3 could not get a suffix, but still counts as one, so this name is marked
    // and the two can be told apart.
    EXPECT_EQ(names.displayName(f.peers[3]), "hero \u00B7 X1");
    // No other peer has this name, so it stays bare even though a stable id is available.
    EXPECT_EQ(names.displayName(f.peers[4]), "Alone");
    // No stable id: the id's last four letters or digits; a placeholder counts as a namesake.
    EXPECT_EQ(names.displayName(f.peers[5]), "Spare \u00B7 CDEF");
    // The single-peer form must agree with the table built from the whole roster, so both ways of
    // asking give a row the same name.
    EXPECT_EQ(RemoteRoster::displayName(f.peers[5], f.view()), "Spare \u00B7 CDEF");
}

TEST_F(RemoteRosterViewTest, NamesakesAreCountedOverOneLinkPerDeviceAndThePlaceholders) {
    const RemotePeer nearby = rosterPeer("lan:n", "Hero", "dev-1");
    const RemotePeer relayHero = rosterPeer("relay:r", "Hero", "dev-1", true, RosterKind::relay);
    const RemotePeer relayStage = rosterPeer("relay:r", "Stage", "dev-1", true, RosterKind::relay);
    const RemotePeer stage = rosterPeer("lan:s", "stage", "dev-2");
    const RemotePeer placeholder = RemotePeer::savedPlaceholder("missing:g", "g-7", "STAGE", RosterKind::relay);
    struct Case {
        const char* what;
        std::vector<RemotePeer> peers;
        std::set<std::string> recipients;
        std::vector<RemotePeer> placeholders;
        std::vector<std::string> names;  // for `peers`, in order
    };
    // With no recipient, nearby stands for dev-1 and the device counts as Hero, so "Stage" and
    // "stage" do not clash although both are in the peer list. Making relay:r the recipient turns
    // the device into Stage; it then clashes with dev-2 and both get a suffix, DEV1 and DEV2. The
    // nearby link keeps the bare name Hero, since no one else counted bears it.
    const Case cases[] = {
        {"two links of one device are one name", {nearby, relayHero}, {}, {}, {"Hero", "Hero"}},
        {"the nearby link names the device", {nearby, relayStage, stage}, {}, {}, {"Hero", "Stage", "stage"}},
        {"the recipient link names the device",
         {nearby, relayStage, stage},
         {"relay:r"},
         {},
         {"Hero", "Stage \u00B7 DEV1", "stage \u00B7 DEV2"}},
        {"a placeholder is a namesake", {stage}, {}, {placeholder}, {"stage \u00B7 DEV2"}},
    };
    for (const Case& c : cases) {
        const RosterFixture f{c.peers, std::nullopt, c.recipients, c.recipients, c.placeholders};
        // Names are built once from the view and once from the finished roster with placeholders.
        // Both have to give the same text, also for links that were collapsed away and are not in
        // the roster themselves.
        const RemoteRoster::RemoteDisplayNames fromView(f.view());
        const RemoteRoster::RemoteDisplayNames fromRoster(RemoteRoster::rosterPeersWithPlaceholders(f.view()));
        for (std::size_t i = 0; i < c.peers.size(); ++i) {
            EXPECT_EQ(fromView.displayName(c.peers[i]), c.names[i]) << c.what << " " << i;
            EXPECT_EQ(fromRoster.displayName(c.peers[i]), c.names[i]) << c.what << " " << i;
        }
        // In most cases the placeholder is not part of the view. No fixed text is expected for it,
        // just the same answer from both tables.
        EXPECT_EQ(fromView.displayName(placeholder), fromRoster.displayName(placeholder)) << c.what;
    }
}

TEST_F(RemoteRosterViewTest, ConnectedCheckedPeersTakesAndReadouts) {
    WireState recording = testing::stateNamed("A");
    recording.takeState = WireTakeState::recording;
    recording.brightness = 0.5;
    recording.textSizePercent = 120;
    RemotePeer a = rosterPeer("lan:a", "A");
    a.state = recording;
    // Carries the same recording state as lan:a but is not connected, so any readout that forgets
    // to check the connection gives itself away.
    RemotePeer offline = rosterPeer("lan:o", "O", std::nullopt, false);
    offline.state = recording;
    RemotePeer idle = rosterPeer("lan:i", "I");
    WireState idleState = testing::stateNamed("I");
    idleState.takeState = WireTakeState::sheetOpen;
    // Differs from 0.5 by 0.0004, too little to count as a different brightness. The 0.6 used
    // further down does count.
    idleState.brightness = 0.5004;
    idle.state = idleState;
    const std::vector<RemotePeer> peers = {a, offline, idle};

    // The result follows the peer list and leaves out the offline lan:o, although it is checked.
    EXPECT_EQ(RemoteRoster::connectedControlledPeerIDs(peers, {"lan:a", "lan:o", "lan:i"}),
              (std::vector<std::string>{"lan:a", "lan:i"}));
    // Recording counts only while the device is checked and connected.
    EXPECT_TRUE(RemoteRoster::isAnyControlledPeerInTake(peers, {"lan:a"}));
    EXPECT_FALSE(RemoteRoster::isAnyControlledPeerInTake(peers, {"lan:o", "lan:i"}));
    EXPECT_FALSE(RemoteRoster::isAnyControlledPeerInTake(peers, {}));

    // The pair is the value to show and whether the devices differ. The value is the first checked
    // peer's: 0.5 here, and still 0.5 once lan:i moves to 0.6 and the flag turns true.
    EXPECT_EQ(RemoteRoster::brightnessReadout(peers, {"lan:a", "lan:i"}, std::nullopt), std::make_pair(0.5, false));
    idleState.brightness = 0.6;
    std::vector<RemotePeer> mixed = peers;
    mixed[2].state = idleState;
    EXPECT_EQ(RemoteRoster::brightnessReadout(mixed, {"lan:a", "lan:i"}, std::nullopt), std::make_pair(0.5, true));
    // With nothing checked, the third argument picks the peer to read, and its 0.5004 comes
    // through unrounded. An id that matches no peer gives 1.0.
    EXPECT_EQ(RemoteRoster::brightnessReadout(peers, {}, "lan:i"), std::make_pair(0.5004, false));
    EXPECT_EQ(RemoteRoster::brightnessReadout(peers, {}, "lan:none"), std::make_pair(1.0, false));

    const auto checked = [](const std::string& id) { return id == "lan:a" || id == "lan:o"; };
    // The expected value is combined from two 120s because the offline lan:o is read here too,
    // unlike in the connected-only list above.
    EXPECT_EQ(RemoteRoster::textSizeReadout(peers, checked), WireTextSizeReadout::combining({120, 120}));
    // Here the requested ids set the order, so idle comes before a, the reverse of the peer list.
    // An id without a peer is skipped and leaves no gap.
    EXPECT_EQ(RemoteRoster::peersInIDOrder(peers, {"lan:i", "lan:gone", "lan:a"}), (std::vector<RemotePeer>{idle, a}));
    EXPECT_TRUE(RemoteRoster::mediaCommandsHaveTargets(false, false, peers, {"lan:a"}));
    // The second flag does not make up for a missing target: the one checked device is offline.
    // When the first flag is set as well, as in the next call, no checked device is needed.
    EXPECT_FALSE(RemoteRoster::mediaCommandsHaveTargets(false, true, peers, {"lan:o"}));
    EXPECT_TRUE(RemoteRoster::mediaCommandsHaveTargets(true, true, peers, {}));
}

TEST(RemoteRosterAnnouncements, DisconnectedAndNotRespondingTexts) {
    using RemoteRoster::disconnectedDevicesText;
    using RemoteRoster::notRespondingDevicesText;
    const RemoteRoster::RemoteAnnouncedDevices both{{"lan:a", "A"}, {"lan:b", "B"}};
    const auto all = [](const std::string&) { return true; };
    const auto onlyA = [](const std::string& id) { return id == "lan:a"; };
    const auto none = [](const std::string&) { return false; };
    // The arguments are the devices before, the devices after and a test on the id. A device that
    // vanished is announced only if it passes that test, so with onlyA two losses shrink to one
    // and the text names it instead of counting.
    EXPECT_EQ(disconnectedDevicesText(both, {}, all), "2 devices disconnected");
    EXPECT_EQ(disconnectedDevicesText(both, {}, onlyA), "A disconnected");
    EXPECT_EQ(disconnectedDevicesText(both, {}, none), std::nullopt);
    EXPECT_EQ(disconnectedDevicesText(both, both, all), std::nullopt);

    // Works in the opposite direction from the disconnect text: devices that are in the second
    // list but not in the first are announced, so growth speaks and shrinking stays silent.
    EXPECT_EQ(notRespondingDevicesText({}, {{"lan:a", "A"}}), "A is not responding");
    EXPECT_EQ(notRespondingDevicesText({}, both), "2 devices are not responding");
    EXPECT_EQ(notRespondingDevicesText(both, {{"lan:a", "A"}}), std::nullopt);  // B recovered
    EXPECT_EQ(notRespondingDevicesText(both, both), std::nullopt);
}

TEST(RemoteRosterAnnouncements, SpokenBeatPosition) {
    // Only two parts around a single " / " with its spaces are reworded. "3/12" lacks the spaces
    // and "1 / 2 / 3" has a part too many, so both pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"3 / 12", "Beat 3 of 12"}, {"At opening", "At opening"}, {"3/12", "3/12"}, {"1 / 2 / 3", "1 / 2 / 3"}};
    for (const auto& [label, spoken] : cases) EXPECT_EQ(RemoteRoster::spokenBeatPosition(label), spoken);
}

}  // namespace
}  // namespace vesk
