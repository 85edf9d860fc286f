#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk {

// Work that was scheduled and may still be called off. Cancelling never blocks
// and never runs the work; cancelling after the work ran, or twice, does nothing.
class Cancellable {
public:
    virtual ~Cancellable() = default;
    virtual void cancel() = 0;
};

// Runs work once, no earlier than a delay from now. Every delay in the system
// goes through one of these so that tests can drive time by hand.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual std::shared_ptr<Cancellable> schedule(double delaySeconds, std::function<void()> work) = 0;
};

// A scheduler whose time moves only when the test advances it. Work runs on the
// thread that calls advance(), outside the scheduler's lock, in order of due
// time and then of scheduling; work scheduled while advancing runs in the same
// call when it falls due within it.
class ManualScheduler final : public Scheduler {
public:
    std::shared_ptr<Cancellable> schedule(double delaySeconds, std::function<void()> work) override;

    void advance(double seconds);
    double now() const;
    // Delays of the work still pending, from now, in due order.
    std::vector<double> pendingDelays() const;

private:
    struct Item;
    class Handle;

    mutable std::mutex mutex_;
    double now_ = 0;
    std::uint64_t nextSequence_ = 0;
    std::vector<std::shared_ptr<Item>> pending_;
};

}  // namespace vesk
