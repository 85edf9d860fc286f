#pragma once

#include <chrono>
#include <functional>

namespace vesk {

// Runs the Qt event loop of the calling thread until the condition holds or
// the timeout passes; true when the condition holds. The condition is checked
// after every batch of events and every few milliseconds, so the wait ends soon
// after the awaited event, also when it happened on another thread. For
// waiting on real I/O only: state machines use a manual clock instead.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace vesk
