/*
 * Works out caption facts for one phone from its reported state and, when known, its rundown. The
 * functions are pure: they keep nothing between calls, and an empty result means there is nothing
 * to add to the caption.
 */
#include "ControllerCore/Engine/RemoteCueCaption.hpp"

#include "ControllerCore/Engine/CueAvailability.hpp"

#include <algorithm>
#include <cstddef>

namespace vesk::RemoteCueCaption {

BackLanding backLanding(const WireState& state, const std::optional<PhoneRundown>& rundown) {
    if (!state.currentBeatId || !CueAvailability::canGoBack({&state})) return BackLanding::nothing;
    const std::int64_t i = state.beatIndex;
    if (!rundown || i < 0 || i >= static_cast<std::int64_t>(rundown->beats.size())) {
        // Without a usable rundown, disabled beats can't be skipped, so the raw index decides
        // alone: 0 or below is the start, 3 is an earlier step.
        return i <= 0 ? BackLanding::start : BackLanding::previousStep;
    }
    const auto& beats = rundown->beats;
    // The beat the phone would stand on: the current one, or the nearest enabled one before it.
    std::optional<std::size_t> landing;
    // The test comes before the decrement, so with i = 2 the body sees 2, 1, 0 and the unsigned
    // index never wraps inside it.
    for (std::size_t j = static_cast<std::size_t>(i) + 1; j-- > 0;) {
        if (!beats[j].isDisabled) {
            landing = j;
            break;
        }
    }
    if (!landing) return BackLanding::nothing;
    // The landing beat itself is left out of the range. With beats enabled, disabled, enabled and
    // i = 2, landing is 2 and beat 0 makes it a previous step; with i = 1, landing is 0 and it is
    // the start.
    const bool enabledBefore = std::any_of(beats.begin(), beats.begin() + static_cast<std::ptrdiff_t>(*landing),
                                           [](const WireBeatSummary& beat) { return !beat.isDisabled; });
    return enabledBefore ? BackLanding::previousStep : BackLanding::start;
}

std::optional<std::string> nextStepCaption(const WireState& state, const std::optional<PhoneRundown>& rundown) {
    if (state.heldDecline || state.surface != "messagesThread") return std::nullopt;
    if (!state.nextBeatId || !rundown) return std::nullopt;
    const auto next = beatIndexInList(rundown->beats, *state.nextBeatId);
    if (!next || rundown->beats[*next].type != "back") return std::nullopt;
    for (std::size_t j = *next + 1; j < rundown->beats.size(); ++j) {
        if (!rundown->beats[j].isDisabled) return rundown->beats[j].id;
    }
    return std::nullopt;
}

std::string splitViewSuffix(std::string_view caption, std::string_view beatName) {
    std::string result(caption);
    result += " (split view may go on to ";
    result += beatName;
    result += ")";
    return result;
}

}  // namespace vesk::RemoteCueCaption
