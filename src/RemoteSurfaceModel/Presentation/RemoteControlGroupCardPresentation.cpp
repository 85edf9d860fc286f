/*
 * Builds the texts of a saved group's card by comparing its members with the current peers. A
 * member and a peer belong together when their stable device identities are equal and the peer is
 * connected. Nothing is kept between calls, so the texts are only as fresh as the peers passed in.
 */
#include "RemoteSurfaceModel/Presentation/RemoteControlGroupCardPresentation.hpp"

#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>
#include <set>

namespace vesk {

RemoteControlGroupCardPresentation RemoteControlGroupCardPresentation::make(const RemoteSavedControlGroup& group,
                                                                            const std::vector<RemotePeer>& peers,
                                                                            const std::string& connectedLabel) {
    const std::string online = std::to_string(onlineMemberCount(group, peers));
    const std::string total = std::to_string(group.members.size());
    RemoteControlGroupCardPresentation card;
    card.onlineText = online + "/" + total + " online";
    card.onlineAccessibilityLabel = online + " of " + total + " online";
    card.disclosureLabel = "Control Group: " + group.name + " \u00b7 " + connectedLabel;
    card.recallLabel = "Recall " + group.name;
    card.editLabel = "Edit " + group.name;
    card.deleteLabel = "Delete " + group.name;
    return card;
}

// Collecting identities in a set first means two connected peers with one identity raise the count
// once: three members, two of them matched, give 2. Peers without a stable identity are skipped.
int RemoteControlGroupCardPresentation::onlineMemberCount(const RemoteSavedControlGroup& group,
                                                          const std::vector<RemotePeer>& peers) {
    std::set<std::string> online;
    for (const RemotePeer& peer : peers) {
        if (peer.status.isConnected() && peer.stableDeviceID) online.insert(*peer.stableDeviceID);
    }
    return static_cast<int>(std::count_if(group.members.begin(), group.members.end(),
                                          [&](const auto& member) { return online.contains(member.stableDeviceID); }));
}

std::string RemoteControlGroupCardPresentation::memberLine(
    const RemoteSavedControlGroupMember& member, const std::vector<RemotePeer>& peers,
    const std::function<std::string(const RemotePeer&)>& displayName) {
    std::vector<RemotePeer> candidates;
    for (const RemotePeer& peer : peers) {
        if (peer.status.isConnected() && peer.stableDeviceID == member.stableDeviceID) candidates.push_back(peer);
    }
    // The roster name is asked for only when the candidates resolve to one device. With none
    // resolved, an empty list means offline, and a list with entries means connected peers compete
    // for this identity.
    if (const std::optional<RemotePeer> sole = RemotePeer::soleDevicePeer(candidates)) return displayName(*sole);
    return WireText::isolatedForAppending(member.lastKnownDisplayName) + " \u00b7 " +
           (candidates.empty() ? "offline" : "identity conflict");
}

}  // namespace vesk
