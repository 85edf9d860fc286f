/*
 * Hands the newest picture between threads through one mutex-guarded optional, which put
 * overwrites and take empties.
 */
#include "VideoMonitor/VideoFrameSlot.hpp"

#include <utility>

namespace vesk {

void VideoFrameSlot::setOnFrameWaiting(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    onFrameWaiting_ = std::move(handler);
}

void VideoFrameSlot::put(QImage picture) {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        const bool wasEmpty = !waiting_.has_value();
        waiting_ = std::move(picture);
        if (wasEmpty) handler = onFrameWaiting_;
    }
    // Called after the lock is released, so the handler may itself call take or put without
    // deadlocking on the mutex.
    if (handler) handler();
}

std::optional<QImage> VideoFrameSlot::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(waiting_, std::nullopt);
}

bool VideoFrameSlot::hasWaitingFrame() const {
    std::lock_guard lock(mutex_);
    return waiting_.has_value();
}

}  // namespace vesk
