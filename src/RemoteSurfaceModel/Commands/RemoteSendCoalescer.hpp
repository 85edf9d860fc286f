#pragma once

#include "Foundation/Scheduler.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The sends of one slider drag to the checked devices, thinned out: at most one
// send per 0.1 s while every target is nearby, none during the drag while any
// target is on the relay, and the last value at release. Each value is bound to
// the targets it was set for and is dropped, never sent, once they change.
// Values set outside a drag (keys, accessibility) go out at once.
//
// Time is read from a monotonic clock. The wait before a trailing send is kept
// within 0…0.1 s, so that a clock that does step back (a wall clock in other
// hands, a test) can never hold a send back for longer than the interval.
//
// The brightness slider and the VFX marker size slider each own one. Main
// thread only; a send scheduled by a coalescer that is gone never runs.
class RemoteSendCoalescer {
public:
    using Targets = std::vector<std::string>;

    struct Hooks {
        // The current command targets, sorted.
        std::function<Targets()> targets;
        // Sends a value to the current targets.
        std::function<void(double)> send;
    };

    static constexpr double interval = 0.1;

    // `now` reads monotonic seconds.
    RemoteSendCoalescer(Scheduler& scheduler, std::function<double()> now, Hooks hooks);
    ~RemoteSendCoalescer();
    RemoteSendCoalescer(const RemoteSendCoalescer&) = delete;
    RemoteSendCoalescer& operator=(const RemoteSendCoalescer&) = delete;

    // The slider was moved to a value.
    void setValue(double value);
    // Sends the pending value when it is still meant for the current targets.
    void flush();
    // Forgets the pending value and any scheduled send.
    void discard();
    // The drag began (true) or ended (false).
    void editingChanged(bool editing);
    // The checked devices changed: the pending value is dropped, and the rest
    // of a drag goes to the new targets.
    void targetsChanged();
    // The slider left the screen: the pending value goes out and the drag ends.
    void disappeared();
    // Sends a value at once, whatever the throttle (a reset).
    void sendNow(double value);

    // The value set and not sent yet: the slider and its readout show it.
    std::optional<double> pendingValue() const { return pending_; }
    bool hasScheduledSend() const { return task_ != nullptr; }

    // Whether any id names a device reached over the relay; ids that do not parse do not count.
    static bool includesRelayTarget(const Targets& targets);

private:
    void cancelTask();

    Scheduler& scheduler_;
    std::function<double()> now_;
    Hooks hooks_;
    std::optional<double> pending_;
    std::optional<Targets> pendingTargets_;
    bool editing_ = false;
    std::optional<Targets> dragTargets_;
    std::shared_ptr<Cancellable> task_;
    std::optional<double> lastSend_;
    // Held weakly by the scheduled send, so that it finds out when the coalescer is gone.
    std::shared_ptr<RemoteSendCoalescer*> self_;
};

}  // namespace vesk
