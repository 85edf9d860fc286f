/*
 * Checks that the hand-moved clock ignores steps that are not finite and positive, and that the
 * self-running one starts near zero and does not run backwards.
 */
#include "ControllerCore/Link/ControllerClock.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace {

TEST(ManualControllerClock, MovesOnlyByFinitePositiveSteps) {
    ManualControllerClock clock(ControllerInstant(10));
    for (double step : {-1.0, 0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        clock.advance(step);
        EXPECT_EQ(clock.now().seconds(), 10) << step;
    }
    clock.advance(0.5);
    EXPECT_EQ(clock.now().seconds(), 10.5);

    ManualControllerClock nearTheEnd{ControllerInstant(std::numeric_limits<double>::max())};
    // The step is finite and so accepted, but the sum overflows to infinity, which
    // ControllerInstant turns into 0.
    nearTheEnd.advance(std::numeric_limits<double>::max());
    EXPECT_EQ(nearTheEnd.now().seconds(), 0);
}

TEST(MonotonicControllerClock, StartsNearZeroAndNeverGoesBack) {
    MonotonicControllerClock clock;
    ControllerInstant previous = clock.now();
    EXPECT_GE(previous.seconds(), 0);
    EXPECT_LT(previous.seconds(), 60);
    for (int i = 0; i < 1000; ++i) {
        const ControllerInstant next = clock.now();
        // Equal readings are allowed, as two calls can fall within one tick.
        EXPECT_GE(next, previous);
        previous = next;
    }
}

}  // namespace
}  // namespace vesk
