#include "OperatorAuthorization/SystemNearbyAuthorizationClock.hpp"

#include <time.h>

namespace vesk {

double SystemNearbyAuthorizationClock::monotonicNow() const {
    timespec now{};
    // Cannot fail for CLOCK_MONOTONIC with a valid pointer.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::chrono::system_clock::time_point SystemNearbyAuthorizationClock::now() const {
    return std::chrono::system_clock::now();
}

}  // namespace vesk
