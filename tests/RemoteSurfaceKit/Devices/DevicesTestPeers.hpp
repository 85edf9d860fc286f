#pragma once

// Devices as the devices pane's tests and benchmark hand them to a fake controller.

#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vesk::testing {

inline std::vector<WireBeatSummary> numberedBeats(int count, int disabledIndex = -1) {
    std::vector<WireBeatSummary> beats;
    for (int index = 0; index < count; ++index) {
        const std::string number = std::to_string(index + 1);
        std::string title = "Beat ";
        title += number;
        beats.push_back(WireBeatSummary{.id = "b" + number,
                                        .type = "message",
                                        .title = title,
                                        .cueLabel = std::nullopt,
                                        .isDisabled = index == disabledIndex});
    }
    return beats;
}

struct DevicePeerOptions {
    RemotePeer::ConnectionStatus status{RemotePeer::ConnectionStatus::Connected{}};
    RemotePeer::ConnectionKind kind = RemotePeer::ConnectionKind::localNetwork;
    std::optional<std::string> stableID;
    // A scene of this many beats, current and next beats by index; none without.
    int beats = 0;
    int current = -1;
    int next = -1;
};

inline RemotePeer devicePeer(const std::string& id, const std::string& name, const DevicePeerOptions& options = {}) {
    std::optional<WireState> state;
    std::optional<PhoneRundown> rundown;
    if (options.status.isConnected()) {
        WireState reported{
            .stateSeq = 1, .deviceName = name, .sceneName = "Night exterior", .timelineRevision = "rev-1", .step = 1};
        reported.beatIndex = options.current;
        if (options.beats > 0) reported.beatCount = options.beats;
        if (options.current >= 0) reported.currentBeatId = "b" + std::to_string(options.current + 1);
        if (options.next >= 0) reported.nextBeatId = "b" + std::to_string(options.next + 1);
        state = reported;
        if (options.beats > 0) rundown = PhoneRundown{"rev-1", "Night exterior", numberedBeats(options.beats)};
    }
    // Made directly, so that a test can hand a stable id exactly as given.
    RemotePeer peer = RemotePeer::make(id, std::nullopt, name, std::nullopt, options.status, std::nullopt, state,
                                       rundown, options.kind, {}, std::nullopt);
    peer.stableDeviceID = options.stableID;
    return peer;
}

}  // namespace vesk::testing
