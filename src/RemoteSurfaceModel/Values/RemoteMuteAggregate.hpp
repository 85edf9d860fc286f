#pragma once

#include "RemoteSurfaceModel/Values/RemoteBooleanAggregate.hpp"


namespace vesk {

// The checked devices' sound, read as the controls word it: the Boolean
// aggregate of their muted flags with sound-on for all off and muted for all on.
enum class RemoteMuteAggregate { unavailable, unknown, soundOn, muted, mixed };

// The Boolean aggregate of muted flags, worded for sound.
RemoteMuteAggregate remoteMuteAggregate(RemoteBooleanAggregate mutedFlags);

}  // namespace vesk
