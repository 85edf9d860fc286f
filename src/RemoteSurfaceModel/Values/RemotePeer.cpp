/*
 * Builds peer values from engine snapshots, saved group members and stored names, then filters,
 * orders and collapses lists of them. One device can have several links, each a peer with its own
 * id; the stable device id ties them together when hasDurableIdentity is set. Ordering and
 * collapsing first work out indexes into the caller's list, and the functions that give peers then
 * move or copy by those indexes. Peers hold no reference to the snapshot they came from, so a
 * changed snapshot needs a new peer.
 */
#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include "Foundation/Overloaded.hpp"
#include "RemoteSurfaceModel/Values/RemoteNameCollation.hpp"
#include "RemoteWireProtocol/WirePlatform.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>
#include <unordered_map>

namespace vesk {
namespace {

// Blank text gives none rather than an empty id, so that links with blank ids are not keyed
// together as one device.
std::optional<std::string> trimmedStableID(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmed(WireText::trimmedOfUnicodeWhiteSpace(*text));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace

// The fold loses detail: Syncing becomes Connecting, NotResponding becomes Connected and
// Disconnected becomes Discovered. A peer therefore keeps the engine's own status beside this one.
// There is no catch-all case, so a new engine status does not compile until it is given a place
// here.
RemotePeer::ConnectionStatus RemotePeer::ConnectionStatus::fromLinkStatus(const PhoneLinkStatus& status) {
    using S = PhoneLinkStatus;
    return std::visit(Overloaded{
                          [](const S::Offline& offline) { return ConnectionStatus{Offline{offline.lastSeen}}; },
                          [](const S::Failed& failed) { return ConnectionStatus{Failed{failed.message}}; },
                          [](const S::Available&) { return ConnectionStatus{Discovered{}}; },
                          [](const S::Connecting&) { return ConnectionStatus{Connecting{}}; },
                          [](const S::Syncing&) { return ConnectionStatus{Connecting{}}; },
                          [](const S::Connected&) { return ConnectionStatus{Connected{}}; },
                          // Quiet but not dropped: still a recipient; the detail line tells.
                          [](const S::NotResponding&) { return ConnectionStatus{Connected{}}; },
                          [](const S::Reconnecting&) { return ConnectionStatus{Reconnecting{}}; },
                          [](const S::Disconnected&) { return ConnectionStatus{Discovered{}}; },
                          [](const S::IdentityConflict&) { return ConnectionStatus{IdentityConflict{}}; },
                      },
                      status.value);
}

// Not an inverse of fromLinkStatus: a NotResponding link folded to Connected comes back as plain
// Connected. Use it where no engine status exists, as make and savedPlaceholder do.
PhoneLinkStatus RemotePeer::ConnectionStatus::linkStatus() const {
    using S = PhoneLinkStatus;
    return std::visit(Overloaded{
                          [](const Failed& failed) { return S{S::Failed{failed.message}}; },
                          [](const Offline& offline) { return S{S::Offline{offline.lastSeen}}; },
                          [](const Discovered&) { return S{S::Available{}}; },
                          [](const Connecting&) { return S{S::Connecting{}}; },
                          [](const Connected&) { return S{S::Connected{}}; },
                          [](const Reconnecting&) { return S{S::Reconnecting{}}; },
                          [](const IdentityConflict&) { return S{S::IdentityConflict{}}; },
                      },
                      value);
}

// The time and the context matter only for Offline, whose text depends on the last contact; the
// other labels are fixed or come from the failure.
std::string RemotePeer::ConnectionStatus::label(Date now, const PhoneDateContext& context) const {
    return std::visit(
        Overloaded{
            [](const Failed& failed) { return failed.message; },
            [&](const Offline& offline) { return PhonePresentation::statusText(offline.lastSeen, now, context); },
            [](const Discovered&) { return std::string("Available"); },
            [](const Connecting&) { return std::string("Connecting\u2026"); },
            [](const Connected&) { return std::string("Connected"); },
            [](const Reconnecting&) { return std::string("Reconnecting\u2026"); },
            [](const IdentityConflict&) { return std::string(IdentityConflict::label); },
        },
        value);
}

// A peer made from anything but an engine snapshot (a saved group's member, a stored name) holds its name to the
// rule the engine's names follow, so that no name of any length or make-up reaches a pane.
RemotePeer RemotePeer::make(std::string id, std::optional<std::string> stableDeviceID, std::string name,
                            std::optional<std::string> platform, ConnectionStatus status,
                            std::optional<PhoneLinkStatus> linkStatus, std::optional<WireState> state,
                            std::optional<PhoneRundown> rundown, ConnectionKind connectionKind,
                            std::vector<CommandRecordRef> recentCommands, std::optional<bool> previewAuthorized) {
    // Must come before the return, where status is moved into the peer: linkStatus() still needs
    // to read it. A status passed by the caller wins and is not checked against the folded one.
    PhoneLinkStatus link = linkStatus ? std::move(*linkStatus) : status.linkStatus();
    return RemotePeer{.id = std::move(id),
                      .stableDeviceID = trimmedStableID(stableDeviceID),
                      .hasDurableIdentity = true,
                      .name = WireText::cleanedOutsideText(name, WireText::deviceNameMaxBytes),
                      .platform = std::move(platform),
                      .status = std::move(status),
                      .linkStatus = std::move(link),
                      .state = std::move(state),
                      .rundown = std::move(rundown),
                      .connectionKind = connectionKind,
                      .recentCommands = std::move(recentCommands),
                      .previewAuthorized = previewAuthorized.value_or(true),
                      .isSavedOfflinePlaceholder = false,
                      .isInRemoteMode = false};
}

// Keeps both the folded status and the engine's full one. A stable id alone does not prove a known
// device, since a link without a reported identity uses its own id there; hasDurableIdentity tells
// the two apart.
RemotePeer RemotePeer::fromSnapshot(const PhoneSnapshot& snapshot) {
    std::string id = snapshot.id.description();
    // Without an identity the device reported, the link stands for itself.
    std::optional<std::string> stable = trimmedStableID(snapshot.physicalDeviceID ? snapshot.physicalDeviceID : id);
    // The id can be moved now because the stable id above took its own copy.
    return RemotePeer{.id = std::move(id),
                      .stableDeviceID = std::move(stable),
                      .hasDurableIdentity = snapshot.physicalDeviceID.has_value(),
                      .name = snapshot.displayName(),
                      .platform = snapshot.hello ? std::optional(snapshot.hello->platform) : std::nullopt,
                      .status = ConnectionStatus::fromLinkStatus(snapshot.status),
                      .linkStatus = snapshot.status,
                      .state = snapshot.state,
                      .rundown = snapshot.rundown,
                      .connectionKind = snapshot.id.route == PhoneID::Route::relay ? ConnectionKind::relay
                                                                                   : ConnectionKind::localNetwork,
                      .recentCommands = snapshot.recentCommands,
                      .previewAuthorized = snapshot.supportsPreview,
                      .isSavedOfflinePlaceholder = false,
                      .isInRemoteMode = snapshot.isInRemoteMode};
}

// The false previewAuthorized keeps canPreview() false even when the saved transport is the local
// network.
RemotePeer RemotePeer::savedPlaceholder(std::string connectionID, const std::string& stableDeviceID, std::string name,
                                        ConnectionKind connectionKind) {
    // No last contact is known here. Both status members are made from this one value, so they
    // agree.
    const ConnectionStatus offline{ConnectionStatus::Offline{std::nullopt}};
    return RemotePeer{.id = std::move(connectionID),
                      .stableDeviceID = trimmedStableID(stableDeviceID),
                      .hasDurableIdentity = true,
                      .name = WireText::cleanedOutsideText(name, WireText::deviceNameMaxBytes),
                      .platform = std::string(WirePlatform::ios),
                      .status = offline,
                      .linkStatus = offline.linkStatus(),
                      .state = std::nullopt,
                      .rundown = std::nullopt,
                      .connectionKind = connectionKind,
                      .recentCommands = {},
                      .previewAuthorized = false,
                      .isSavedOfflinePlaceholder = true,
                      .isInRemoteMode = false};
}

// Has to cover the snapshot fields that fromSnapshot reads, directly or through displayName().
// When fromSnapshot starts to read another field, add it here too, or a change in that field alone
// would count as no change.
bool RemotePeer::snapshotChangesPeer(const PhoneSnapshot& previous, const PhoneSnapshot& snapshot) {
    // Cheapest first; the state and the rundown are the large members.
    return previous.id != snapshot.id || previous.status != snapshot.status ||
           previous.supportsPreview != snapshot.supportsPreview || previous.isInRemoteMode != snapshot.isInRemoteMode ||
           previous.physicalDeviceID != snapshot.physicalDeviceID ||
           previous.advertisedName != snapshot.advertisedName || previous.lastStateName != snapshot.lastStateName ||
           previous.recentCommands != snapshot.recentCommands || previous.hello != snapshot.hello ||
           previous.state != snapshot.state || previous.rundown != snapshot.rundown;
}

// Works on the folded status, so a NotResponding link counts as connected and shows its own title
// even while the Remote Mode flag is set.
bool RemotePeer::showsRemoteMode() const {
    return isInRemoteMode && !status.isConnected() &&
           !std::holds_alternative<ConnectionStatus::IdentityConflict>(status.value);
}

// Takes the title from the engine status, not the folded one, so that statuses the fold merges,
// such as Connecting and Syncing, can still read differently.
std::string RemotePeer::statusDetail() const {
    return showsRemoteMode() ? remoteModeDetail : linkStatus.title();
}

RemoteScenePresentation RemotePeer::scenePresentation() const {
    std::optional<std::int64_t> count;
    if (state && state->beatCount) {
        // The count the device states wins over the rundown's size; the rundown serves when there
        // is no state or the state has no count.
        count = state->beatCount;
    } else if (rundown) {
        count = static_cast<std::int64_t>(rundown->beats.size());
    }
    // Without a state there is no scene name, so make() reports no scene whatever the rundown
    // holds, and the -1 does not reach a label.
    return RemoteScenePresentation::make(state ? state->sceneName : std::nullopt, state ? state->beatIndex : -1, count);
}

std::string RemotePeer::fallbackName(std::string_view id) {
    return "Device " + PhonePresentation::shortIDTag(id);
}

// A single candidate is returned as it is, even without a durable identity; the identity checks
// matter only from two on. For relay "b", relay "a" and nearby "z" of one device, the best goes
// from "b" to "a" to "z", since nearby beats a smaller id.
std::optional<RemotePeer> RemotePeer::soleDevicePeer(const std::vector<RemotePeer>& candidates) {
    if (candidates.empty()) return std::nullopt;
    if (candidates.size() == 1) return candidates.front();
    const RemotePeer& first = candidates.front();
    std::size_t nearby = 0;
    for (const RemotePeer& peer : candidates) {
        // The loop starts at the first peer itself, so its own durable flag is tested too. One
        // peer that does not fit rejects the whole list.
        if (!peer.hasDurableIdentity || peer.stableDeviceID != first.stableDeviceID) return std::nullopt;
        if (peer.connectionKind == ConnectionKind::localNetwork) ++nearby;
    }
    // Two nearby links under one stable id give no answer, while several relay links do: there the
    // smallest id wins.
    if (nearby > 1) return std::nullopt;
    const RemotePeer* best = &first;
    for (const RemotePeer& peer : candidates) {
        // The ids are compared only between links of the same kind. A relay link met after a
        // nearby one is passed over, so the result does not depend on the order of the candidates.
        if (peer.connectionKind != best->connectionKind) {
            if (peer.connectionKind == ConnectionKind::localNetwork) best = &peer;
        } else if (peer.id < best->id) {
            best = &peer;
        }
    }
    return *best;
}

namespace {

// The collator can call different names equivalent, such as "phone" and "Phone", so the second key
// decides between them. Two links with equivalent names and the same stable id come before each
// other in neither direction.
bool remotePeerDisplaysBefore(const PhoneNameCollator& collator, const RemotePeer& a, const RemotePeer& b) {
    const std::weak_ordering byName = collator.compare(a.name, b.name);
    if (byName != std::weak_ordering::equivalent) return byName == std::weak_ordering::less;
    return a.stableDeviceID.value_or(a.id) < b.stableDeviceID.value_or(b.id);
}

}  // namespace

std::vector<RemotePeer> RemotePeer::withoutHiddenDevices(const std::vector<RemotePeer>& peers,
                                                         const std::optional<std::set<std::string>>& hidden) {
    if (!hidden || hidden->empty()) return peers;
    std::vector<RemotePeer> shown;
    for (const RemotePeer& peer : peers) {
        // A link without a reported identity carries its own id as stable id, so an entry with
        // that id hides it as well.
        if (!peer.stableDeviceID || !hidden->contains(*peer.stableDeviceID)) shown.push_back(peer);
    }
    return shown;
}

// Compares one pair directly, while displayOrder compares prepared keys. Change the name rule or
// the tie rule in both, or single comparisons and sorted lists will disagree.
bool RemotePeer::displaysBefore(const RemotePeer& a, const RemotePeer& b) {
    return remotePeerDisplaysBefore(RemoteNameCollation::rosterCollator(), a, b);
}

void RemotePeer::sortForDisplay(std::vector<RemotePeer>& peers) {
    std::vector<RemotePeer> sorted;
    sorted.reserve(peers.size());
    // displayOrder has finished before the first move and returns plain numbers, so nothing still
    // looks into the peers being emptied. Each index comes once, so no peer is moved twice.
    for (const std::size_t index : displayOrder(peers)) sorted.push_back(std::move(peers[index]));
    peers = std::move(sorted);
}

std::vector<std::size_t> RemotePeer::displayOrder(const std::vector<RemotePeer>& peers) {
    // One collation key per peer instead of collating at every comparison.
    const PhoneNameCollator& collator = RemoteNameCollation::rosterCollator();
    // tieKey only views text inside the peers, so entries must not outlive or outlast a change to
    // the list; the function returns indexes alone.
    struct Entry {
        std::string nameKey;
        std::string_view tieKey;
        std::size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(peers.size());
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const RemotePeer& peer = peers[i];
        // Both branches name strings stored in the peer, so the view points at them. With
        // value_or, as in the pairwise comparison, it would point into a temporary string and
        // dangle after this statement.
        entries.push_back({collator.sortKey(peer.name), peer.stableDeviceID ? *peer.stableDeviceID : peer.id, i});
    }
    // Stability matters for links of one device with the same name: both of their keys are equal,
    // and they stay in the order given.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.nameKey != b.nameKey) return a.nameKey < b.nameKey;
        return a.tieKey < b.tieKey;
    });
    std::vector<std::size_t> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries) order.push_back(entry.index);
    return order;
}

// The rules run from strongest to weakest: controlled, connected, checked, selected, nearby,
// smaller id. A rule decides only when it holds for exactly one of the two. With neither
// controlled, a connected relay link beats a nearby, checked link that is not connected, because
// connection is asked before the other two.
bool RemotePeer::isPreferredRepresentative(const RemotePeer& a, const RemotePeer& b,
                                           const std::optional<std::string>& selectedID,
                                           const std::set<std::string>& checkedIDs,
                                           const std::set<std::string>& controlledIDs) {
    // None means the rule cannot tell the two apart and the next one is asked. When x and y
    // differ, x alone says whether a wins.
    const auto decide = [](bool x, bool y) -> std::optional<bool> {
        if (x == y) return std::nullopt;
        return x;
    };
    if (const auto d = decide(controlledIDs.contains(a.id), controlledIDs.contains(b.id))) return *d;
    if (const auto d = decide(a.status.isConnected(), b.status.isConnected())) return *d;
    if (const auto d = decide(checkedIDs.contains(a.id), checkedIDs.contains(b.id))) return *d;
    if (selectedID) {
        if (const auto d = decide(a.id == *selectedID, b.id == *selectedID)) return *d;
    }
    if (const auto d = decide(a.connectionKind == ConnectionKind::localNetwork,
                              b.connectionKind == ConnectionKind::localNetwork)) {
        return *d;
    }
    // Equal ids give false both ways, which keeps this a strict order.
    return a.id < b.id;
}

// For device A by relay, device B, then A nearby, with nothing else to choose by, the first pass
// records A at 0 and B at 1, then moves A to 2. The second pass gives 2, 1: A keeps its first
// place but is shown by its nearby link. The indexes therefore need not ascend.
std::vector<std::size_t> RemotePeer::collapsedIndices(const std::vector<RemotePeer>& peers,
                                                      const std::optional<std::string>& selectedID,
                                                      const std::set<std::string>& checkedIDs,
                                                      const std::set<std::string>& controlledIDs) {
    // The best link of each durable device, found in one pass; its row sits
    // where the device first appears.
    std::unordered_map<std::string_view, std::size_t> best;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const RemotePeer& peer = peers[i];
        // Both tests are needed: a link-only peer has a stable id without a durable identity, and
        // a blank reported identity leaves the flag set with no stable id. Such peers are not
        // grouped.
        if (!peer.hasDurableIdentity || !peer.stableDeviceID) continue;
        // The map's keys view the peers' own strings, which stay put because the list is not
        // changed here.
        const auto [it, inserted] = best.try_emplace(*peer.stableDeviceID, i);
        // The newcomer must win outright; otherwise the earlier link stays.
        if (!inserted && isPreferredRepresentative(peer, peers[it->second], selectedID, checkedIDs, controlledIDs)) {
            it->second = i;
        }
    }
    std::vector<std::size_t> result;
    result.reserve(peers.size());
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const RemotePeer& peer = peers[i];
        if (!peer.hasDurableIdentity || !peer.stableDeviceID) {
            result.push_back(i);
            continue;
        }
        const auto it = best.find(*peer.stableDeviceID);
        if (it == best.end()) continue;  // the device's row is already placed
        result.push_back(it->second);
        best.erase(it);
    }
    return result;
}

std::vector<RemotePeer> RemotePeer::collapseByStableDevice(const std::vector<RemotePeer>& peers,
                                                           const std::optional<std::string>& selectedID,
                                                           const std::set<std::string>& checkedIDs,
                                                           const std::set<std::string>& controlledIDs) {
    std::vector<RemotePeer> result;
    for (const std::size_t index : collapsedIndices(peers, selectedID, checkedIDs, controlledIDs)) {
        result.push_back(peers[index]);
    }
    return result;
}

namespace RemotePeerList {

std::vector<std::string> sortedCommonIDs(const std::vector<RemotePeer>& peers, const std::set<std::string>& ids) {
    std::set<std::string> common;
    for (const RemotePeer& peer : peers) {
        if (ids.contains(peer.id)) common.insert(peer.id);
    }
    return {common.begin(), common.end()};
}

// The texts follow the set's order of PhoneID values, which need not be text order.
std::vector<std::string> phoneIDStrings(const std::set<PhoneID>& phones) {
    std::vector<std::string> texts;
    texts.reserve(phones.size());
    for (const PhoneID& phone : phones) texts.push_back(phone.description());
    return texts;
}

// Lets a remembered id, such as a selection, lapse once the set no longer holds it.
std::optional<std::string> idIfInSet(const std::optional<std::string>& id, const std::set<std::string>& ids) {
    if (id && ids.contains(*id)) return id;
    return std::nullopt;
}

// The search goes on past a peer with this id but no durable identity. An id that no peer carries
// is its own key, so the result needs no empty case.
std::string stableDeviceKey(const std::vector<RemotePeer>& peers, const std::string& id) {
    for (const RemotePeer& peer : peers) {
        if (peer.id == id && peer.hasDurableIdentity && peer.stableDeviceID) return *peer.stableDeviceID;
    }
    return id;
}

// Gives one key per id, in the set's order. Two links of one device yield the same key twice, so a
// caller that counts devices must remove duplicates.
std::vector<std::string> stableDeviceKeys(const std::vector<RemotePeer>& peers, const std::set<std::string>& ids) {
    std::vector<std::string> keys;
    keys.reserve(ids.size());
    for (const std::string& id : ids) keys.push_back(stableDeviceKey(peers, id));
    return keys;
}

}  // namespace RemotePeerList
}  // namespace vesk
