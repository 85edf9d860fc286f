/*
 * Both directions of the mode switch pass through one guarded step that checks the current state
 * and the debounce before changing anything. A direct enter or exit that is refused just returns
 * false, while a requested exit is tried at once and, if refused, scheduled for later.
 */
#include "RemoteSurfaceModel/Commands/RemoteModeStateMachine.hpp"

#include <algorithm>
#include <utility>

namespace vesk {

RemoteModeStateMachine::RemoteModeStateMachine(std::shared_ptr<ControllerClock> clock,
                                               std::shared_ptr<Scheduler> scheduler, double debounceInterval)
    : clock_(std::move(clock)),
      scheduler_(std::move(scheduler)),
      debounceInterval_(debounceInterval),
      lifetime_(std::make_shared<RemoteModeStateMachine*>(this)) {}

RemoteModeStateMachine::~RemoteModeStateMachine() {
    if (pendingExit_) pendingExit_->cancel();
}

bool RemoteModeStateMachine::transition(State from, State to) {
    if (state_.value() != from) return false;
    if (lastTransitionAt_ && clock_->now().difference(*lastTransitionAt_) < debounceInterval_) return false;
    ++currentGeneration_;
    state_.set(to);
    lastTransitionAt_ = clock_->now();
    return true;
}

bool RemoteModeStateMachine::enterController() {
    return transition(State::playerActive, State::controllerActive);
}

bool RemoteModeStateMachine::exitController() {
    return transition(State::controllerActive, State::playerActive);
}

void RemoteModeStateMachine::requestExit() {
    if (state_.value() != State::controllerActive) return;
    if (exitController()) return;
    // Ties the put-off exit to this stay in the controller: asked for at generation 1, it does
    // nothing after an exit and a new entry have made it 3.
    const std::int64_t generation = currentGeneration_;
    const double elapsed = lastTransitionAt_ ? clock_->now().difference(*lastTransitionAt_) : debounceInterval_;
    // With an interval of 0.5, a request 0.2 s after entering waits 0.3 + 0.02 = 0.32 s.
    const double delay = std::max(debounceInterval_ - elapsed, 0.0) + exitMargin;
    // A newer request replaces the waiting one, so exits do not pile up.
    if (pendingExit_) pendingExit_->cancel();
    pendingExit_ = scheduler_->schedule(delay, [weak = std::weak_ptr<RemoteModeStateMachine*>(lifetime_), generation] {
        const std::shared_ptr<RemoteModeStateMachine*> alive = weak.lock();
        if (!alive) return;
        RemoteModeStateMachine& machine = **alive;
        if (machine.isCurrentGeneration(generation)) machine.exitController();
    });
}

}  // namespace vesk
