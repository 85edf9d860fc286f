#pragma once

#include "OperatorAuthorization/MainThreadScheduler.hpp"

namespace vesk {

// The live scheduler of the nearby authorization: its proof deadlines fire on
// the Qt main thread, and the attempt core takes its own lock there. Cancelling
// never blocks and never calls back, so the core may cancel under its lock.
using SystemNearbyAuthorizationScheduler = MainThreadScheduler;

}  // namespace vesk
