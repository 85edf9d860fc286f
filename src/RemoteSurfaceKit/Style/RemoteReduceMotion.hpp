#pragma once

#include <optional>

namespace vesk {

// The desktop's wish for less motion, read from the platform theme's user
// interface effects: with general effects off, views change without
// animation and moving transitions become plain fades. Tests set it.
namespace RemoteReduceMotion {

bool isOn();
// Overrides the platform's setting until reset with none.
void setForTesting(std::optional<bool> on);

}  // namespace RemoteReduceMotion
}  // namespace vesk
