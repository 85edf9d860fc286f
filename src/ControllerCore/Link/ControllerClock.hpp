#pragma once

#include "ControllerCore/Link/ControllerInstant.hpp"

#include <ctime>
#include <mutex>

namespace vesk {

// The engine's time: seconds since the clock was made, never running backwards.
class ControllerClock {
public:
    virtual ~ControllerClock() = default;
    virtual ControllerInstant now() = 0;
};

// CLOCK_BOOTTIME keeps counting while the machine is suspended, so a suspend
// shows to the engine as a long pause between two ticks, which it must notice.
// Readable from any thread; two readings never go backwards.
class MonotonicControllerClock final : public ControllerClock {
public:
    MonotonicControllerClock();
    ControllerInstant now() override;

private:
    timespec origin_{};
    std::mutex mutex_;
    ControllerInstant last_;
};

// A clock that moves only when told to, for one thread.
class ManualControllerClock final : public ControllerClock {
public:
    explicit ManualControllerClock(ControllerInstant now = ControllerInstant()) : now_(now) {}
    ControllerInstant now() override { return now_; }
    // Ignored unless the step is finite and positive; a non-finite sum gives 0.
    void advance(double seconds);

private:
    ControllerInstant now_;
};

}  // namespace vesk
