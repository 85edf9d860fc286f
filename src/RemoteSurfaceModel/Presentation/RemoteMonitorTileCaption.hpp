#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The line under a live monitor tile.
namespace RemoteMonitorTileCaption {

// "Scene: <title>", then for a compact tile (live video above it) the beat
// title only; otherwise the position as "Beat 3/12" (or "At opening") and the
// beat title after a colon.
// "At opening" for exactly that label, else "Beat " and the label with every
// " / " written "/": "Beat 3/12".
std::string positionText(std::string_view positionLabel);

std::string caption(std::string_view sceneTitle, const std::optional<std::string>& positionLabel,
                    const std::optional<std::string>& beatTitle, bool compact);

}  // namespace RemoteMonitorTileCaption

// The bounds the monitor pane lays its tiles out in. Widths are Qt logical
// pixels.
namespace RemoteMonitorSizing {

// A phone screen's width over its height, 6/13.
inline constexpr double defaultAspectRatio = 0.46153846153846156;
inline constexpr double minimumTileWidth = 180;
inline constexpr double maximumTileWidth = 560;

// Width over height, or the default when either is not above 0.
constexpr double aspectRatio(double width, double height) {
    if (!(width > 0) || !(height > 0)) return defaultAspectRatio;
    return width / height;
}

}  // namespace RemoteMonitorSizing

}  // namespace vesk
