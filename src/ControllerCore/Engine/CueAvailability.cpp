/*
 * Decides from the last reported states whether GO and Back are worth offering, where one able
 * phone is enough. A changing take on a single phone blocks GO for the whole group but does not
 * affect Back.
 */
#include "ControllerCore/Engine/CueAvailability.hpp"

#include <algorithm>

namespace vesk::CueAvailability {

bool anyTakeChanging(const std::vector<const WireState*>& states) {
    return std::any_of(states.begin(), states.end(), [](const WireState* state) {
        return state && (state->takeState == WireTakeState::starting || state->takeState == WireTakeState::finishing);
    });
}

bool canGo(const std::vector<const WireState*>& states) {
    // No checked phones means no GO, and any_of gives Back the same answer for an empty list.
    if (states.empty() || anyTakeChanging(states)) return false;
    return std::any_of(states.begin(), states.end(),
                       [](const WireState* state) { return !state || state->heldDecline || state->nextBeatId; });
}

bool canGoBack(const std::vector<const WireState*>& states) {
    return std::any_of(states.begin(), states.end(), [](const WireState* state) {
        if (!state) return true;
        // Older phones do not report whether they left the start; their beat index says it.
        const bool advanced = state->hasAdvancedFromSceneStart.value_or(state->beatIndex > 0);
        return state->currentBeatId.has_value() && advanced;
    });
}

}  // namespace vesk::CueAvailability
