#include "RemoteSurfaceModel/Presentation/RemoteRosterView.hpp"

#include "ControllerCore/Engine/PhonePresentation.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <cmath>

namespace vesk::RemoteRoster {

bool isConnectedControlledPeer(const RemotePeer& peer, const std::set<std::string>& controlledIDs) {
    return peer.status.isConnected() && controlledIDs.contains(peer.id);
}

std::vector<RemotePeer> connectedControlledPeers(const std::vector<RemotePeer>& peers,
                                                 const std::set<std::string>& controlledIDs) {
    std::vector<RemotePeer> result;
    for (const RemotePeer& peer : peers) {
        if (isConnectedControlledPeer(peer, controlledIDs)) result.push_back(peer);
    }
    return result;
}

std::vector<std::string> connectedControlledPeerIDs(const std::vector<RemotePeer>& peers,
                                                    const std::set<std::string>& controlledIDs) {
    std::vector<std::string> result;
    for (const RemotePeer& peer : peers) {
        if (isConnectedControlledPeer(peer, controlledIDs)) result.push_back(peer.id);
    }
    return result;
}

std::vector<RemoteCommandTargetReport> commandTargetReports(const std::vector<RemotePeer>& peers,
                                                            const std::set<std::string>& controlledIDs) {
    std::vector<RemoteCommandTargetReport> result;
    for (const RemotePeer& peer : peers) {
        if (!isConnectedControlledPeer(peer, controlledIDs)) continue;
        result.push_back({peer.id, peer.state ? std::optional<WireState>(*peer.state) : std::nullopt});
    }
    return result;
}

bool isAnyControlledPeerInTake(const std::vector<RemotePeer>& peers, const std::set<std::string>& controlledIDs) {
    for (const RemotePeer& peer : peers) {
        if (!isConnectedControlledPeer(peer, controlledIDs) || !peer.state || !peer.state->takeState) continue;
        switch (*peer.state->takeState) {
            case WireTakeState::starting:
            case WireTakeState::recording:
            case WireTakeState::finishing:
                return true;
            case WireTakeState::idle:
            case WireTakeState::sheetOpen:
                break;
        }
    }
    return false;
}

std::vector<RemotePeer> peersInIDOrder(const std::vector<RemotePeer>& peers, const std::vector<std::string>& ids) {
    std::unordered_map<std::string_view, const RemotePeer*> firstByID;
    for (const RemotePeer& peer : peers) firstByID.try_emplace(peer.id, &peer);
    std::vector<RemotePeer> result;
    for (const std::string& id : ids) {
        if (const auto it = firstByID.find(id); it != firstByID.end()) result.push_back(*it->second);
    }
    return result;
}

std::vector<RemotePeer> rosterPeers(const RemoteRosterView& view) {
    std::vector<RemotePeer> roster =
        RemotePeer::collapseByStableDevice(view.peers, view.selectedID, view.controlledIDs, view.recipientIDs);
    RemotePeer::sortForDisplay(roster);
    return roster;
}

std::vector<RemotePeer> rosterPeersWithPlaceholders(const RemoteRosterView& view) {
    std::vector<RemotePeer> roster =
        RemotePeer::collapseByStableDevice(view.peers, view.selectedID, view.controlledIDs, view.recipientIDs);
    // One stable sort of the roster followed by its placeholders orders ties
    // exactly as sorting the roster and then the whole list again would.
    roster.insert(roster.end(), view.placeholders.begin(), view.placeholders.end());
    RemotePeer::sortForDisplay(roster);
    return roster;
}

RemoteDisplayNames::RemoteDisplayNames(const std::vector<RemotePeer>& rosterWithPlaceholders) {
    std::vector<const RemotePeer*> entries;
    entries.reserve(rosterWithPlaceholders.size());
    for (const RemotePeer& peer : rosterWithPlaceholders) entries.push_back(&peer);
    count(entries);
}

RemoteDisplayNames::RemoteDisplayNames(const RemoteRosterView& view) {
    // Counting names needs the roster's entries, not their order.
    const std::vector<std::size_t> roster =
        RemotePeer::collapsedIndices(view.peers, view.selectedID, view.controlledIDs, view.recipientIDs);
    std::vector<const RemotePeer*> entries;
    entries.reserve(roster.size() + view.placeholders.size());
    for (const std::size_t index : roster) entries.push_back(&view.peers[index]);
    for (const RemotePeer& placeholder : view.placeholders) entries.push_back(&placeholder);
    count(entries);
}

void RemoteDisplayNames::count(const std::vector<const RemotePeer*>& entries) {
    // Each distinct name is folded once.
    countByFoldedName_.reserve(entries.size());
    std::unordered_map<std::string_view, std::string> foldedByName;
    foldedByName.reserve(entries.size());
    for (const RemotePeer* peer : entries) {
        auto [it, inserted] = foldedByName.try_emplace(peer->name);
        if (inserted) it->second = PhonePresentation::foldedName(peer->name);
        ++countByFoldedName_[it->second];
    }
    countByName_.reserve(foldedByName.size());
    for (const auto& [name, folded] : foldedByName) countByName_.emplace(name, countByFoldedName_[folded]);
}

int RemoteDisplayNames::namesakes(const std::string& name) const {
    if (const auto it = countByName_.find(name); it != countByName_.end()) return it->second;
    const auto it = countByFoldedName_.find(PhonePresentation::foldedName(name));
    return it == countByFoldedName_.end() ? 0 : it->second;
}

std::string RemoteDisplayNames::displayName(const RemotePeer& peer) const {
    if (namesakes(peer.name) <= 1) return peer.name;
    const std::string suffix = PhonePresentation::shortIDTag(peer.stableDeviceID.value_or(peer.id));
    if (suffix.empty()) return peer.name;
    return WireText::isolatedForAppending(peer.name) + " \u00B7 " + suffix;
}

std::string displayName(const RemotePeer& peer, const RemoteRosterView& view) {
    return RemoteDisplayNames(view).displayName(peer);
}

std::vector<std::string> connectedControlledPeerNames(const RemoteRosterView& view) {
    const RemoteDisplayNames names(view);
    std::vector<std::string> result;
    for (const RemotePeer& peer : view.peers) {
        if (isConnectedControlledPeer(peer, view.controlledIDs)) result.push_back(names.displayName(peer));
    }
    return result;
}

bool mediaCommandsHaveTargets(bool targetsSelectedDeviceOnly, bool hasConnectedSelection,
                              const std::vector<RemotePeer>& peers, const std::set<std::string>& controlledIDs) {
    if (targetsSelectedDeviceOnly) return hasConnectedSelection;
    for (const RemotePeer& peer : peers) {
        if (isConnectedControlledPeer(peer, controlledIDs)) return true;
    }
    return false;
}

WireTextSizeReadout textSizeReadout(const std::vector<RemotePeer>& peers,
                                    const std::function<bool(const std::string&)>& isControlled) {
    std::vector<std::optional<std::int64_t>> percents;
    for (const RemotePeer& peer : peers) {
        if (!isControlled(peer.id)) continue;
        percents.push_back(peer.state ? peer.state->textSizePercent : std::nullopt);
    }
    return WireTextSizeReadout::combining(percents);
}

std::pair<double, bool> brightnessReadout(const std::vector<RemotePeer>& peers,
                                          const std::set<std::string>& controlledIDs,
                                          const std::optional<std::string>& selectedID) {
    std::optional<double> first;
    bool mixed = false;
    for (const RemotePeer& peer : peers) {
        if (!isConnectedControlledPeer(peer, controlledIDs) || !peer.state) continue;
        if (!first) {
            first = peer.state->brightness;
        } else if (std::abs(peer.state->brightness - *first) > 0.0005) {
            mixed = true;
        }
    }
    if (first) return {*first, mixed};
    if (selectedID) {
        for (const RemotePeer& peer : peers) {
            if (peer.id != *selectedID) continue;
            if (peer.state) return {peer.state->brightness, false};
            break;
        }
    }
    return {1.0, false};
}

std::optional<std::string> disconnectedDevicesText(const RemoteAnnouncedDevices& previous,
                                                   const RemoteAnnouncedDevices& current,
                                                   const std::function<bool(const std::string&)>& isRecipient) {
    std::vector<const std::string*> names;
    for (const auto& [id, name] : previous) {
        if (!current.contains(id) && isRecipient(id)) names.push_back(&name);
    }
    if (names.empty()) return std::nullopt;
    if (names.size() == 1) return *names.front() + " disconnected";
    return std::to_string(names.size()) + " devices disconnected";
}

std::optional<std::string> notRespondingDevicesText(const RemoteAnnouncedDevices& previous,
                                                    const RemoteAnnouncedDevices& current) {
    std::vector<const std::string*> names;
    for (const auto& [id, name] : current) {
        if (!previous.contains(id)) names.push_back(&name);
    }
    if (names.empty()) return std::nullopt;
    if (names.size() == 1) return *names.front() + " is not responding";
    return std::to_string(names.size()) + " devices are not responding";
}

std::string spokenBeatPosition(std::string_view label) {
    constexpr std::string_view separator = " / ";
    const std::size_t at = label.find(separator);
    if (at == std::string_view::npos) return std::string(label);
    const std::string_view first = label.substr(0, at);
    const std::string_view second = label.substr(at + separator.size());
    if (second.find(separator) != std::string_view::npos) return std::string(label);
    return "Beat " + std::string(first) + " of " + std::string(second);
}

}  // namespace vesk::RemoteRoster
