#include "ControllerCore/Link/ControllerClock.hpp"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

timespec bootTime() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now;
}

}  // namespace

MonotonicControllerClock::MonotonicControllerClock() : origin_(bootTime()) {}

ControllerInstant MonotonicControllerClock::now() {
    const timespec present = bootTime();
    double elapsed = static_cast<double>(present.tv_sec - origin_.tv_sec) +
                     static_cast<double>(present.tv_nsec - origin_.tv_nsec) / 1e9;
    if (!std::isfinite(elapsed)) elapsed = 0;
    std::lock_guard lock(mutex_);
    last_ = std::max(last_, ControllerInstant(elapsed));
    return last_;
}

void ManualControllerClock::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return;
    now_ = now_.advanced(seconds);
}

}  // namespace vesk
