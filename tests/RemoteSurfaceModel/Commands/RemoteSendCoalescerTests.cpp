/*
 * Replays scripted brightness drags against RemoteSendCoalescer with a hand-driven clock and
 * scheduler, then compares the values sent, and the moments they went out, with a table. A table
 * row gives the starting targets and a list of steps; the parameterised test turns each step into
 * a coalescer call or a change of time or targets, while the send callback records what comes out.
 * Elapsed time is kept apart from the clock the coalescer reads, so the clock can jump without
 * disturbing the recorded times. Two plain tests cover the coalescer's destruction and the
 * recognition of relay ids.
 */
#include "RemoteSurfaceModel/Commands/RemoteSendCoalescer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

using Targets = RemoteSendCoalescer::Targets;

// One operator or system event of a brightness drag.
struct CoalescerStep {
    enum class Op {
        press,          // the drag begins
        move,           // the slider moves to `value` (inside or outside a drag)
        wait,           // `value` seconds pass on the clock and the scheduler
        stepClock,      // the clock alone moves by `value` (backwards when negative)
        release,        // the drag ends
        retarget,       // the checked devices become `targets`, and the view is told
        quietRetarget,  // the checked devices become `targets`; the view has not been told yet
        reset,          // double click or "Reset Brightness"
        disappear,      // the row leaves the screen
    };
    Op op;
    // A slider level for `move`, seconds for `wait` and `stepClock`; the other steps ignore it.
    double value = 0;
    Targets targets = {};
};

struct CoalescerCase {
    const char* name;
    Targets targets;
    std::vector<CoalescerStep> steps;
    // Each send: the value and when it went out.
    std::vector<std::pair<double, double>> sends;
};

using Op = CoalescerStep::Op;
const Targets nearby{"lan:a", "lan:b"};
// One relay id is enough to hold the whole set back until release, even with a `lan:` id beside
// it.
const Targets withRelay{"lan:a", "relay:b"};

// In the second row 0.7 replaces 0.6 before the 0.1 s gap ends, so a single trailing send carries
// 0.7; 0.8, set at 0.13, leaves with the release at 0.14 instead of waiting. In the last row the
// clock falls by 30 s after a send, so a wait based on the clock difference alone would be about
// 30.09 s; capped at 0.1 s, it lets 0.6 out at 0.01 + 0.1 = 0.11.
const CoalescerCase coalescerCases[] = {
    {"a value set with no checked device is dropped", {}, {{Op::press}, {Op::move, 0.4}, {Op::release}}, {}},
    {"nearby: first change at once, then one trailing send per 0.1 s, the last at release",
     nearby,
     {{Op::press},
      {Op::move, 0.5},
      {Op::wait, 0.02},
      {Op::move, 0.6},
      {Op::wait, 0.03},
      {Op::move, 0.7},
      {Op::wait, 0.06},
      {Op::wait, 0.02},
      {Op::move, 0.8},
      {Op::wait, 0.01},
      {Op::release},
      {Op::wait, 1}},
     {{0.5, 0}, {0.7, 0.11}, {0.8, 0.14}}},
    {"a drag over a relay device sends once, at release",
     withRelay,
     {{Op::press}, {Op::move, 0.2}, {Op::wait, 0.3}, {Op::move, 0.3}, {Op::wait, 0.3}, {Op::move, 0.4}, {Op::release}},
     {{0.4, 0.6}}},
    {"checking a device mid-drag drops the pending value; the rest goes to the new set",
     nearby,
     {{Op::press},
      {Op::move, 0.5},
      {Op::wait, 0.02},
      {Op::move, 0.6},
      {Op::retarget, 0, {"lan:a", "lan:b", "lan:c"}},
      {Op::wait, 0.2},
      {Op::move, 0.7},
      {Op::release}},
     {{0.5, 0}, {0.7, 0.22}}},
    {"a value whose targets changed before its trailing send is not sent",
     nearby,
     {{Op::press},
      {Op::move, 0.5},
      {Op::wait, 0.02},
      {Op::move, 0.6},
      {Op::quietRetarget, 0, {"lan:a"}},
      {Op::wait, 0.2}},
     {{0.5, 0}}},
    {"keys and accessibility outside a drag send at once, unthrottled",
     nearby,
     {{Op::move, 0.5}, {Op::wait, 0.01}, {Op::move, 0.6}, {Op::move, 0.7}},
     {{0.5, 0}, {0.6, 0.01}, {0.7, 0.01}}},
    {"a reset sends full brightness at once and cancels the trailing send",
     nearby,
     {{Op::press}, {Op::move, 0.5}, {Op::wait, 0.02}, {Op::move, 0.6}, {Op::reset}, {Op::wait, 0.5}, {Op::release}},
     {{0.5, 0}, {1.0, 0.02}}},
    {"leaving the screen mid-drag sends the pending value",
     nearby,
     {{Op::press}, {Op::move, 0.5}, {Op::wait, 0.02}, {Op::move, 0.6}, {Op::disappear}, {Op::wait, 0.5}},
     {{0.5, 0}, {0.6, 0.02}}},
    {"a clock stepped back mid-drag holds the trailing send no longer than 0.1 s",
     nearby,
     {{Op::press},
      {Op::move, 0.5},
      {Op::stepClock, -30},
      {Op::wait, 0.01},
      {Op::move, 0.6},
      {Op::wait, 0.1},
      {Op::release}},
     {{0.5, 0}, {0.6, 0.11}}},
};

class RemoteSendCoalescerTable : public ::testing::TestWithParam<CoalescerCase> {};

TEST_P(RemoteSendCoalescerTable, SendsWhatTheOperatorLastSawAndNoMore) {
    const CoalescerCase& testCase = GetParam();
    ManualScheduler scheduler;
    double clock = 1000;
    double elapsed = 0;
    Targets targets = testCase.targets;
    std::vector<std::pair<double, double>> sends;
    // The callbacks read the locals by reference, so a step's new clock or targets show at the
    // next call. The locals are declared first because they must outlive the coalescer.
    RemoteSendCoalescer coalescer(scheduler, [&] { return clock; },
                                  {[&] { return targets; }, [&](double value) { sends.emplace_back(value, elapsed); }});
    for (const CoalescerStep& step : testCase.steps) {
        switch (step.op) {
            case Op::press:
                coalescer.editingChanged(true);
                break;
            case Op::move:
                coalescer.setValue(step.value);
                break;
            case Op::wait:
                clock += step.value;
                // Advances before the scheduler runs, so a send fired during a wait is stamped
                // with the end of that wait: in the second row it falls due at 0.10 but is
                // recorded at 0.11.
                elapsed += step.value;
                scheduler.advance(step.value);
                break;
            case Op::stepClock:
                clock += step.value;
                break;
            case Op::release:
                coalescer.editingChanged(false);
                break;
            case Op::retarget:
                // Swapped before the call, so a query made during `targetsChanged` already gets
                // the new set.
                targets = step.targets;
                coalescer.targetsChanged();
                break;
            case Op::quietRetarget:
                targets = step.targets;
                break;
            case Op::reset:
                coalescer.sendNow(1.0);
                break;
            case Op::disappear:
                coalescer.disappeared();
                break;
        }
        // Checked after every step, so an overlong delay fails even when a later step would cancel
        // it.
        for (double delay : scheduler.pendingDelays()) EXPECT_LE(delay, RemoteSendCoalescer::interval + 1e-12);
    }
    // A count mismatch must end the test here, because the loop below uses one index for both
    // lists.
    ASSERT_EQ(sends.size(), testCase.sends.size()) << testCase.name;
    for (std::size_t index = 0; index < sends.size(); ++index) {
        EXPECT_DOUBLE_EQ(sends[index].first, testCase.sends[index].first) << testCase.name << " send " << index;
        // Send times are sums of waits such as 0.02 + 0.03 + 0.06, hence the tolerance.
        EXPECT_NEAR(sends[index].second, testCase.sends[index].second, 1e-9) << testCase.name << " send " << index;
    }
    EXPECT_FALSE(coalescer.hasScheduledSend()) << testCase.name;
}

INSTANTIATE_TEST_SUITE_P(BrightnessDrag, RemoteSendCoalescerTable, ::testing::ValuesIn(coalescerCases));

// With the clock standing at 0, 0.3 goes out at once and 0.4 stays pending behind a scheduled
// send. Leaving the inner scope destroys the coalescer before the scheduler advances, so the count
// stays at 1.
TEST(RemoteSendCoalescer, PendingValueShowsUntilSentAndScheduledSendDiesWithTheCoalescer) {
    ManualScheduler scheduler;
    double clock = 0;
    int sends = 0;
    {
        RemoteSendCoalescer coalescer(scheduler, [&] { return clock; },
                                      {[] { return nearby; }, [&](double) { ++sends; }});
        coalescer.editingChanged(true);
        coalescer.setValue(0.3);
        coalescer.setValue(0.4);
        EXPECT_EQ(coalescer.pendingValue(), 0.4);
        EXPECT_TRUE(coalescer.hasScheduledSend());
    }
    scheduler.advance(1);
    EXPECT_EQ(sends, 1);
}

TEST(RemoteSendCoalescer, RelayTargetsAreThoseWhoseIDsParseAsRelay) {
    EXPECT_FALSE(RemoteSendCoalescer::includesRelayTarget({}));
    // Neither another prefix nor the bare word `relay`, with no colon and id, counts.
    EXPECT_FALSE(RemoteSendCoalescer::includesRelayTarget({"lan:a", "missing:b", "relay"}));
    EXPECT_TRUE(RemoteSendCoalescer::includesRelayTarget({"lan:a", "relay:b"}));
}

}  // namespace
}  // namespace vesk
