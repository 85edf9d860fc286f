#pragma once

#include "Foundation/Scheduler.hpp"

namespace vesk {

// The nearby authorization's deferred work (its proof deadline) goes through
// the system's one scheduling seam.
using NearbyScheduler = Scheduler;
using NearbyCancellable = Cancellable;

}  // namespace vesk
