#pragma once

#include "ControllerCore/Engine/PhoneRundown.hpp"
#include "RemoteWireProtocol/WireState.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// What the transport dock's captions say about one phone.
namespace RemoteCueCaption {

enum class BackLanding {
    // Back would do nothing.
    nothing,
    // Back would land on the start of the scene.
    start,
    // Back would land on an earlier step.
    previousStep,
};

// Where Back would land, skipping disabled beats when the rundown is known.
BackLanding backLanding(const WireState& state, const std::optional<PhoneRundown>& rundown);
// On a messages thread whose next beat goes back, the beat a split view may run on to:
// the first enabled beat after that next one.
std::optional<std::string> nextStepCaption(const WireState& state, const std::optional<PhoneRundown>& rundown);
// The caption followed by " (split view may go on to <name>)".
std::string splitViewSuffix(std::string_view caption, std::string_view beatName);

}  // namespace RemoteCueCaption
}  // namespace vesk
