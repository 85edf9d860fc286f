/*
 * Builds a command request, its receipt, a device state and a rundown page from fixed values.
 * Together they tell one story on revision "rev-3f2a9c": the state stands at step 42 with beat-12
 * next, the request asks to go to that beat, and the receipt reports step 43 with beat-12 current.
 * Change an id, step or revision in one and the others need the same change to stay in line.
 */
#pragma once

#include "RemoteWireProtocol/WireFrame.hpp"
#include "RemoteWireProtocol/WireVFXSettings.hpp"
#include "support/TestingNamespace.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::testing {

// Valid frames of the base protocol, each as large as a busy show makes it:
// every optional member present and texts near their caps. Header-only and
// free of test frameworks, so that benchmarks can use them too.

inline WireFrame sampleCommandRequestFrame() {
    // The expected beat and step repeat the state sample's next beat and step. The phone offset is
    // negative, so the timing also covers a signed number.
    return WireFrame{WireFrame::CommandRequest{WireCommandRequest{
        .id = "5F0B8C2E-8D4A-4C59-9B0E-3C1F7A2D9E64",
        .command = {WireCommand::Go{
            WireBeatTarget{.expectedBeatId = "beat-12", .expectedStep = 42, .timelineRevision = "rev-3f2a9c"}}},
        .cueTiming = WireCueTiming{.pressedAt = 1234.5678125, .phoneOffset = -0.0123, .uncertainty = 0.004},
    }}};
}

// Carries the request sample's id, which is what ties a receipt to its command.
inline WireFrame sampleReceiptFrame() {
    return WireFrame{WireFrame::CommandReceipt{WireReceipt{
        .commandID = "5F0B8C2E-8D4A-4C59-9B0E-3C1F7A2D9E64",
        .outcome = WireOutcome{WireOutcome::Applied{WireBeatPosition{
            .timelineRevision = "rev-3f2a9c", .step = 43, .currentBeatId = "beat-12", .nextBeatId = "beat-13"}}},
    }}};
}

// The device name holds a dash written as UTF-8 bytes and a pair of double quotes, so encoding it
// has to deal with multi-byte text and with JSON escapes.
inline WireFrame sampleStateFrame() {
    // Designated initializers must follow the order in which WireState declares its members, so a
    // new member has to be added at its declared place.
    return WireFrame{WireFrame::State{WireState::make(WireState{
        .stateSeq = 18231,
        .deviceName = "Hero phone \xE2\x80\x94 Lisa's \"night\" handset",
        .sceneName = "Scene 14: The call (night, exterior, second unit)",
        .timelineRevision = "rev-3f2a9c",
        .step = 42,
        .beatIndex = 11,
        .beatCount = 37,
        .currentBeatId = "beat-11",
        .nextBeatId = "beat-12",
        .surface = "messages",
        .textSizePercent = 120,
        .isBlackScreen = false,
        .isBlackOverlay = false,
        .takeState = WireTakeState::recording,
        .takeID = "take-0017",
        .recordFrameRate = 23.976,
        .hasAdvancedFromSceneStart = true,
        .actorTapRefusal = "Tap ignored: the operator holds this beat",
        .interruptedRingNotice = "Ring interrupted by a system call",
        .batteryLevel = 0.83,
        .isCharging = false,
        .isMuted = true,
        .keyboardClicks = false,
        .brightness = 0.75,
        .colorGrading = WireColorGrading::make(0.12, -0.3, 0.05, 12.5, -400, 1.2, 0.1),
        .isVFXMode = true,
        .vfxSettings =
            WireVFXSettings::make(WireVFXBackgroundPreset::warmWhite, WireColorRGBA::make(1, 0.9, 0.8, 1),
                                  WireVFXMarkerShape::plus, WireColorRGBA::make(0, 0, 0, 0.5), 48, true, false),
        .streamSettings = WireStreamSettings::make(540, 10, 35),
        .maps = WireMapsTelemetry::make(false, 0.4375, 1.5),
        .vfxMarks = WireVFXMarksTelemetry::make(3, 12, true),
        .heldDecline = WireHeldDecline::make(
            "beat-12", 12,
            WireDecline::make(WireDecline::Code::requirementUnmet, "Waiting for the actor to unlock the phone")),
        .inRemoteMode = false,
    })}};
}

// A whole page of 64 beats, each with a title and a cue label.
inline WireFrame sampleRundownFrame() {
    std::vector<WireBeatSummary> beats;
    for (int i = 0; i < 64; ++i) {
        // Ids run from beat-0 to beat-63. The flag is true for i = 3, 10, 17 and so on up to 59,
        // which makes 9 of the 64 beats.
        beats.push_back(WireBeatSummary::make("beat-" + std::to_string(i), "message",
                                              "Incoming message from Mum, number " + std::to_string(i),
                                              "Door opens, she looks down", i % 7 == 3, 40));
    }
    // The 64 here equals the loop's bound above, so a change of page size touches both.
    return WireFrame{WireFrame::Rundown{
        WireRundownPage::make("rev-3f2a9c", "Scene 14: The call (night)", 200, 64, std::move(beats))}};
}

}  // namespace vesk::testing
