#pragma once

#include <string_view>

namespace vesk {

// How a result reads at a glance: still on its way, done, nothing to do, or
// wanting the operator's eye. The dock's press line and a roster row's
// recent commands share it, so one result shows one symbol everywhere.
enum class RemoteResultTone { pending, ok, neutral, attention };

// The symbol name shown beside a result of this tone.
std::string_view remoteResultSymbol(RemoteResultTone tone);

}  // namespace vesk
