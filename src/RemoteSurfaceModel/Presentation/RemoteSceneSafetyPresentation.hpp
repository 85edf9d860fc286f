#pragma once

#include "RemoteSurfaceModel/Values/RemoteBooleanAggregate.hpp"

#include <optional>
#include <string>

namespace vesk {

// "VFX off", "VFX on" or "VFX mixed"; none while the checked devices' VFX
// mode is not known.
std::optional<std::string> vfxAggregateText(RemoteBooleanAggregate aggregate);

// The screen's state across the checked devices: "Screen showing", "Screen
// blacked out", "Some screens blacked out" or "Screen state unavailable".
std::string blackScreenStatusText(RemoteBooleanAggregate blackScreen);

// The scene safety line: the screen's state across the checked devices and,
// where VFX applies, their VFX mode, joined with " · ".
std::string sceneSafetyStatusLines(RemoteBooleanAggregate blackScreen, RemoteBooleanAggregate vfx, bool vfxApplies);

// The contrast and saturation that differ from neutral ("Contrast 25%"), or
// both when neither does.
std::string gradingSummaryText(double contrast, double saturation);

}  // namespace vesk
