#include "RemoteSurfaceModel/Commands/HoldToConfirmState.hpp"

#include <cmath>

namespace vesk {

void HoldToConfirmState::begin(ControllerInstant now) {
    if (isPressActive_) return;
    isPressActive_ = true;
    wasCancelled_ = false;
    startedAt_ = now;
    progressTarget_ = 1;
}

void HoldToConfirmState::trackDrag(ControllerInstant now, double dx, double dy) {
    begin(now);
    if (wasCancelled_) return;
    // A travel that is no number cannot be judged; it cancels rather than confirms.
    const double travel = std::fabs(dx) + std::fabs(dy);
    if (!(travel <= cancelDistance)) cancel();
}

void HoldToConfirmState::cancel() {
    if (!isPressActive_) return;
    wasCancelled_ = true;
    startedAt_.reset();
    progressTarget_ = 0;
}

bool HoldToConfirmState::end(ControllerInstant now, const std::function<void()>& action) {
    if (!isPressActive_) return false;
    if (wasCancelled_ || !startedAt_) {
        reset();
        return false;
    }
    const double held = now.difference(*startedAt_);
    if (held >= holdSeconds) {
        if (action) action();
        reset();
        return false;
    }
    reset();
    return true;
}

void HoldToConfirmState::reset() {
    isPressActive_ = false;
    wasCancelled_ = false;
    startedAt_.reset();
    progressTarget_ = 0;
}

}  // namespace vesk
