#pragma once

#include "RemoteWireProtocol/WireState.hpp"

#include <vector>

namespace vesk {

// Whether GO and Back can do anything on the checked phones, from the states they last
// reported. Each entry is one phone's state, or null for a phone that has not reported
// yet, which counts as able to do anything.
namespace CueAvailability {

// Some phone's take is starting or finishing.
bool anyTakeChanging(const std::vector<const WireState*>& states);
// Some phone has not reported, holds a declined beat or has a next beat; never while a
// take is changing.
bool canGo(const std::vector<const WireState*>& states);
// Some phone has not reported, or stands on a beat past the start of its scene.
bool canGoBack(const std::vector<const WireState*>& states);

}  // namespace CueAvailability
}  // namespace vesk
