#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

namespace vesk {

// Why the engine did not send an operator's intent to one phone. A refusal is
// recorded, never treated as an error.
enum class IntentRefusal {
    notConnected,
    waitingForState,
    noScene,
    missingStep,
    endOfScene,
    nothingToUndo,
    nothingHeld,
    rundownNotCurrent,
    beatNotInRundown,
    beatDisabled,
    cancelledGesture,
    invalidName,
    noRouteSpeed,
    invalidSpeed,
    takeNotReady,
    takeNotRecording,
    takeStarting,
    frameRateUnavailable,
    keyboardClicksUnavailable,
    notEncodable,
};

// Every refusal, in declaration order.
inline constexpr std::array<IntentRefusal, 20> allIntentRefusals{
    IntentRefusal::notConnected,
    IntentRefusal::waitingForState,
    IntentRefusal::noScene,
    IntentRefusal::missingStep,
    IntentRefusal::endOfScene,
    IntentRefusal::nothingToUndo,
    IntentRefusal::nothingHeld,
    IntentRefusal::rundownNotCurrent,
    IntentRefusal::beatNotInRundown,
    IntentRefusal::beatDisabled,
    IntentRefusal::cancelledGesture,
    IntentRefusal::invalidName,
    IntentRefusal::noRouteSpeed,
    IntentRefusal::invalidSpeed,
    IntentRefusal::takeNotReady,
    IntentRefusal::takeNotRecording,
    IntentRefusal::takeStarting,
    IntentRefusal::frameRateUnavailable,
    IntentRefusal::keyboardClicksUnavailable,
    IntentRefusal::notEncodable,
};

// The sentence the operator sees for the refusal; the only place these are made.
std::string_view text(IntentRefusal refusal);

}  // namespace vesk
