/*
 * Checks the texts on a saved control group's card and the line shown for one member. Saved
 * members are matched to live peers by stable identity, not by peer ID or name, and the tests
 * build peers that share, lack or mismatch that identity. One helper makes the peers, and no state
 * passes between the tests.
 */
#include "RemoteSurfaceModel/Presentation/RemoteControlGroupCardPresentation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

// Peers are connected unless a status is given. The connection kind is localNetwork even for
// "relay:" IDs, so only ID, identity, name and status vary.
RemotePeer groupCardPeer(std::string id, std::optional<std::string> stable, std::string name,
                         RemotePeer::ConnectionStatus status = {RemotePeer::ConnectionStatus::Connected{}}) {
    return RemotePeer::make(std::move(id), std::move(stable), std::move(name), std::nullopt, std::move(status),
                            std::nullopt, std::nullopt, std::nullopt, RemotePeer::ConnectionKind::localNetwork, {},
                            std::nullopt);
}

TEST(RemoteControlGroupCardPresentation, OnlineCountAndTexts) {
    RemoteSavedControlGroup group;
    group.name = "Stage";
    group.members = {{"A", "Ana"}, {"B", "Bea"}, {"C", "Cy"}};
    // Of these five peers only Ana counts: Bea is offline, X is not a member, and the last has no
    // identity to match. Cy has no peer at all.
    const std::vector<RemotePeer> peers{groupCardPeer("lan:a", "A", "Ana"),
                                        // Two routes of one member count it once.
                                        groupCardPeer("relay:a", "A", "Ana"),
                                        groupCardPeer("lan:b", "B", "Bea", {RemotePeer::ConnectionStatus::Offline{}}),
                                        groupCardPeer("lan:x", "X", "Stranger"),
                                        groupCardPeer("lan:n", std::nullopt, "No identity")};
    EXPECT_EQ(RemoteControlGroupCardPresentation::onlineMemberCount(group, peers), 1);
    EXPECT_EQ(RemoteControlGroupCardPresentation::onlineMemberCount(group, {}), 0);

    // The passed "1/3" agrees with one member online out of three; the accessibility label expects
    // it in words, as "1 of 3".
    const RemoteControlGroupCardPresentation card = RemoteControlGroupCardPresentation::make(group, peers, "1/3");
    EXPECT_EQ(card.onlineText, "1/3 online");
    EXPECT_EQ(card.onlineAccessibilityLabel, "1 of 3 online");
    EXPECT_EQ(card.disclosureLabel, "Control Group: Stage \u00b7 1/3");
    EXPECT_EQ(card.recallLabel, "Recall Stage");
    EXPECT_EQ(card.editLabel, "Edit Stage");
    EXPECT_EQ(card.deleteLabel, "Delete Stage");
}

TEST(RemoteControlGroupCardPresentation, MemberLineNamesTheOneConnectedDeviceElseSaysWhyNot) {
    // The suffix shows whether a line went through this callback. Only the connected member's line
    // does; the other two use the saved name.
    const auto named = [](const RemotePeer& peer) { return peer.name + " (roster)"; };
    // Two connected peers claim identity B, so neither name can be chosen and the line reports a
    // conflict.
    const std::vector<RemotePeer> peers{groupCardPeer("lan:a", "A", "Ana now"), groupCardPeer("lan:b1", "B", "Bea one"),
                                        groupCardPeer("lan:b2", "B", "Bea two")};
    // The peer's current name, "Ana now", replaces the saved "Ana".
    EXPECT_EQ(RemoteControlGroupCardPresentation::memberLine({"A", "Ana"}, peers, named), "Ana now (roster)");
    EXPECT_EQ(RemoteControlGroupCardPresentation::memberLine({"C", "Cy"}, peers, named), "Cy \u00b7 offline");
    EXPECT_EQ(RemoteControlGroupCardPresentation::memberLine({"B", "Bea"}, peers, named),
              "Bea \u00b7 identity conflict");
}

}  // namespace
}  // namespace vesk
