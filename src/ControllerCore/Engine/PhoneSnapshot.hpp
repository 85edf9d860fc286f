#pragma once

#include "ControllerCore/Engine/CommandRecord.hpp"
#include "ControllerCore/Engine/PhoneLinkStatus.hpp"
#include "ControllerCore/Engine/PhoneRundown.hpp"
#include "ControllerCore/Link/ControllerInstant.hpp"
#include "ControllerCore/Link/PhoneID.hpp"
#include "RemoteWireProtocol/WireCommandKind.hpp"
#include "RemoteWireProtocol/WireExtensionCommand.hpp"
#include "RemoteWireProtocol/WireHello.hpp"
#include "RemoteWireProtocol/WireState.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk {

class PhoneNameCollator;
class PhoneSnapshotList;

// The engine's published view of one phone link. Texts that came from the phone are kept
// exactly as sent; only name comparisons fold them.
struct PhoneSnapshot {
    // How many records each recent list holds.
    static constexpr std::size_t recentCount = 5;

    PhoneID id = {};
    PhoneLinkStatus status = {};
    std::optional<WireHello> hello = std::nullopt;
    std::optional<WireState> state = std::nullopt;
    // The latest state per extension table name.
    std::optional<std::map<std::string, WireExtensionState>> extState = std::nullopt;
    std::optional<PhoneRundown> rundown = std::nullopt;
    // The name in the phone's network advertisement.
    std::optional<std::string> advertisedName = std::nullopt;
    // Controller time of the last contact. A published snapshot of a connected
    // phone may hold an earlier one: contact alone does not publish, and
    // ControllerCore::phoneSnapshot gives the live row.
    std::optional<ControllerInstant> lastSeen = std::nullopt;
    bool supportsPreview = false;
    // The latest records of this phone and of its other routes, oldest first, without the
    // kinds in excludedFromRecentCommands; extension commands are in both lists.
    std::vector<CommandRecordRef> recentCommands = {};
    // The same, with only the cue kinds.
    std::vector<CommandRecordRef> recentCueCommands = {};
    // The phone's own device id when known.
    std::optional<std::string> physicalDeviceID = std::nullopt;
    // The device name of the latest state, kept when the state is gone.
    std::optional<std::string> lastStateName = std::nullopt;
    bool isInRemoteMode = false;

    // A snapshot without extension states, cue history or remembered name; a lan phone's
    // device id is its id's value.
    static PhoneSnapshot make(PhoneID id, PhoneLinkStatus status, std::optional<WireHello> hello,
                              std::optional<WireState> state, std::optional<PhoneRundown> rundown,
                              std::optional<std::string> advertisedName, std::optional<ControllerInstant> lastSeen,
                              bool supportsPreview, std::vector<CommandRecordRef> recentCommands);

    // The kinds left out of recentCommands: streaming, resync and the controlled flag.
    static const std::set<WireCommandKind>& excludedFromRecentCommands();
    // Every kind but the cue kinds go, stepBack, jump, reset, skip and blackScreen.
    static const std::set<WireCommandKind>& excludedFromRecentCueCommands();

    // The first non-blank of the state's name, the remembered one, the hello's and the
    // advertised one (trimmed); else "Relay device <tag>" or "VeskPlayer".
    std::string displayName() const;
    // The display name, with " · " and a short id tag when another snapshot of the list
    // shows the same name (letter case and accents ignored).
    std::string rosterName(const std::vector<PhoneSnapshot>& all) const;
    std::string rosterName(const PhoneSnapshotList& all) const;
    // Every snapshot's roster name, in the list's order, folding each name once.
    static std::vector<std::string> rosterNames(const std::vector<PhoneSnapshot>& all);
    static std::vector<std::string> rosterNames(const PhoneSnapshotList& all);
    // The roster names of `named` (each as `rosterName` among `all` gives it), folding
    // every name of `all` once rather than once per named snapshot.
    static std::vector<std::string> rosterNamesAmong(const std::vector<const PhoneSnapshot*>& named,
                                                     const PhoneSnapshotList& all);
    std::optional<CommandRecordRef> latestCommand() const;

    // By display name as people read names in the current locale (letter case ignored,
    // numbers by value), then by id.
    static void sortForRoster(std::vector<PhoneSnapshot>& snapshots);
    // The same order as positions into the list, with the collator given.
    static std::vector<std::size_t> rosterOrder(const std::vector<const PhoneSnapshot*>& snapshots,
                                                const PhoneNameCollator& collator);
    // Whether the two would take the same place in the roster: the same id and the
    // same names to show. False does not mean their places differ.
    static bool sameRosterPlace(const PhoneSnapshot& a, const PhoneSnapshot& b);
    static std::vector<PhoneSnapshot> sortedForRoster(std::vector<PhoneSnapshot> snapshots);

    friend bool operator==(const PhoneSnapshot&, const PhoneSnapshot&) = default;
};

}  // namespace vesk
