#pragma once

#include "RemoteWireProtocol/WireRawValue.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace vesk {

// The 28 kinds of v1 command, numbered in this order; the classification masks
// below are bit sets over those numbers.
enum class WireCommandKind {
    go,
    stepBack,
    reset,
    jump,
    skip,
    resync,
    recordTake,
    finishTake,
    setRecordFrameRate,
    blackScreen,
    setBrightness,
    setMute,
    setKeyboardClicks,
    setColorGrading,
    adjustTextScale,
    setVFXMode,
    setVFXSettings,
    keyboard,
    touch,
    streamStart,
    streamStop,
    streamQuality,
    mapsPause,
    mapsResume,
    mapsSeek,
    mapsSpeed,
    setDisplayName,
    setControlled,
};

template <>
struct WireRawValues<WireCommandKind> {
    static constexpr std::array<std::string_view, 28> names{
        "go",
        "stepBack",
        "reset",
        "jump",
        "skip",
        "resync",
        "recordTake",
        "finishTake",
        "setRecordFrameRate",
        "blackScreen",
        "setBrightness",
        "setMute",
        "setKeyboardClicks",
        "setColorGrading",
        "adjustTextScale",
        "setVFXMode",
        "setVFXSettings",
        "keyboard",
        "touch",
        "streamStart",
        "streamStop",
        "streamQuality",
        "mapsPause",
        "mapsResume",
        "mapsSeek",
        "mapsSpeed",
        "setDisplayName",
        "setControlled",
    };
};

// A request of such a kind carries cue timing and goes stale with it; the
// other kinds are durable.
bool requiresCueTiming(WireCommandKind kind);

// Short-lived input whose pending copy is never sent again once its link drops.
bool isTap(WireCommandKind kind);

// Keyboard, touch and the four maps route commands.
bool isInputOrRoute(WireCommandKind kind);

// Seconds a phone may take to carry the command out before it answers: 60 for
// recordTake, 180 for finishTake, none otherwise.
std::optional<double> processingAllowance(WireCommandKind kind);

// Whether the shared schema marks the kind as moving the beat (its applied
// receipt then carries the resulting position). False for a kind the schema
// does not list.
bool movesBeat(WireCommandKind kind);

// The kind's variant of the shared schema's "Command" union, or null when the
// schema lacks the union or the variant.
const WireSchema::Variant* commandSchemaVariant(WireCommandKind kind);

}  // namespace vesk
