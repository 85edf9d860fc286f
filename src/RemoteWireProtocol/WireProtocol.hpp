#pragma once

#include "RemoteWireProtocol/WireCommand.hpp"
#include "RemoteWireProtocol/WireMapsTelemetry.hpp"
#include "RemoteWireProtocol/WireState.hpp"
#include "RemoteWireProtocol/WireStreamSettings.hpp"
#include "RemoteWireProtocol/WireTakeRecording.hpp"
#include "RemoteWireProtocol/WireTextSizeReadout.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The protocol's constants. All but the feature list come from the embedded
// schema, so they are read (and the schema parsed) on first use.
namespace vesk::WireProtocol {

std::int64_t protocolVersion();
std::int64_t minProtocolVersion();
std::int64_t maxFrameBytes();
// The DNS-SD TXT keys under which a phone advertises its protocol version and
// its authorization protocol, and the authorization protocols we speak.
const std::string& txtProtocolVersionKey();
const std::string& txtAuthProtocolKey();
const std::vector<std::string>& authProtocols();

// The features this controller always announces, in announcement order; a
// hello carries them sorted.
inline constexpr std::array<std::string_view, 12> supportedFeatures{
    "clock-sync-v1",
    "cue-label-120-v1",
    WireMapsSpeed::feature,
    WireOperatorStatus::feature,
    WireTakeRecording::feature,
    WireRecordStartPosition::feature,
    WireTextSizeReadout::featureID,
    WireRingNotice::feature,
    WireOperatorControl::feature,
    WireStreamSettings::feature,
    WireKeyboardClicks::feature,
    WireRemoteModeNotice::feature,
};

}  // namespace vesk::WireProtocol
