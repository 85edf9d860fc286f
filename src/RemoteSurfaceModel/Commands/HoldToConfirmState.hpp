#pragma once

#include "ControllerCore/Link/ControllerInstant.hpp"

#include <functional>
#include <optional>

namespace vesk {

// One hold-to-confirm button's press: it starts at the first pointer change,
// is cancelled by moving too far, and confirms only when released after the
// hold time. Times are monotonic instants passed in by the owner, so a step
// of the wall clock can neither confirm a press early nor keep it from
// confirming.
class HoldToConfirmState {
public:
    // A release this long after the start, or later, confirms.
    static constexpr double holdSeconds = 0.6;
    // Horizontal plus vertical travel beyond this cancels, in points.
    static constexpr double cancelDistance = 44;
    // How long the too-early hint stays up.
    static constexpr double hintSeconds = 1.6;
    static constexpr double sweepSeconds = 0.6;
    static constexpr double retractSeconds = 0.15;

    // Starts a press unless one is under way.
    void begin(ControllerInstant now);
    // Starts the press if needed, then cancels it once the travel since the
    // start goes beyond the cancel distance. Coming back does not revive it.
    void trackDrag(ControllerInstant now, double dx, double dy);
    // Cancels the press under way; it stays active until released.
    void cancel();
    // Ends the press: runs `action` when it was held long enough. True when
    // it was released too early (the owner then shows the hint).
    bool end(ControllerInstant now, const std::function<void()>& action);
    // Back to idle.
    void reset();

    bool isPressActive() const { return isPressActive_; }
    bool wasCancelled() const { return wasCancelled_; }
    const std::optional<ControllerInstant>& startedAt() const { return startedAt_; }
    // Where the fill is heading: 1 sweeping over `sweepSeconds` while a press
    // holds, 0 retracting over `retractSeconds` otherwise.
    double progressTarget() const { return progressTarget_; }

private:
    std::optional<ControllerInstant> startedAt_;
    bool isPressActive_ = false;
    bool wasCancelled_ = false;
    double progressTarget_ = 0;
};

}  // namespace vesk
