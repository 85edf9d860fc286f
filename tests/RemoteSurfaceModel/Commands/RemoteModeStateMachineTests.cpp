/*
 * Drives the switch between player and controller mode on a hand-moved scheduler, so the debounce
 * can be checked to the hundredth of a second. A request to exit that comes too early is scheduled
 * for later, and the generation number lets that late work notice that the mode has changed since.
 * The last test checks the separate content state, which has no timing.
 */
#include "RemoteSurfaceModel/Commands/RemoteModeStateMachine.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using State = RemoteModeStateMachine::State;

// The machine reads the time the scheduler has reached, so scheduled work sees
// the clock at its due time.
class RemoteModeSchedulerClock final : public ControllerClock {
public:
    explicit RemoteModeSchedulerClock(std::shared_ptr<ManualScheduler> scheduler) : scheduler_(std::move(scheduler)) {}
    ControllerInstant now() override { return ControllerInstant(scheduler_->now()); }

private:
    std::shared_ptr<ManualScheduler> scheduler_;
};

struct RemoteModeRig {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // The clock and the machine share one scheduler, which is declared first because this
    // initialiser uses it. The debounce is 1.0 second.
    std::unique_ptr<RemoteModeStateMachine> machine =
        std::make_unique<RemoteModeStateMachine>(std::make_shared<RemoteModeSchedulerClock>(scheduler), scheduler, 1.0);

    // Takes an absolute time, not a step, so tests can name moments on one time line; the times
    // must not go backwards.
    void advanceTo(double seconds) { scheduler->advance(seconds - scheduler->now()); }
};

TEST(RemoteModeStateMachine, EarlyExitIsPutOffUntilTheDebounceHasPassed) {
    RemoteModeRig rig;
    EXPECT_TRUE(rig.machine->enterController());
    EXPECT_EQ(rig.machine->currentGeneration(), 1);
    rig.advanceTo(0.3);
    rig.machine->requestExit();
    EXPECT_EQ(rig.machine->state().value(), State::controllerActive);
    ASSERT_EQ(rig.scheduler->pendingDelays().size(), 1u);
    // Entered at 0 and asked at 0.3, the exit still has 0.7 to wait, and 0.02 is added on top:
    // 0.72, which puts it at 1.02. The checks at 1.01 and 1.02 stand on either side of that
    // moment.
    EXPECT_NEAR(rig.scheduler->pendingDelays()[0], 0.72, 1e-9);
    rig.advanceTo(1.01);
    EXPECT_EQ(rig.machine->state().value(), State::controllerActive);
    rig.advanceTo(1.02);
    EXPECT_EQ(rig.machine->state().value(), State::playerActive);
    EXPECT_EQ(rig.machine->currentGeneration(), 2);
}

TEST(RemoteModeStateMachine, PutOffExitFindingANewerGenerationDoesNothing) {
    RemoteModeRig rig;
    rig.machine->enterController();
    rig.advanceTo(0.3);
    rig.machine->requestExit();
    // At exactly 1.0 the interval has passed, so the direct exit succeeds while the put-off one is
    // still due at 1.02. Had that one acted too, the generation would be above 2.
    rig.advanceTo(1.0);
    EXPECT_TRUE(rig.machine->exitController());
    rig.advanceTo(1.02);
    EXPECT_EQ(rig.machine->state().value(), State::playerActive);
    EXPECT_EQ(rig.machine->currentGeneration(), 2);
    EXPECT_TRUE(rig.scheduler->pendingDelays().empty());
}

TEST(RemoteModeStateMachine, OnlyTheLatestRequestStaysScheduled) {
    RemoteModeRig rig;
    rig.machine->enterController();
    rig.advanceTo(0.3);
    rig.machine->requestExit();
    rig.advanceTo(0.5);
    rig.machine->requestExit();
    // The second request replaces the first instead of joining it, so one delay is left.
    EXPECT_EQ(rig.scheduler->pendingDelays().size(), 1u);
    rig.advanceTo(1.02);
    EXPECT_EQ(rig.machine->state().value(), State::playerActive);
}

TEST(RemoteModeStateMachine, RefusalsChangeNothing) {
    RemoteModeRig rig;
    rig.machine->requestExit();
    EXPECT_TRUE(rig.scheduler->pendingDelays().empty());
    EXPECT_FALSE(rig.machine->exitController());
    EXPECT_TRUE(rig.machine->enterController());
    rig.advanceTo(0.5);
    // Entering twice is refused and must leave the generation at 1, or a put-off exit could take
    // the mode for a newer one.
    EXPECT_FALSE(rig.machine->enterController());
    EXPECT_EQ(rig.machine->currentGeneration(), 1);
    rig.advanceTo(1.5);
    // Past the interval the exit goes at once.
    rig.machine->requestExit();
    EXPECT_EQ(rig.machine->state().value(), State::playerActive);
    EXPECT_TRUE(rig.scheduler->pendingDelays().empty());
}

TEST(RemoteModeStateMachine, APutOffExitOutlivingItsMachineDoesNothing) {
    RemoteModeRig rig;
    rig.machine->enterController();
    rig.machine->requestExit();
    // The exit is still scheduled when the machine goes, so the queued work must not rely on the
    // machine being alive.
    rig.machine.reset();
    rig.advanceTo(2);
    EXPECT_TRUE(rig.scheduler->pendingDelays().empty());
}

TEST(RemoteModeContentState, ShowsWhatItIsTold) {
    RemoteModeContentState content(RemoteModeContentState::Content::stream);
    // False leaves the current content as it is; it does not switch away from anything.
    content.showBeatsIf(false);
    EXPECT_EQ(content.visibleContent().value(), RemoteModeContentState::Content::stream);
    content.showBeatsIf(true);
    EXPECT_EQ(content.visibleContent().value(), RemoteModeContentState::Content::beats);
    content.showDevices();
    EXPECT_EQ(content.visibleContent().value(), RemoteModeContentState::Content::devices);
}

}  // namespace
}  // namespace vesk
