#include "RemoteSurfaceModel/Presentation/RemoteDevicesPaneRules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

using Status = RemotePeer::ConnectionStatus;

RemotePeer rulesPeer(std::string id, std::string name, Status status = {Status::Connected{}},
                     RemotePeer::ConnectionKind kind = RemotePeer::ConnectionKind::localNetwork,
                     std::optional<std::string> stable = std::nullopt) {
    return RemotePeer::make(std::move(id), std::move(stable), std::move(name), std::nullopt, std::move(status),
                            std::nullopt, std::nullopt, std::nullopt, kind, {}, std::nullopt);
}

std::vector<std::string> rulesIDs(const std::vector<RemotePeer>& peers) {
    std::vector<std::string> ids;
    for (const RemotePeer& peer : peers) ids.push_back(peer.id);
    return ids;
}

TEST(RemoteDevicesPaneRules, VisiblePeersFollowFilterAndTrimmedSearchOverDisplayNames) {
    const std::vector<RemotePeer> roster{
        rulesPeer("lan:a", "Ana's Phone", {Status::Connected{}}, RemotePeer::ConnectionKind::localNetwork, "AAAA-11Q7"),
        rulesPeer("lan:b", "Ana's Phone", {Status::Connected{}}, RemotePeer::ConnectionKind::localNetwork, "BBBB-22Z9"),
        rulesPeer("lan:c", "Café", {Status::Discovered{}}),
        rulesPeer("lan:d", "Prop Phone"),
    };
    const RemoteRoster::RemoteDisplayNames names(roster);
    struct Case {
        const char* what;
        RemoteRosterFilter filter;
        std::optional<std::string> selected;
        std::string search;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"everything", RemoteRosterFilter::all, std::nullopt, "", {"lan:a", "lan:b", "lan:c", "lan:d"}},
        {"blanks narrow nothing", RemoteRosterFilter::all, std::nullopt, "   ", {"lan:a", "lan:b", "lan:c", "lan:d"}},
        {"blanks around are trimmed", RemoteRosterFilter::all, std::nullopt, "  prop \n", {"lan:d"}},
        {"letter case is ignored", RemoteRosterFilter::all, std::nullopt, "PROP PHONE", {"lan:d"}},
        {"upper-case accent matches", RemoteRosterFilter::all, std::nullopt, "CAFÉ", {"lan:c"}},
        {"an accent is not ignored", RemoteRosterFilter::all, std::nullopt, "Cafe", {}},
        {"a namesake's short id finds it", RemoteRosterFilter::all, std::nullopt, "22z9", {"lan:b"}},
        {"no match leaves nothing", RemoteRosterFilter::all, std::nullopt, "tablet", {}},
        {"only inspected", RemoteRosterFilter::onlyInspected, "lan:c", "", {"lan:c"}},
        {"only inspected with nothing selected", RemoteRosterFilter::onlyInspected, std::nullopt, "", {}},
        {"only inspected and a search that misses it", RemoteRosterFilter::onlyInspected, "lan:c", "prop", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rulesIDs(RemoteDevicesPaneRules::visiblePeers(roster, names, c.filter, c.selected, c.search)),
                  c.expected)
            << c.what;
    }
}

TEST(RemoteDevicesPaneRules, RememberedListReadsTrimmedIDsAndWritesTheCanonicalForm) {
    struct Case {
        const char* what;
        std::string stored;
        std::string stableID;
        bool expanded;
        std::string written;
    };
    const std::vector<Case> cases{
        {"first id", "", "A1", true, "A1"},
        {"sorted in plain order", "A1", "0B", true, "0B\nA1"},
        {"closing removes", "0B\nA1", "A1", false, "0B"},
        {"blank lines and a trailing feed are dropped", "\n0B\n\nA1\n", "C3", true, "0B\nA1\nC3"},
        // Blanks around an id are stored trimmed, since reading trims them: it reopens.
        {"an id with blanks is stored trimmed", "", " X7 ", true, "X7"},
        {"and is removed trimmed", "X7", " X7 ", false, ""},
        // A line feed inside an id would read back as two ids: such an id is not remembered.
        {"an id with a line feed is not remembered", "A1", "X7\nY8", true, "A1"},
        {"nor does closing it touch the others", "A1\nX7\nY8", "X7\nY8", false, "A1\nX7\nY8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteDevicesPaneRules::afterToggle(c.stored, c.stableID, c.expanded), c.written) << c.what;
    }
    EXPECT_EQ(RemoteDevicesPaneRules::rememberedIDs(" X7 \n\nA1\n"), (std::set<std::string>{"A1", "X7"}));
    EXPECT_TRUE(RemoteDevicesPaneRules::rememberedIDs("").empty());
}

TEST(RemoteDevicesPaneRules, RowStatusWordsOfflineLineAndCheckbox) {
    using Kind = RemotePeer::ConnectionKind;
    struct Case {
        const char* what;
        RemotePeer peer;
        bool checked;
        std::string status;
        bool checkboxEnabled;
        std::string offlineText;
    };
    RemotePeer remoteMode = rulesPeer("lan:r", "Remote", {Status::Offline{}});
    remoteMode.isInRemoteMode = true;
    RemotePeer reconnecting = rulesPeer("lan:q", "Q", {Status::Reconnecting{}});
    const std::vector<Case> cases{
        {"failed nearby", rulesPeer("lan:f", "F", {Status::Failed{"Timed out"}}), false,
         "Couldn't connect \u2014 click to try again", false, "Couldn't connect \u2014 click to try again"},
        {"failed nearby needing an update",
         rulesPeer("lan:u", "U", {Status::Failed{"Update VeskController to connect."}}), false,
         "Update VeskController to connect.", false, "Update VeskController to connect."},
        {"failed relay says its link status", rulesPeer("relay:f", "F", {Status::Failed{"Gone"}}, Kind::relay), false,
         "Gone", false, "Gone"},
        {"discovered and checked", rulesPeer("lan:d", "D", {Status::Discovered{}}), true, "Offline", true,
         "Offline \u2014 GO won't reach it"},
        {"discovered, unchecked", rulesPeer("lan:d", "D", {Status::Discovered{}}), false, "Available", false,
         "Available"},
        {"offline and checked", rulesPeer("lan:o", "O", {Status::Offline{}}), true, "Offline", true,
         "Offline \u00b7 GO won't reach it"},
        {"in Remote Mode, checked", remoteMode, true, "In Remote Mode", true,
         "In Remote Mode \u00b7 GO won't reach it"},
        {"connected", rulesPeer("lan:c", "C"), false, "Connected", true, "Connected"},
        {"reconnecting", reconnecting, false, "Reconnecting\u2026", false, "Reconnecting\u2026"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteDevicesPaneRules::statusText(c.peer, c.checked), c.status) << c.what;
        EXPECT_EQ(RemoteDevicesPaneRules::checkboxEnabled(c.peer, c.checked), c.checkboxEnabled) << c.what;
        EXPECT_EQ(RemoteDevicesPaneRules::offlineLine(c.peer, c.checked).text, c.offlineText) << c.what;
    }
    EXPECT_TRUE(RemoteDevicesPaneRules::offlineLine(reconnecting, false).spins);
    const auto blocked = RemoteDevicesPaneRules::offlineLine(remoteMode, true);
    EXPECT_EQ(blocked.symbol, "iphone.and.arrow.forward");
    EXPECT_EQ(blocked.help, RemoteDevicesPaneRules::remoteModeHelp);
    EXPECT_EQ(RemoteDevicesPaneRules::offlineLine(rulesPeer("lan:o", "O", {Status::Offline{}}), true).symbol,
              "wifi.slash");
}

TEST(RemoteDevicesPaneRules, PrimaryActionAndSpokenLabelOfTheRow) {
    using Kind = RemotePeer::ConnectionKind;
    using Action = RemoteRosterPrimaryAction;
    EXPECT_EQ(RemoteDevicesPaneRules::primaryAction(rulesPeer("lan:a", "A", {Status::Failed{"x"}})), Action::connect);
    EXPECT_EQ(RemoteDevicesPaneRules::primaryAction(rulesPeer("lan:a", "A", {Status::Discovered{}})), Action::connect);
    EXPECT_EQ(RemoteDevicesPaneRules::primaryAction(rulesPeer("lan:a", "A", {Status::Offline{}})), Action::focus);
    EXPECT_EQ(RemoteDevicesPaneRules::primaryAction(rulesPeer("relay:a", "A", {Status::Failed{"x"}}, Kind::relay)),
              Action::focus);

    RemotePeer relayPhone = rulesPeer("relay:p", "Relay phone", {Status::Connected{}}, Kind::relay);
    EXPECT_EQ(RemoteDevicesPaneRules::accessibilityLabel(relayPhone, "Relay phone", Action::focus, false),
              "Focus Relay phone, Connected, control and state only");
    RemotePeer stage = rulesPeer("relay:s", "Stage", {Status::Connected{}}, Kind::relay);
    EXPECT_EQ(RemoteDevicesPaneRules::accessibilityLabel(stage, "Stage", Action::focus, false),
              "Focus Stage, Connected, Relay, control and state only");
    RemotePeer placeholder = RemotePeer::savedPlaceholder("missing:S1", "S1", "Prop", Kind::localNetwork);
    EXPECT_EQ(
        RemoteDevicesPaneRules::accessibilityLabel(placeholder, "Prop", Action::focus, true).rfind("Offline Prop, ", 0),
        0u);
    EXPECT_EQ(RemoteDevicesPaneRules::primaryHelp(placeholder, "Prop", Action::focus), "Prop is offline");
    EXPECT_EQ(RemoteDevicesPaneRules::primaryHelp(stage, "Stage", Action::connect),
              "Connect Stage without clearing the checked devices");

    WireState recording{.stateSeq = 1, .deviceName = "R", .timelineRevision = "rev", .step = 1, .surface = "s"};
    recording.takeState = WireTakeState::recording;
    recording.recordFrameRate = 24;
    RemotePeer rolling = RemotePeer::make("lan:r", std::nullopt, "R", std::nullopt, {Status::Connected{}}, std::nullopt,
                                          recording, std::nullopt, Kind::localNetwork, {}, std::nullopt);
    EXPECT_EQ(RemoteDevicesPaneRules::accessibilityLabel(rolling, "R", Action::focus, false),
              "Focus R, Connected, Recording a take: 24 fps");
    recording.timelineRevision.reset();
    rolling.state = recording;
    EXPECT_FALSE(RemoteDevicesPaneRules::recordingFrameRate(rolling));
}

}  // namespace
}  // namespace vesk
