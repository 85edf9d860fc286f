#pragma once

#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRosterExpansionState.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRosterPrimaryAction.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteRosterView.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Which entries the device list shows, in the filter menu's order.
enum class RemoteRosterFilter { onlyInspected, all };

// The decisions of the devices pane, apart from the widgets that show them, so
// that each can be checked on plain values.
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

}  // namespace RemoteDevicesPaneRules
}  // namespace vesk
