#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vesk {

// The engine's view of the network path: reports of whether the path is usable
// and its signature (sorted interface and gateway lines), on the main thread.
// The live one runs the rtnetlink watcher; tests report by hand.
class ControllerPathWatching {
public:
    using ChangeHandler = std::function<void(bool usable, const std::vector<std::string>& signature)>;

    virtual ~ControllerPathWatching() = default;
    // Starts reporting to the handler. A watcher that cannot start reports nothing.
    virtual void start(ChangeHandler onChange) = 0;
    // No report arrives after this.
    virtual void stop() = 0;
};

}  // namespace vesk
