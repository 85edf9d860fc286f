#pragma once

#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Nearby/LANFramedChannel.hpp"
#include "RemoteWireProtocol/WireRundown.hpp"
#include "RemoteWireProtocol/WireRundownPage.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/SinkLANConnection.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vesk::testing {

// A nearby phone for benchmarks, linked to the engine on a real framed channel
// over a sink connection and live: its hello with `features`, its clock 0.2 s
// ahead from three probes answered at once, its state and its rundown pages.
// Returns the connection, whose writes then count the frames sent to the phone.
inline std::shared_ptr<SinkLANConnection> addSinkNearbyPhone(ControllerCore& engine, const PhoneID& phone,
                                                             const std::vector<std::string>& features,
                                                             const WireState& state,
                                                             const std::vector<WireRundownPage>& pages = {}) {
    auto connection = std::make_shared<SinkLANConnection>();
    const ControllerInstant at(0);
    ControllerCoreTestAccess::addLink(engine, phone,
                                      LANFramedChannel::make(connection, engine.composition().wireTables(), {}), at);
    const WireHello hello =
        WireHello::make(WireRole::phone, phone.value, state.deviceName, "ios", "3.2", features, std::nullopt,
                        WireProtocol::protocolVersion(), WireProtocol::minProtocolVersion());
    ControllerCoreTestAccess::deliver(engine, phone, WireFrame{WireFrame::Hello{hello}}, at);
    for (int probe = 0; probe < 3; ++probe) {
        ControllerCoreTestAccess::deliver(engine, phone, WireFrame{WireFrame::Pong{WireClockPong{0, 0.2, 0.2}}}, at);
    }
    ControllerCoreTestAccess::deliver(engine, phone, WireFrame{WireFrame::State{state}}, at);
    for (const WireRundownPage& page : pages) {
        ControllerCoreTestAccess::deliver(engine, phone, WireFrame{WireFrame::Rundown{page}}, at);
    }
    return connection;
}

// Phone `n` standing on the third beat of scene "rev-1", GO to play the fourth.
inline WireState sinkNearbyMidSceneState(int n) {
    return WireState{.stateSeq = 1,
                     .deviceName = "Phone " + std::to_string(n),
                     .timelineRevision = "rev-1",
                     .step = 3,
                     .beatIndex = 2,
                     .currentBeatId = "beat-3",
                     .nextBeatId = "beat-4",
                     .surface = "messages"};
}

// The pages of that scene's rundown: `beatCount` beats "beat-1", "beat-2", ….
inline std::vector<WireRundownPage> sinkNearbySceneRundownPages(int beatCount) {
    std::vector<WireBeatSummary> beats;
    for (int b = 0; b < beatCount; ++b) {
        beats.push_back(WireBeatSummary{.id = "beat-" + std::to_string(b + 1),
                                        .type = "message",
                                        .title = "Beat " + std::to_string(b + 1),
                                        .cueLabel = std::nullopt});
    }
    auto pages = WireRundown::pages("rev-1", "Scene", beats);
    return pages ? std::move(*pages) : std::vector<WireRundownPage>{};
}

}  // namespace vesk::testing
