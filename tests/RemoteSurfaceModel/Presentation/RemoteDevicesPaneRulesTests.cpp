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

TEST(RemoteDevicesPaneRules, PrimaryActionConnectsOnlyADialableNearbyDevice) {
    using Kind = RemotePeer::ConnectionKind;
    using Action = RemoteRosterPrimaryAction;
    EXPECT_EQ(RemoteDevicesPaneRules::primaryAction(rulesPeer("lan:a", "A", {Status::Failed{"x"}})), Action::connect);
    EXPECT_EQ(RemoteDevicesPaneRules::primaryAction(rulesPeer("lan:a", "A", {Status::Discovered{}})), Action::connect);
    EXPECT_EQ(RemoteDevicesPaneRules::primaryAction(rulesPeer("lan:a", "A", {Status::Offline{}})), Action::focus);
    EXPECT_EQ(RemoteDevicesPaneRules::primaryAction(rulesPeer("relay:a", "A", {Status::Failed{"x"}}, Kind::relay)),
              Action::focus);
}

}  // namespace
}  // namespace vesk
