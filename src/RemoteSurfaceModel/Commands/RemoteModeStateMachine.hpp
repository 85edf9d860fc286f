#pragma once

#include "ControllerCore/Link/ControllerClock.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Scheduler.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace vesk {

// A device's remote mode as a debounced switch between the player and the
// controller: two transitions at least debounceInterval apart, the first one
// always allowed. An exit asked for too early is put off until the interval
// has passed; every transition moves the generation on, so a put-off exit
// that wakes after any other transition does nothing. Main thread only; time
// is the monotonic clock's, delays go through the scheduler.
class RemoteModeStateMachine {
public:
    enum class State { playerActive, controllerActive };

    // Past the remaining debounce time, so the put-off exit finds it elapsed.
    static constexpr double exitMargin = 0.02;

    RemoteModeStateMachine(std::shared_ptr<ControllerClock> clock, std::shared_ptr<Scheduler> scheduler,
                           double debounceInterval);
    ~RemoteModeStateMachine();
    RemoteModeStateMachine(const RemoteModeStateMachine&) = delete;
    RemoteModeStateMachine& operator=(const RemoteModeStateMachine&) = delete;

    const Published<State>& state() const { return state_; }
    std::int64_t currentGeneration() const { return currentGeneration_; }
    bool isCurrentGeneration(std::int64_t generation) const { return generation == currentGeneration_; }

    bool enterController();
    bool exitController();
    void requestExit();

private:
    bool transition(State from, State to);

    std::shared_ptr<ControllerClock> clock_;
    std::shared_ptr<Scheduler> scheduler_;
    double debounceInterval_;
    Published<State> state_{State::playerActive};
    std::int64_t currentGeneration_ = 0;
    std::optional<ControllerInstant> lastTransitionAt_;
    std::shared_ptr<Cancellable> pendingExit_;
    // The scheduled exit holds this weakly and does nothing once it is gone.
    std::shared_ptr<RemoteModeStateMachine*> lifetime_;
};

// Which content a remote-mode screen shows.
class RemoteModeContentState {
public:
    enum class Content { beats, stream, devices };

    explicit RemoteModeContentState(Content content) : visibleContent_(content) {}

    const Published<Content>& visibleContent() const { return visibleContent_; }
    void show(Content content) { visibleContent_.set(content); }
    void showDevices() { show(Content::devices); }
    void showBeatsIf(bool flag) {
        if (flag) show(Content::beats);
    }

private:
    Published<Content> visibleContent_;
};

}  // namespace vesk
