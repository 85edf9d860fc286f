#pragma once

#include "Foundation/Scheduler.hpp"

namespace vesk {

// The live scheduler: work runs on the Qt main thread after the delay. It may be
// called from any thread; cancelling from any thread never blocks and never
// runs the work.
class MainThreadScheduler final : public Scheduler {
public:
    std::shared_ptr<Cancellable> schedule(double delaySeconds, std::function<void()> work) override;
};

}  // namespace vesk
