#pragma once

#include "RemoteSurfaceModel/Values/RemoteBooleanAggregate.hpp"

#include <optional>
#include <vector>

namespace vesk {

// The checked devices' sound, read as the controls word it: the Boolean
// aggregate of their muted flags with sound-on for all off and muted for all on.
enum class RemoteMuteAggregate { unavailable, unknown, soundOn, muted, mixed };

// The Boolean aggregate of muted flags, worded for sound.
RemoteMuteAggregate remoteMuteAggregate(RemoteBooleanAggregate mutedFlags);

// One optional muted flag per checked device, none where it has not reported.
RemoteMuteAggregate combineRemoteMuteAggregate(const std::vector<std::optional<bool>>& mutedFlags);

}  // namespace vesk
