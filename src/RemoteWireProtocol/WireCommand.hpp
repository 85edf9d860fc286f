/*
 * Models a remote command as a variant with one small struct per kind, so that a command can hold
 * only the fields its kind has. Each struct names its kind in a static constant, from which kind()
 * and the JSON form are derived. The Key enum and the name table at the end supply the spelling of
 * the JSON keys to both encoding and decoding. Adding a command therefore touches several places
 * together: its struct, the Payload list, any new key with its name, and the writing and reading
 * code.
 */
#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireColorGrading.hpp"
#include "RemoteWireProtocol/WireCommandKind.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireGesture.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"
#include "RemoteWireProtocol/WireKeyboardEvent.hpp"
#include "RemoteWireProtocol/WireRawValue.hpp"
#include "RemoteWireProtocol/WireVFXSettings.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vesk {

// The beat position a transport command is aimed at. Inside a command its
// three keys stand flat beside "kind".
struct WireBeatTarget {
    // The three members are compared exactly by the defaulted equality, so targets that differ
    // only in their revision are unequal.
    std::string expectedBeatId;
    std::int64_t expectedStep = 0;
    std::string timelineRevision;

    // The standalone form: an object with just these three keys, written by the same helper that
    // commands use.
    WireJSONValue toJSON() const;
    static Expected<WireBeatTarget, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireBeatTarget&, const WireBeatTarget&) = default;
};

// One v1 command: a case per kind with its payload. Numbers compare
// numerically, so a NaN payload never equals itself.
struct WireCommand {
    // Every key a command object may hold.
    enum class Key {
        // Several keys serve more than one kind: "enabled" belongs to blackScreen,
        // setKeyboardClicks and setVFXMode, and "timelineRevision" to reset, recordTake and each
        // beat target. A key therefore says nothing about the command without "kind" beside it.
        // The order here has to match the name table below.
        kind,
        expectedBeatId,
        expectedStep,
        timelineRevision,
        takeID,
        enabled,
        level,
        muted,
        grading,
        delta,
        settings,
        event,
        gesture,
        width,
        fps,
        quality,
        progress,
        multiplier,
        name,
        frameRate,
        controlled,
    };

    struct Go {
        // This constant is what kind() returns for the case, and it is static, so it takes no room
        // in the payload and no part in equality.
        static constexpr WireCommandKind kind = WireCommandKind::go;
        WireBeatTarget target;
        friend bool operator==(const Go&, const Go&) = default;
    };
    struct StepBack {
        // Same shape as Go but a type of its own, so the variant can tell the two apart and they
        // never compare equal.
        static constexpr WireCommandKind kind = WireCommandKind::stepBack;
        WireBeatTarget target;
        friend bool operator==(const StepBack&, const StepBack&) = default;
    };
    struct Reset {
        static constexpr WireCommandKind kind = WireCommandKind::reset;
        // Only the revision is carried, with no beat or step, so beatTarget() gives none for this
        // case.
        std::string timelineRevision;
        friend bool operator==(const Reset&, const Reset&) = default;
    };
    struct RecordTake {
        static constexpr WireCommandKind kind = WireCommandKind::recordTake;
        // Shares its one key with Reset; only "kind" tells the two apart in JSON.
        std::string timelineRevision;
        friend bool operator==(const RecordTake&, const RecordTake&) = default;
    };
    struct FinishTake {
        static constexpr WireCommandKind kind = WireCommandKind::finishTake;
        std::string takeID;
        friend bool operator==(const FinishTake&, const FinishTake&) = default;
    };
    struct SetRecordFrameRate {
        static constexpr WireCommandKind kind = WireCommandKind::setRecordFrameRate;
        // A double, so fractional rates such as 29.97 can be carried.
        double frameRate = 0;
        friend bool operator==(const SetRecordFrameRate&, const SetRecordFrameRate&) = default;
    };
    struct Jump {
        static constexpr WireCommandKind kind = WireCommandKind::jump;
        // One of the four cases that beatTarget() looks into.
        WireBeatTarget target;
        friend bool operator==(const Jump&, const Jump&) = default;
    };
    struct Skip {
        static constexpr WireCommandKind kind = WireCommandKind::skip;
        WireBeatTarget target;
        friend bool operator==(const Skip&, const Skip&) = default;
    };
    struct BlackScreen {
        static constexpr WireCommandKind kind = WireCommandKind::blackScreen;
        bool enabled = false;
        friend bool operator==(const BlackScreen&, const BlackScreen&) = default;
    };
    struct SetBrightness {
        static constexpr WireCommandKind kind = WireCommandKind::setBrightness;
        // Not clamped on decoding, so code that uses the level cannot assume a range.
        double level = 0;
        friend bool operator==(const SetBrightness&, const SetBrightness&) = default;
    };
    struct SetMute {
        static constexpr WireCommandKind kind = WireCommandKind::setMute;
        bool muted = false;
        friend bool operator==(const SetMute&, const SetMute&) = default;
    };
    struct SetKeyboardClicks {
        static constexpr WireCommandKind kind = WireCommandKind::setKeyboardClicks;
        bool enabled = false;
        friend bool operator==(const SetKeyboardClicks&, const SetKeyboardClicks&) = default;
    };
    struct SetColorGrading {
        static constexpr WireCommandKind kind = WireCommandKind::setColorGrading;
        // Nested as an object under "grading", with its own encoding and decoding.
        WireColorGrading grading;
        friend bool operator==(const SetColorGrading&, const SetColorGrading&) = default;
    };
    struct AdjustTextScale {
        static constexpr WireCommandKind kind = WireCommandKind::adjustTextScale;
        // A signed whole number, so it can be negative; as a change and not a final size, applying
        // the same command twice would count twice.
        std::int64_t delta = 0;
        friend bool operator==(const AdjustTextScale&, const AdjustTextScale&) = default;
    };
    struct SetVFXMode {
        static constexpr WireCommandKind kind = WireCommandKind::setVFXMode;
        // Only the switch; the settings travel separately in SetVFXSettings.
        bool enabled = false;
        friend bool operator==(const SetVFXMode&, const SetVFXMode&) = default;
    };
    struct SetVFXSettings {
        static constexpr WireCommandKind kind = WireCommandKind::setVFXSettings;
        WireVFXSettings settings;
        friend bool operator==(const SetVFXSettings&, const SetVFXSettings&) = default;
    };
    struct Keyboard {
        static constexpr WireCommandKind kind = WireCommandKind::keyboard;
        WireKeyboardEvent event;
        friend bool operator==(const Keyboard&, const Keyboard&) = default;
    };
    struct Touch {
        static constexpr WireCommandKind kind = WireCommandKind::touch;
        // Constructing a Touch directly skips the check for a cancelled phase, which only
        // makeTouch performs.
        WireGesture gesture;
        friend bool operator==(const Touch&, const Touch&) = default;
    };
    // The same three settings as WireStreamSettings, carried flat.
    struct StreamQuality {
        static constexpr WireCommandKind kind = WireCommandKind::streamQuality;
        // Whole numbers, unlike the double used by SetRecordFrameRate. Zero is simply the starting
        // value before decoding and carries no check.
        std::int64_t width = 0;
        std::int64_t fps = 0;
        std::int64_t quality = 0;
        friend bool operator==(const StreamQuality&, const StreamQuality&) = default;
    };
    struct MapsSeek {
        static constexpr WireCommandKind kind = WireCommandKind::mapsSeek;
        double progress = 0;
        friend bool operator==(const MapsSeek&, const MapsSeek&) = default;
    };
    struct MapsSpeed {
        static constexpr WireCommandKind kind = WireCommandKind::mapsSpeed;
        // Taken as decoded, so zero, negative and very large values have to be expected by whoever
        // applies it.
        double multiplier = 0;
        friend bool operator==(const MapsSpeed&, const MapsSpeed&) = default;
    };
    struct SetDisplayName {
        static constexpr WireCommandKind kind = WireCommandKind::setDisplayName;
        std::string name;
        friend bool operator==(const SetDisplayName&, const SetDisplayName&) = default;
    };
    struct SetControlled {
        static constexpr WireCommandKind kind = WireCommandKind::setControlled;
        bool controlled = false;
        friend bool operator==(const SetControlled&, const SetControlled&) = default;
    };
    struct Resync {
        // Has no fields, so any two Resync values are equal. The same goes for the four cases that
        // follow.
        static constexpr WireCommandKind kind = WireCommandKind::resync;
        friend bool operator==(const Resync&, const Resync&) = default;
    };
    struct StreamStart {
        static constexpr WireCommandKind kind = WireCommandKind::streamStart;
        friend bool operator==(const StreamStart&, const StreamStart&) = default;
    };
    struct StreamStop {
        static constexpr WireCommandKind kind = WireCommandKind::streamStop;
        friend bool operator==(const StreamStop&, const StreamStop&) = default;
    };
    struct MapsPause {
        static constexpr WireCommandKind kind = WireCommandKind::mapsPause;
        friend bool operator==(const MapsPause&, const MapsPause&) = default;
    };
    struct MapsResume {
        static constexpr WireCommandKind kind = WireCommandKind::mapsResume;
        friend bool operator==(const MapsResume&, const MapsResume&) = default;
    };

    using Payload =
        std::variant<Go, StepBack, Reset, RecordTake, FinishTake, SetRecordFrameRate, Jump, Skip, BlackScreen,
                     SetBrightness, SetMute, SetKeyboardClicks, SetColorGrading, AdjustTextScale, SetVFXMode,
                     SetVFXSettings, Keyboard, Touch, StreamQuality, MapsSeek, MapsSpeed, SetDisplayName, SetControlled,
                     Resync, StreamStart, StreamStop, MapsPause, MapsResume>;

    // A default-constructed command holds Go with an empty target, because Go is the first
    // alternative. Reordering the list would change that default.
    Payload payload;

    WireCommandKind kind() const;

    // The target of a go, stepBack, jump or skip; none for every other case.
    std::optional<WireBeatTarget> beatTarget() const;

    // A touch for an ended gesture; none for a cancelled one, which is never
    // sent.
    static std::optional<WireCommand> makeTouch(const WireGesture& gesture);

    // "kind" and the payload keys of that kind. Decoding reads exactly those
    // keys and clamps nothing; ranges and unknown keys are the schema's
    // business.
    WireJSONValue toJSON() const;
    // Fails when "kind" or a payload key cannot be read; no partly filled command is returned.
    static Expected<WireCommand, WireDecodingError> fromJSON(const WireJSONValue& value);

    // Commands of different cases are unequal even when their fields match, such as BlackScreen
    // and SetVFXMode, both with enabled set to true.
    friend bool operator==(const WireCommand&, const WireCommand&) = default;
};

// Gives rawValue the JSON spelling of each Key.
template <>
struct WireRawValues<WireCommand::Key> {
    // The names stand in the order of the enumerators: takeID is fifth in both lists. Inserting a
    // key in only one of them would shift the names after it. The size has to grow as well, since
    // too many names for it do not compile, while too few leave empty names at the end.
    static constexpr std::array<std::string_view, 21> names{
        "kind",  "expectedBeatId", "expectedStep", "timelineRevision", "takeID", "enabled",   "level",
        "muted", "grading",        "delta",        "settings",         "event",  "gesture",   "width",
        "fps",   "quality",        "progress",     "multiplier",       "name",   "frameRate", "controlled",
    };
};

// Hello features that go with particular commands.
namespace WireOperatorControl {
// The phone understands setControlled.
inline constexpr std::string_view feature = "operator-control-v1";
}  // namespace WireOperatorControl

namespace WireKeyboardClicks {
// The keyboard-clicks switch driven by setKeyboardClicks.
inline constexpr std::string_view feature = "keyboard-clicks-v1";
}  // namespace WireKeyboardClicks

}  // namespace vesk
