/*
 * Holds at most one unsent value together with the targets it was set for, and decides whether it
 * goes out now, after a short wait or at release. New values overwrite the held one, and every
 * path that sends or drops it also cancels the scheduled send. Targets are read afresh through the
 * hook at each decision.
 */
#include "RemoteSurfaceModel/Commands/RemoteSendCoalescer.hpp"

#include "ControllerCore/Link/PhoneID.hpp"

#include <algorithm>
#include <utility>

namespace vesk {

RemoteSendCoalescer::RemoteSendCoalescer(Scheduler& scheduler, std::function<double()> now, Hooks hooks)
    : scheduler_(scheduler),
      now_(std::move(now)),
      hooks_(std::move(hooks)),
      self_(std::make_shared<RemoteSendCoalescer*>(this)) {}

RemoteSendCoalescer::~RemoteSendCoalescer() {
    cancelTask();
}

void RemoteSendCoalescer::cancelTask() {
    if (task_) task_->cancel();
    task_.reset();
}

void RemoteSendCoalescer::setValue(double value) {
    const Targets targets = hooks_.targets();
    if (targets.empty()) {
        discard();
        return;
    }
    // A drag only ever sends to the devices that were checked when it began.
    if (editing_ && (!dragTargets_ || *dragTargets_ != targets)) {
        discard();
        return;
    }
    // An older value meant for other devices is dropped, never sent to these.
    if (!pendingTargets_ || *pendingTargets_ != targets) discard();
    pendingTargets_ = targets;
    pending_ = value;
    if (!editing_) {
        flush();
        return;
    }
    // One relay target holds back the whole group; the value stays pending until the drag ends and
    // flushes it.
    if (includesRelayTarget(targets)) return;
    // Without an earlier send the full interval counts as elapsed, so the first value goes at
    // once. A send 0.03 s ago leaves 0.07 s to wait.
    const double elapsed = lastSend_ ? now_() - *lastSend_ : interval;
    // Kept within 0…interval: however the clock moved, the trailing send is never further off than one interval.
    const double remaining = std::clamp(interval - elapsed, 0.0, interval);
    if (remaining <= 0) {
        flush();
        return;
    }
    if (task_) return;  // the scheduled send picks up the newest value
    task_ = scheduler_.schedule(remaining, [weak = std::weak_ptr<RemoteSendCoalescer*>(self_)] {
        const std::shared_ptr<RemoteSendCoalescer*> alive = weak.lock();
        if (!alive) return;
        RemoteSendCoalescer& coalescer = **alive;
        // Cleared first, so that flush does not cancel the task it is running in.
        coalescer.task_.reset();
        coalescer.flush();
    });
}

void RemoteSendCoalescer::flush() {
    cancelTask();
    if (!pending_ || !pendingTargets_) return;
    const double value = *pending_;
    const Targets targets = std::move(*pendingTargets_);
    // Emptied before the target check and the send, so a value refused below is gone and not
    // retried.
    pending_.reset();
    pendingTargets_.reset();
    if (targets != hooks_.targets()) return;
    lastSend_ = now_();
    hooks_.send(value);
}

void RemoteSendCoalescer::discard() {
    cancelTask();
    pending_.reset();
    pendingTargets_.reset();
}

void RemoteSendCoalescer::editingChanged(bool editing) {
    editing_ = editing;
    if (editing) {
        dragTargets_ = hooks_.targets();
    } else {
        // Flushing does not look at the interval, so the last value goes out at release even right
        // after another send.
        flush();
        dragTargets_.reset();
    }
}

void RemoteSendCoalescer::targetsChanged() {
    discard();
    // Without new drag targets, setValue would discard every further value of this drag.
    if (editing_) dragTargets_ = hooks_.targets();
}

void RemoteSendCoalescer::disappeared() {
    flush();
    editing_ = false;
    dragTargets_.reset();
}

void RemoteSendCoalescer::sendNow(double value) {
    discard();
    // Counts for the throttle too, so a drag that follows waits out the interval.
    lastSend_ = now_();
    hooks_.send(value);
}

bool RemoteSendCoalescer::includesRelayTarget(const Targets& targets) {
    return std::any_of(targets.begin(), targets.end(), [](const std::string& id) {
        const std::optional<PhoneID> phone = PhoneID::fromDescription(id);
        return phone && phone->route == PhoneID::Route::relay;
    });
}

}  // namespace vesk
