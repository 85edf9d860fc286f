#pragma once

#include <optional>
#include <vector>

namespace vesk {

// One flag read across the checked devices, as the controls show it.
enum class RemoteBooleanAggregate { unavailable, unknown, off, on, mixed };

// One optional flag per checked device, none where the device has not
// reported it: no device is `unavailable`, any unreported flag `unknown`,
// otherwise `on`, `off` or `mixed`.
RemoteBooleanAggregate combineRemoteBooleanAggregate(const std::vector<std::optional<bool>>& flags);

}  // namespace vesk
