#pragma once

#include <string>

// How colour-grading values read on the controls and in the scene summary.
namespace vesk::RemoteGradingReadout {

// The value as a whole percent, halves away from zero ("-10%", "25%"). The
// value is first limited to the wire's grading range -1…1, and a value that
// is not finite reads as 0%, so no double outside an integer's range is ever
// converted.
std::string percentText(double value);

// A white-balance value as a colour temperature ("6500K"): warmer, fewer
// kelvin, for positive values (1 reads 2200K, -1 reads 10000K). Limited and
// guarded as percentText is.
std::string temperatureText(double value);

}  // namespace vesk::RemoteGradingReadout
