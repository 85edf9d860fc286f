#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireColorGrading.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"
#include "RemoteWireProtocol/WireMapsTelemetry.hpp"
#include "RemoteWireProtocol/WireOutcome.hpp"
#include "RemoteWireProtocol/WireRawValue.hpp"
#include "RemoteWireProtocol/WireStreamSettings.hpp"
#include "RemoteWireProtocol/WireVFXMarksTelemetry.hpp"
#include "RemoteWireProtocol/WireVFXSettings.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

enum class WireTakeState { idle, starting, recording, finishing, sheetOpen };

template <>
struct WireRawValues<WireTakeState> {
    static constexpr std::array<std::string_view, 5> names{"idle", "starting", "recording", "finishing", "sheetOpen"};
};

// The beat a phone declined to play and is holding at, with its reason.
struct WireHeldDecline {
    std::string beatId;
    std::int64_t beatIndex = 0;
    WireDecline reason;

    // beatIndex clamped into 0…4095.
    static WireHeldDecline make(std::string beatId, std::int64_t beatIndex, WireDecline reason);

    WireJSONValue toJSON() const;
    static Expected<WireHeldDecline, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireHeldDecline&, const WireHeldDecline&) = default;
};

// Everything a phone reports about itself; each accepted state replaces the
// previous one whole.
struct WireState {
    // The phone's sequence number of its state frames.
    std::int64_t stateSeq = 0;
    std::string deviceName;
    std::optional<std::string> sceneName = std::nullopt;
    // Absent when no scene is loaded.
    std::optional<std::string> timelineRevision = std::nullopt;
    // Sent whenever timelineRevision is; the controller aims no command at a
    // timeline that came without one.
    std::optional<std::int64_t> step = std::nullopt;
    // -1 when there is no current beat.
    std::int64_t beatIndex = -1;
    std::optional<std::int64_t> beatCount = std::nullopt;
    std::optional<std::string> currentBeatId = std::nullopt;
    // The beat GO plays next.
    std::optional<std::string> nextBeatId = std::nullopt;
    // The name of the screen the phone shows.
    std::string surface;
    std::optional<std::int64_t> textSizePercent = std::nullopt;
    bool isBlackScreen = false;
    bool isBlackOverlay = false;
    std::optional<WireTakeState> takeState = std::nullopt;
    std::optional<std::string> takeID = std::nullopt;
    std::optional<double> recordFrameRate = std::nullopt;
    std::optional<bool> hasAdvancedFromSceneStart = std::nullopt;
    std::optional<std::string> actorTapRefusal = std::nullopt;
    std::optional<std::string> interruptedRingNotice = std::nullopt;
    std::optional<double> batteryLevel = std::nullopt;
    std::optional<bool> isCharging = std::nullopt;
    bool isMuted = false;
    std::optional<bool> keyboardClicks = std::nullopt;
    double brightness = 1;
    WireColorGrading colorGrading = WireColorGrading::neutral;
    bool isVFXMode = false;
    std::optional<WireVFXSettings> vfxSettings = std::nullopt;
    std::optional<WireStreamSettings> streamSettings = std::nullopt;
    std::optional<WireMapsTelemetry> maps = std::nullopt;
    std::optional<WireVFXMarksTelemetry> vfxMarks = std::nullopt;
    std::optional<WireHeldDecline> heldDecline = std::nullopt;
    // The phone is itself used as a remote and cannot be controlled.
    std::optional<bool> inRemoteMode = std::nullopt;

    // The state a sender puts on the wire, from every member as given (write
    // them with designated initialisers): the sequence number, beat index,
    // beat count, battery and brightness are brought into range, the texts
    // cleaned to their caps (the device name falls back to "Vesk"), and a text
    // size or frame rate the schema does not allow is dropped. Ids, the step
    // and the member records are taken as given. A received state is never
    // normalised: the schema refuses what is out of range.
    static WireState make(WireState members);

    // The state's members as they stand beside the frame's "type".
    WireJSONObject toJSON() const;
    // Reads the members of a body the schema has accepted; other members, such
    // as "type", are left alone.
    static Expected<WireState, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireState&, const WireState&) = default;
};

// Hello features of members of the state.
namespace WireOperatorStatus {
inline constexpr std::string_view feature = "operator-status-v1";
}  // namespace WireOperatorStatus

namespace WireRecordStartPosition {
inline constexpr std::string_view feature = "record-start-position-v1";
}  // namespace WireRecordStartPosition

namespace WireRingNotice {
// The phone reports interruptedRingNotice.
inline constexpr std::string_view feature = "ring-notice-v1";
}  // namespace WireRingNotice

namespace WireRemoteModeNotice {
// The phone reports inRemoteMode.
inline constexpr std::string_view feature = "remote-mode-notice-v1";
}  // namespace WireRemoteModeNotice

}  // namespace vesk
