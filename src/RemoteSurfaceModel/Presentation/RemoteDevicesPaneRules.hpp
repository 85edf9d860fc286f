#pragma once

#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRosterExpansionState.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRosterView.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Which entries the device list shows, in the filter menu's order.
enum class RemoteRosterFilter { onlyInspected, all };

// What activating a roster row does.
enum class RemoteRosterPrimaryAction { connect, focus };

// The decisions of the devices pane and its rows, apart from the widgets that
// show them, so that each can be checked on plain values.
namespace RemoteDevicesPaneRules {

inline constexpr const char* expandedDevicesKey = "controllerLayout.rundown.expandedDevices";

const char* filterLabel(RemoteRosterFilter filter);

// The roster narrowed by the filter and the search (trimmed; letter case
// ignored, accents not), in roster order. The search runs over the display
// name, so a namesake's short id finds it.
std::vector<RemotePeer> visiblePeers(const std::vector<RemotePeer>& roster,
                                     const RemoteRoster::RemoteDisplayNames& names, RemoteRosterFilter filter,
                                     const std::optional<std::string>& selectedID, std::string_view searchText);

// Connect for a nearby device that failed or was only discovered; focus otherwise.
RemoteRosterPrimaryAction primaryAction(const RemotePeer& peer);

RemoteRosterSessionIdentity sessionIdentity(const RemotePeer& peer);
std::vector<RemoteRosterSessionIdentity> sessionIdentities(const std::vector<RemotePeer>& roster);

// The stored list of devices whose beats were left open: ids split at line
// feeds, blank lines dropped, each trimmed.
std::set<std::string> rememberedIDs(std::string_view stored);
// Sorted, one per line, no line feed after the last.
std::string storedText(const std::set<std::string>& ids);
// The form under which a stable id is remembered: trimmed, since reading trims
// too; none for an id that a line feed would split into two on reading.
std::optional<std::string> rememberableID(std::string_view stableID);
// The stored text after a device's beats were opened or closed.
std::string afterToggle(std::string_view stored, std::string_view stableID, bool expanded);

// --- The roster row ------------------------------------------------------------------

// The row's status words.
std::string statusText(const RemotePeer& peer, bool isControlled);
// An offline device cannot be checked; a checked one can always be unchecked.
bool checkboxEnabled(const RemotePeer& peer, bool isControlled);
// In Remote Mode and neither connected nor in conflict.
bool isRemoteModeBlocked(const RemotePeer& peer);
// Recording with a known frame rate and timeline revision.
std::optional<double> recordingFrameRate(const RemotePeer& peer);

// The line a row shows in place of its route while not connected.
struct OfflineLine {
    std::string text;
    // Checked: GO counts on it and cannot reach it.
    bool alarming = false;
    // The symbol name when alarming.
    std::string symbol;
    std::string help;
    bool spins = false;
    // Update advice says what to do: it wraps to be read whole, where other
    // offline lines keep to one line.
    bool wraps = false;
};
OfflineLine offlineLine(const RemotePeer& peer, bool isControlled);

// What assistive technology reads for the row's main button.
std::string accessibilityLabel(const RemotePeer& peer, const std::string& displayName, RemoteRosterPrimaryAction action,
                               bool isControlled);
// The main button's help text.
std::string primaryHelp(const RemotePeer& peer, const std::string& displayName, RemoteRosterPrimaryAction action);

inline constexpr const char* remoteModeHelp =
    "This device is being used as a remote, and a phone in Remote Mode can't be controlled. Close Remote Mode on "
    "it; it reconnects by itself.";

}  // namespace RemoteDevicesPaneRules
}  // namespace vesk
