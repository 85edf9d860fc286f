#pragma once

#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteWireProtocol/WireState.hpp"
#include "RemoteWireProtocol/WireTextSizeReadout.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk {

// What a pane learns about one command target: its id and last reported state.
struct RemoteCommandTargetReport {
    std::string id;
    std::optional<WireState> state;
    friend bool operator==(const RemoteCommandTargetReport&, const RemoteCommandTargetReport&) = default;
};

// The published state the roster facts are derived from, borrowed from a
// controller for the length of one call: nothing here is kept.
struct RemoteRosterView {
    const std::vector<RemotePeer>& peers;
    const std::optional<std::string>& selectedID;
    // The ids checked as command recipients.
    const std::set<std::string>& controlledIDs;
    // The ids that count as command recipients when the roster picks one link
    // per device: the surface model's own, richer test; for any other
    // controller, the checked ids.
    const std::set<std::string>& recipientIDs;
    // Offline stand-ins for saved group members that no link carries (only the
    // surface model has them).
    const std::vector<RemotePeer>& placeholders;
};

// Roster-level facts every pane reads, each a pure function of the state it is
// given, so that every controller, fake or real, answers them alike.
namespace RemoteRoster {

bool isConnectedControlledPeer(const RemotePeer& peer, const std::set<std::string>& controlledIDs);
// In `peers` order.
std::vector<RemotePeer> connectedControlledPeers(const std::vector<RemotePeer>& peers,
                                                 const std::set<std::string>& controlledIDs);
std::vector<std::string> connectedControlledPeerIDs(const std::vector<RemotePeer>& peers,
                                                    const std::set<std::string>& controlledIDs);
std::vector<RemoteCommandTargetReport> commandTargetReports(const std::vector<RemotePeer>& peers,
                                                            const std::set<std::string>& controlledIDs);
// A connected checked device is starting, recording or finishing a take.
bool isAnyControlledPeerInTake(const std::vector<RemotePeer>& peers, const std::set<std::string>& controlledIDs);
// For each id in order, the first peer with that id; ids without one are skipped.
std::vector<RemotePeer> peersInIDOrder(const std::vector<RemotePeer>& peers, const std::vector<std::string>& ids);

// One entry per durable device (the link that is a recipient, connected,
// checked, focused, nearby, then the smaller id), in display order.
std::vector<RemotePeer> rosterPeers(const RemoteRosterView& view);
// The roster and the saved-group placeholders, in display order.
std::vector<RemotePeer> rosterPeersWithPlaceholders(const RemoteRosterView& view);

// The names a roster shows. A name that more than one roster entry carries
// (letter case and accents ignored) gets a suffix from the device's stable id,
// or its id: " · " and its last four letters or digits, upper-cased.
// Build it once per roster and ask it for every row.
class RemoteDisplayNames {
public:
    explicit RemoteDisplayNames(const std::vector<RemotePeer>& rosterWithPlaceholders);
    // The names of the roster and placeholders `view` gives: the same as from
    // `rosterPeersWithPlaceholders(view)`, without copying or ordering a peer.
    explicit RemoteDisplayNames(const RemoteRosterView& view);
    std::string displayName(const RemotePeer& peer) const;

private:
    void count(const std::vector<const RemotePeer*>& entries);
    int namesakes(const std::string& name) const;

    std::unordered_map<std::string, int> countByFoldedName_;
    // The same counts by each roster name as written, so that naming a roster
    // row folds no name again.
    std::unordered_map<std::string, int> countByName_;
};

// A single peer's display name; a pane that names many builds RemoteDisplayNames once.
std::string displayName(const RemotePeer& peer, const RemoteRosterView& view);
std::vector<std::string> connectedControlledPeerNames(const RemoteRosterView& view);

// With media going to the focused device only, whether it is connected;
// otherwise whether some checked device is connected.
bool mediaCommandsHaveTargets(bool targetsSelectedDeviceOnly, bool hasConnectedSelection,
                              const std::vector<RemotePeer>& peers, const std::set<std::string>& controlledIDs);

// The checked devices' text size: each controlled peer's reported percent, in
// `peers` order, combined.
WireTextSizeReadout textSizeReadout(const std::vector<RemotePeer>& peers,
                                    const std::function<bool(const std::string&)>& isControlled);
// The checked connected devices' brightness (the first, mixed when another
// differs by more than 0.0005); without one, the selected device's, else 1.0.
std::pair<double, bool> brightnessReadout(const std::vector<RemotePeer>& peers,
                                          const std::set<std::string>& controlledIDs,
                                          const std::optional<std::string>& selectedID);

// Announcement tables: device id to display name.
using RemoteAnnouncedDevices = std::map<std::string, std::string>;
// Recipients that left the connected table: "<name> disconnected" or "<n> devices disconnected".
std::optional<std::string> disconnectedDevicesText(const RemoteAnnouncedDevices& previous,
                                                   const RemoteAnnouncedDevices& current,
                                                   const std::function<bool(const std::string&)>& isRecipient);
// Devices new in the not-responding table: "<name> is not responding" or "<n> devices are not responding".
std::optional<std::string> notRespondingDevicesText(const RemoteAnnouncedDevices& previous,
                                                    const RemoteAnnouncedDevices& current);
// "3 / 12" is spoken "Beat 3 of 12"; any other label as it is.
std::string spokenBeatPosition(std::string_view label);

}  // namespace RemoteRoster
}  // namespace vesk
