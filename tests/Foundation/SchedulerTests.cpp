/*
 * Drives a scheduler whose time the tests move by hand: advance runs due work by due time, and
 * work due at the same time in the order it was scheduled.
 */
#include "Foundation/Scheduler.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

TEST(ManualScheduler, RunsDueWorkInOrderAndHonoursCancel) {
    ManualScheduler scheduler;
    std::string log;
    scheduler.schedule(2, [&] { log += "b"; });
    scheduler.schedule(1, [&] { log += "a"; });
    scheduler.schedule(2, [&] { log += "c"; });
    auto cancelled = scheduler.schedule(1.5, [&] { log += "x"; });
    cancelled->cancel();

    // Stops just short of the first item. Three delays remain, as the cancelled one no longer
    // counts.
    scheduler.advance(0.999);
    EXPECT_EQ(log, "");
    EXPECT_EQ(scheduler.pendingDelays().size(), 3u);
    scheduler.advance(0.001);
    EXPECT_EQ(log, "a");
    scheduler.advance(1);
    EXPECT_EQ(log, "abc");
    EXPECT_DOUBLE_EQ(scheduler.now(), 2);
    cancelled->cancel();  // after the fact: nothing happens
}

TEST(ManualScheduler, WorkScheduledWhileAdvancingRunsWhenDueWithinTheSameAdvance) {
    ManualScheduler scheduler;
    std::vector<double> ranAt;
    scheduler.schedule(1, [&] {
        ranAt.push_back(scheduler.now());
        // Here now() is 1, not the 3 the advance is heading for, so the nested work falls due at 2
        // and 6. The first runs in the same advance; the second is left with 6 - 3 = 3 seconds.
        scheduler.schedule(1, [&] { ranAt.push_back(scheduler.now()); });
        scheduler.schedule(5, [&] { ranAt.push_back(scheduler.now()); });
    });
    scheduler.advance(3);
    EXPECT_EQ(ranAt, (std::vector<double>{1, 2}));
    EXPECT_EQ(scheduler.pendingDelays(), (std::vector<double>{3}));
}

}  // namespace
}  // namespace vesk
