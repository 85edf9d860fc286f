#pragma once

#include "ControllerCore/Engine/IntentRefusal.hpp"
#include "ControllerCore/Engine/PhoneRundown.hpp"
#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireColorGrading.hpp"
#include "RemoteWireProtocol/WireCommand.hpp"
#include "RemoteWireProtocol/WireCommandKind.hpp"
#include "RemoteWireProtocol/WireGesture.hpp"
#include "RemoteWireProtocol/WireKeyboardEvent.hpp"
#include "RemoteWireProtocol/WireState.hpp"
#include "RemoteWireProtocol/WireVFXSettings.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vesk {

// One operator action aimed at one phone, as the surface hands it to the
// engine. Each case becomes exactly one wire command, or a refusal; the
// payload-free cases come last.
struct OperatorIntent {
    struct SetRecordFrameRate {
        double framesPerSecond = 0;
        friend bool operator==(const SetRecordFrameRate&, const SetRecordFrameRate&) = default;
    };
    struct Jump {
        std::string beatId;
        friend bool operator==(const Jump&, const Jump&) = default;
    };
    struct BlackScreen {
        bool enabled = false;
        friend bool operator==(const BlackScreen&, const BlackScreen&) = default;
    };
    struct Brightness {
        double level = 0;
        friend bool operator==(const Brightness&, const Brightness&) = default;
    };
    struct Mute {
        bool muted = false;
        friend bool operator==(const Mute&, const Mute&) = default;
    };
    struct KeyboardClicks {
        bool enabled = false;
        friend bool operator==(const KeyboardClicks&, const KeyboardClicks&) = default;
    };
    struct ColorGrading {
        WireColorGrading grading;
        friend bool operator==(const ColorGrading&, const ColorGrading&) = default;
    };
    // A step delta of the phone's text size.
    struct TextScale {
        std::int64_t delta = 0;
        friend bool operator==(const TextScale&, const TextScale&) = default;
    };
    struct VFXMode {
        bool enabled = false;
        friend bool operator==(const VFXMode&, const VFXMode&) = default;
    };
    struct VFXSettings {
        WireVFXSettings settings;
        friend bool operator==(const VFXSettings&, const VFXSettings&) = default;
    };
    struct Keyboard {
        WireKeyboardEvent event;
        friend bool operator==(const Keyboard&, const Keyboard&) = default;
    };
    struct Touch {
        WireGesture gesture;
        friend bool operator==(const Touch&, const Touch&) = default;
    };
    struct StreamQuality {
        std::int64_t width = 0;
        std::int64_t fps = 0;
        std::int64_t quality = 0;
        friend bool operator==(const StreamQuality&, const StreamQuality&) = default;
    };
    // Route progress, 0 to 1.
    struct MapsSeek {
        double progress = 0;
        friend bool operator==(const MapsSeek&, const MapsSeek&) = default;
    };
    struct MapsSpeed {
        double multiplier = 0;
        friend bool operator==(const MapsSpeed&, const MapsSpeed&) = default;
    };
    // The device's new display name.
    struct Rename {
        std::string name;
        friend bool operator==(const Rename&, const Rename&) = default;
    };
    struct Go {
        friend bool operator==(const Go&, const Go&) = default;
    };
    struct Back {
        friend bool operator==(const Back&, const Back&) = default;
    };
    struct Skip {
        friend bool operator==(const Skip&, const Skip&) = default;
    };
    struct Reset {
        friend bool operator==(const Reset&, const Reset&) = default;
    };
    struct RecordTake {
        friend bool operator==(const RecordTake&, const RecordTake&) = default;
    };
    struct FinishTake {
        friend bool operator==(const FinishTake&, const FinishTake&) = default;
    };
    struct Resync {
        friend bool operator==(const Resync&, const Resync&) = default;
    };
    struct StreamStart {
        friend bool operator==(const StreamStart&, const StreamStart&) = default;
    };
    struct StreamStop {
        friend bool operator==(const StreamStop&, const StreamStop&) = default;
    };
    struct MapsPause {
        friend bool operator==(const MapsPause&, const MapsPause&) = default;
    };
    struct MapsResume {
        friend bool operator==(const MapsResume&, const MapsResume&) = default;
    };

    using Case =
        std::variant<SetRecordFrameRate, Jump, BlackScreen, Brightness, Mute, KeyboardClicks, ColorGrading, TextScale,
                     VFXMode, VFXSettings, Keyboard, Touch, StreamQuality, MapsSeek, MapsSpeed, Rename, Go, Back, Skip,
                     Reset, RecordTake, FinishTake, Resync, StreamStart, StreamStop, MapsPause, MapsResume>;

    Case value;

    static OperatorIntent setRecordFrameRate(double framesPerSecond) { return {SetRecordFrameRate{framesPerSecond}}; }
    static OperatorIntent jump(std::string beatId) { return {Jump{std::move(beatId)}}; }
    static OperatorIntent blackScreen(bool enabled) { return {BlackScreen{enabled}}; }
    static OperatorIntent brightness(double level) { return {Brightness{level}}; }
    static OperatorIntent mute(bool muted) { return {Mute{muted}}; }
    static OperatorIntent keyboardClicks(bool enabled) { return {KeyboardClicks{enabled}}; }
    static OperatorIntent colorGrading(WireColorGrading grading) { return {ColorGrading{grading}}; }
    static OperatorIntent textScale(std::int64_t delta) { return {TextScale{delta}}; }
    static OperatorIntent vfxMode(bool enabled) { return {VFXMode{enabled}}; }
    static OperatorIntent vfxSettings(WireVFXSettings settings) { return {VFXSettings{settings}}; }
    static OperatorIntent keyboard(WireKeyboardEvent event) { return {Keyboard{std::move(event)}}; }
    static OperatorIntent touch(WireGesture gesture) { return {Touch{gesture}}; }
    static OperatorIntent streamQuality(std::int64_t width, std::int64_t fps, std::int64_t quality) {
        return {StreamQuality{width, fps, quality}};
    }
    static OperatorIntent mapsSeek(double progress) { return {MapsSeek{progress}}; }
    static OperatorIntent mapsSpeed(double multiplier) { return {MapsSpeed{multiplier}}; }
    static OperatorIntent rename(std::string name) { return {Rename{std::move(name)}}; }
    static OperatorIntent go() { return {Go{}}; }
    static OperatorIntent back() { return {Back{}}; }
    static OperatorIntent skip() { return {Skip{}}; }
    static OperatorIntent reset() { return {Reset{}}; }
    static OperatorIntent recordTake() { return {RecordTake{}}; }
    static OperatorIntent finishTake() { return {FinishTake{}}; }
    static OperatorIntent resync() { return {Resync{}}; }
    static OperatorIntent streamStart() { return {StreamStart{}}; }
    static OperatorIntent streamStop() { return {StreamStop{}}; }
    static OperatorIntent mapsPause() { return {MapsPause{}}; }
    static OperatorIntent mapsResume() { return {MapsResume{}}; }

    // The wire command kind the intent becomes; also the kind a refusal of it
    // is recorded under.
    WireCommandKind commandKind() const;

    // The one command the intent becomes on a phone whose last reported state
    // (none before its first) and current rundown are these, or the refusal.
    // Beat commands aim only at positions the phone reported; numbers out of
    // range are clamped, except a speed that is no number and a frame rate not
    // on offer.
    Expected<WireCommand, IntentRefusal> makeCommand(const std::optional<WireState>& state,
                                                     const std::optional<PhoneRundown>& rundown) const;

    friend bool operator==(const OperatorIntent&, const OperatorIntent&) = default;
};

}  // namespace vesk
