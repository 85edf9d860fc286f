#include "ControllerCore/Engine/OperatorIntent.hpp"

#include "RemoteWireProtocol/WireClamping.hpp"
#include "RemoteWireProtocol/WireTakeRecording.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vesk {
namespace {

using IntentResult = Expected<WireCommand, IntentRefusal>;

constexpr std::int64_t renameMaxBytes = 64;

Unexpected<IntentRefusal> refuse(IntentRefusal refusal) {
    return Unexpected(refusal);
}

// The state has passed intentSceneAndStepRefusal.
WireBeatTarget intentBeatTarget(const WireState& state, std::string beatId) {
    return WireBeatTarget{
        .expectedBeatId = std::move(beatId), .expectedStep = *state.step, .timelineRevision = *state.timelineRevision};
}

// A beat command aims only at the scene and step the phone reported.
std::optional<IntentRefusal> intentSceneAndStepRefusal(const WireState& state) {
    if (!state.timelineRevision) return IntentRefusal::noScene;
    if (!state.step) return IntentRefusal::missingStep;
    return std::nullopt;
}

IntentResult goCommand(const WireState& state) {
    if (state.takeState == WireTakeState::starting) return refuse(IntentRefusal::takeStarting);
    if (auto refusal = intentSceneAndStepRefusal(state)) return refuse(*refusal);
    std::optional<std::string> target = state.heldDecline ? std::optional(state.heldDecline->beatId) : state.nextBeatId;
    if (!target) return refuse(IntentRefusal::endOfScene);
    return WireCommand{WireCommand::Go{intentBeatTarget(state, std::move(*target))}};
}

IntentResult backCommand(const WireState& state) {
    if (auto refusal = intentSceneAndStepRefusal(state)) return refuse(*refusal);
    if (!state.currentBeatId) return refuse(IntentRefusal::nothingToUndo);
    return WireCommand{WireCommand::StepBack{intentBeatTarget(state, *state.currentBeatId)}};
}

IntentResult skipCommand(const WireState& state) {
    if (auto refusal = intentSceneAndStepRefusal(state)) return refuse(*refusal);
    if (!state.heldDecline) return refuse(IntentRefusal::nothingHeld);
    return WireCommand{WireCommand::Skip{intentBeatTarget(state, state.heldDecline->beatId)}};
}

IntentResult jumpCommand(const WireState& state, const std::optional<PhoneRundown>& rundown,
                         const std::string& beatId) {
    if (auto refusal = intentSceneAndStepRefusal(state)) return refuse(*refusal);
    if (!rundown || rundown->timelineRevision != *state.timelineRevision) {
        return refuse(IntentRefusal::rundownNotCurrent);
    }
    const std::optional<std::size_t> index = rundown->indexOfBeat(beatId);
    if (!index) return refuse(IntentRefusal::beatNotInRundown);
    if (rundown->beats[*index].isDisabled) return refuse(IntentRefusal::beatDisabled);
    return WireCommand{WireCommand::Jump{intentBeatTarget(state, beatId)}};
}

IntentResult frameRateCommand(const WireState& state, double rate) {
    if (!state.recordFrameRate) return refuse(IntentRefusal::frameRateUnavailable);
    if (state.takeState != WireTakeState::idle) return refuse(IntentRefusal::takeNotReady);
    const auto& offered = WireTakeRecording::frameRates;
    if (std::find(offered.begin(), offered.end(), rate) == offered.end()) {
        return refuse(IntentRefusal::frameRateUnavailable);
    }
    return WireCommand{WireCommand::SetRecordFrameRate{rate}};
}

IntentResult renameCommand(const std::string& name) {
    const std::string_view trimmed = WireText::trimmedOfUnicodeWhiteSpace(name);
    if (trimmed.empty()) return refuse(IntentRefusal::invalidName);
    const std::optional<std::string> cleaned = WireText::sanitize(trimmed, renameMaxBytes);
    if (!cleaned) return refuse(IntentRefusal::invalidName);
    const std::string_view final = WireText::trimmedOfUnicodeWhiteSpace(*cleaned);
    if (final.empty()) return refuse(IntentRefusal::invalidName);
    return WireCommand{WireCommand::SetDisplayName{std::string(final)}};
}

// A value that is no number becomes 0; any other is brought into [0, 1].
double intentUnitFraction(double value) {
    return WireClamping::clamp(value, 0, 1, 0);
}

}  // namespace

WireCommandKind OperatorIntent::commandKind() const {
    static constexpr WireCommandKind kinds[] = {
        WireCommandKind::setRecordFrameRate,
        WireCommandKind::jump,
        WireCommandKind::blackScreen,
        WireCommandKind::setBrightness,
        WireCommandKind::setMute,
        WireCommandKind::setKeyboardClicks,
        WireCommandKind::setColorGrading,
        WireCommandKind::adjustTextScale,
        WireCommandKind::setVFXMode,
        WireCommandKind::setVFXSettings,
        WireCommandKind::keyboard,
        WireCommandKind::touch,
        WireCommandKind::streamQuality,
        WireCommandKind::mapsSeek,
        WireCommandKind::mapsSpeed,
        WireCommandKind::setDisplayName,
        WireCommandKind::go,
        WireCommandKind::stepBack,
        WireCommandKind::skip,
        WireCommandKind::reset,
        WireCommandKind::recordTake,
        WireCommandKind::finishTake,
        WireCommandKind::resync,
        WireCommandKind::streamStart,
        WireCommandKind::streamStop,
        WireCommandKind::mapsPause,
        WireCommandKind::mapsResume,
    };
    static_assert(std::size(kinds) == std::variant_size_v<Case>);
    return kinds[value.index()];
}

Expected<WireCommand, IntentRefusal> OperatorIntent::makeCommand(const std::optional<WireState>& state,
                                                                 const std::optional<PhoneRundown>& rundown) const {
    return std::visit(
        [&](const auto& intent) -> IntentResult {
            using I = std::decay_t<decltype(intent)>;
            constexpr bool needsState = std::is_same_v<I, Go> || std::is_same_v<I, Back> || std::is_same_v<I, Skip> ||
                                        std::is_same_v<I, Jump> || std::is_same_v<I, Reset> ||
                                        std::is_same_v<I, RecordTake> || std::is_same_v<I, FinishTake> ||
                                        std::is_same_v<I, SetRecordFrameRate> || std::is_same_v<I, KeyboardClicks> ||
                                        std::is_same_v<I, MapsSpeed>;
            if constexpr (needsState) {
                if (!state) return refuse(IntentRefusal::waitingForState);
            }

            if constexpr (std::is_same_v<I, Go>) {
                return goCommand(*state);
            } else if constexpr (std::is_same_v<I, Back>) {
                return backCommand(*state);
            } else if constexpr (std::is_same_v<I, Skip>) {
                return skipCommand(*state);
            } else if constexpr (std::is_same_v<I, Jump>) {
                return jumpCommand(*state, rundown, intent.beatId);
            } else if constexpr (std::is_same_v<I, Reset>) {
                if (!state->timelineRevision) return refuse(IntentRefusal::noScene);
                return WireCommand{WireCommand::Reset{*state->timelineRevision}};
            } else if constexpr (std::is_same_v<I, RecordTake>) {
                if (!state->timelineRevision) return refuse(IntentRefusal::noScene);
                if (state->takeState != WireTakeState::idle) return refuse(IntentRefusal::takeNotReady);
                return WireCommand{WireCommand::RecordTake{*state->timelineRevision}};
            } else if constexpr (std::is_same_v<I, FinishTake>) {
                if (state->takeState != WireTakeState::recording || !state->takeID) {
                    return refuse(IntentRefusal::takeNotRecording);
                }
                return WireCommand{WireCommand::FinishTake{*state->takeID}};
            } else if constexpr (std::is_same_v<I, SetRecordFrameRate>) {
                return frameRateCommand(*state, intent.framesPerSecond);
            } else if constexpr (std::is_same_v<I, KeyboardClicks>) {
                if (!state->keyboardClicks) return refuse(IntentRefusal::keyboardClicksUnavailable);
                return WireCommand{WireCommand::SetKeyboardClicks{intent.enabled}};
            } else if constexpr (std::is_same_v<I, MapsSpeed>) {
                if (!state->maps || !state->maps->speed) return refuse(IntentRefusal::noRouteSpeed);
                if (!std::isfinite(intent.multiplier)) return refuse(IntentRefusal::invalidSpeed);
                return WireCommand{WireCommand::MapsSpeed{WireMapsSpeed::clamp(intent.multiplier)}};
            } else if constexpr (std::is_same_v<I, Rename>) {
                return renameCommand(intent.name);
            } else if constexpr (std::is_same_v<I, Touch>) {
                if (intent.gesture.phase() == WireGesture::Phase::cancelled) {
                    return refuse(IntentRefusal::cancelledGesture);
                }
                return WireCommand{WireCommand::Touch{intent.gesture}};
            } else if constexpr (std::is_same_v<I, BlackScreen>) {
                return WireCommand{WireCommand::BlackScreen{intent.enabled}};
            } else if constexpr (std::is_same_v<I, Mute>) {
                return WireCommand{WireCommand::SetMute{intent.muted}};
            } else if constexpr (std::is_same_v<I, VFXMode>) {
                return WireCommand{WireCommand::SetVFXMode{intent.enabled}};
            } else if constexpr (std::is_same_v<I, VFXSettings>) {
                return WireCommand{WireCommand::SetVFXSettings{intent.settings}};
            } else if constexpr (std::is_same_v<I, Keyboard>) {
                return WireCommand{WireCommand::Keyboard{intent.event}};
            } else if constexpr (std::is_same_v<I, ColorGrading>) {
                const WireColorGrading& g = intent.grading;
                return WireCommand{WireCommand::SetColorGrading{WireColorGrading::make(
                    g.contrast, g.saturation, g.brightness, g.hueRotation, g.temperature, g.gamma, g.whitePoint)}};
            } else if constexpr (std::is_same_v<I, TextScale>) {
                return WireCommand{WireCommand::AdjustTextScale{WireClamping::clamp(intent.delta, -4, 4)}};
            } else if constexpr (std::is_same_v<I, Brightness>) {
                return WireCommand{WireCommand::SetBrightness{intentUnitFraction(intent.level)}};
            } else if constexpr (std::is_same_v<I, MapsSeek>) {
                return WireCommand{WireCommand::MapsSeek{intentUnitFraction(intent.progress)}};
            } else if constexpr (std::is_same_v<I, StreamQuality>) {
                const WireStreamSettings clamped = WireStreamSettings::make(intent.width, intent.fps, intent.quality);
                return WireCommand{WireCommand::StreamQuality{clamped.width, clamped.fps, clamped.quality}};
            } else if constexpr (std::is_same_v<I, Resync>) {
                return WireCommand{WireCommand::Resync{}};
            } else if constexpr (std::is_same_v<I, StreamStart>) {
                return WireCommand{WireCommand::StreamStart{}};
            } else if constexpr (std::is_same_v<I, StreamStop>) {
                return WireCommand{WireCommand::StreamStop{}};
            } else if constexpr (std::is_same_v<I, MapsPause>) {
                return WireCommand{WireCommand::MapsPause{}};
            } else {
                static_assert(std::is_same_v<I, MapsResume>);
                return WireCommand{WireCommand::MapsResume{}};
            }
        },
        value);
}

}  // namespace vesk
