/*
 * Builds the peers that the panel and tile tests feed in. A peer is made first, with one of the
 * statuses given here, and a scene with its beats can then be put on it. Nothing is shared between
 * calls.
 */
#pragma once

// Devices as the monitor pane's tests need them.

#include "RemoteSurfaceModel/Values/RemotePeer.hpp"

#include <optional>
#include <string>

namespace vesk::testing {

using MonitorStatus = RemotePeer::ConnectionStatus;

// The stable identity is the id behind a prefix: "lan:a" becomes "stable-lan:a". The panel's
// hiding test lists devices in that second form, so the two must stay in step.
inline RemotePeer monitorPeer(const std::string& id, const std::string& name, MonitorStatus status,
                              RemotePeer::ConnectionKind kind = RemotePeer::ConnectionKind::localNetwork,
                              bool previewAuthorized = true) {
    return RemotePeer::make(id, "stable-" + id, name, std::nullopt, std::move(status), std::nullopt, std::nullopt,
                            std::nullopt, kind, {}, previewAuthorized);
}

inline MonitorStatus monitorConnected() {
    return MonitorStatus{MonitorStatus::Connected{}};
}
inline MonitorStatus monitorOffline() {
    return MonitorStatus{MonitorStatus::Offline{}};
}
inline MonitorStatus monitorDiscovered() {
    return MonitorStatus{MonitorStatus::Discovered{}};
}
inline MonitorStatus monitorFailed() {
    return MonitorStatus{MonitorStatus::Failed{"refused"}};
}
inline MonitorStatus monitorConflict() {
    return MonitorStatus{MonitorStatus::IdentityConflict{}};
}
inline MonitorStatus monitorConnecting() {
    return MonitorStatus{MonitorStatus::Connecting{}};
}
inline MonitorStatus monitorReconnecting() {
    return MonitorStatus{MonitorStatus::Reconnecting{}};
}

// A scene of `count` beats, standing on beat `index` (−1: at the opening),
// whose beats are titled "Beat title N".
inline void monitorGiveScene(RemotePeer& peer, std::int64_t index, std::int64_t count, bool titled = true) {
    WireState state;
    state.sceneName = "Heist";
    state.beatIndex = index;
    state.beatCount = count;
    PhoneRundown rundown;
    rundown.sceneName = "Heist";
    std::vector<WireBeatSummary> beats;
    for (std::int64_t n = 0; n < count; ++n) {
        WireBeatSummary beat;
        beat.id = "beat-" + std::to_string(n);
        beat.type = "message";
        // Ids count from 0 and titles from 1: the first beat is "beat-0", titled "Beat title 1".
        if (titled) beat.title = "Beat title " + std::to_string(n + 1);
        beats.push_back(std::move(beat));
    }
    rundown.beats = PhoneRundownBeats(std::move(beats));
    // At -1 the current beat stays unset, since no beat carries such an id. An index must be below
    // the count to name a beat in the rundown.
    if (index >= 0) state.currentBeatId = "beat-" + std::to_string(index);
    peer.state = state;
    peer.rundown = rundown;
}

}  // namespace vesk::testing
