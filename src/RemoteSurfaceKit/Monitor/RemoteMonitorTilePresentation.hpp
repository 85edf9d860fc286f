#pragma once

#include "RemoteSurfaceModel/Values/RemotePeer.hpp"
#include "VideoMonitor/RemoteStreamSessionMachine.hpp"

#include <optional>
#include <string>

namespace vesk {

// What one live-monitor tile shows, decided from the device, its stream's
// state and whether it is the inspected device. Plain values, so the tile
// widget only carries them out and the rules can be read in one table.
struct RemoteMonitorTilePresentation {
    enum class Chip { none, streaming, inspecting };

    // Why there is no picture, in place of the stream monitor.
    struct Placeholder {
        std::string symbol;
        std::string title;
        std::string description;
        // "Beat 3/12 · Title" or "At opening", for a connected relay device.
        std::optional<std::string> beatLine;
        friend bool operator==(const Placeholder&, const Placeholder&) = default;
    };

    static constexpr const char* streamingChipText = "STREAMING";
    static constexpr const char* inspectingChipText = "INSPECTING";
    static constexpr const char* stopTitle = "Stop Live Monitor";
    static constexpr const char* retryTitle = "Retry Live Monitor";

    // Connected over the local network with the preview authorized.
    bool streamable = false;
    Chip chip = Chip::none;
    std::string chipAccessibilityLabel;
    bool showsStopButton = false;
    bool showsBlackScreenBadge = false;
    // None: the stream monitor shows the picture.
    std::optional<Placeholder> placeholder;
    bool showsInspect = false;
    bool showsRetry = false;
    std::string caption;
    // "Device status: " and the status detail.
    std::string statusDotAccessibilityLabel;
    std::string inspectAccessibilityLabel;
    // Every tile repeats these buttons: a screen reader hears whose each one is.
    std::string stopAccessibilityLabel;
    std::string retryAccessibilityLabel;

    static RemoteMonitorTilePresentation make(const RemotePeer& peer, const RemoteStreamSessionState& session,
                                              bool isFocused, const std::string& displayName);

    // The title of the rundown beat the device stands on; none without a
    // state, a rundown or that beat.
    static std::optional<std::string> currentBeatTitle(const RemotePeer& peer);

    friend bool operator==(const RemoteMonitorTilePresentation&, const RemoteMonitorTilePresentation&) = default;
};

}  // namespace vesk
