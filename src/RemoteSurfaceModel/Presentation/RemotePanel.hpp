#pragma once

#include <array>
#include <cstddef>
#include <set>
#include <string_view>

namespace vesk {

// The three panels of the main window, in their order.
enum class RemotePanel { playersAndBeats, liveMonitor, controls };

inline constexpr std::array<RemotePanel, 3> remotePanels{RemotePanel::playersAndBeats, RemotePanel::liveMonitor,
                                                         RemotePanel::controls};

// The user-defaults keys of a panel's visibility and width.
std::string_view visibilityStorageKey(RemotePanel panel);
std::string_view widthStorageKey(RemotePanel panel);

// The panels shown. One panel always stays: the last visible one cannot be hidden.
struct RemotePanelVisibility {
    std::set<RemotePanel> visiblePanels;

    bool isVisible(RemotePanel panel) const { return visiblePanels.count(panel) > 0; }
    // Showing a panel is always allowed; hiding one only while another stays visible.
    static bool allowsChange(bool newVisibility, std::size_t visibleCount) { return newVisibility || visibleCount > 1; }

    friend bool operator==(const RemotePanelVisibility&, const RemotePanelVisibility&) = default;
};

// The two tabs of the devices pane.
enum class RemoteRosterTab { devices, groups };

}  // namespace vesk
