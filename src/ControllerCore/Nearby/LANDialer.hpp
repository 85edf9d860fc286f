#pragma once

#include "ControllerCore/Nearby/LANDialEvent.hpp"
#include "ControllerCore/Nearby/LANDialRequest.hpp"

#include <functional>
#include <memory>

namespace vesk {

using LANDialEventHandler = std::function<void(LANDialEvent)>;

// One dial in progress, held by its owner only to call it off.
class LANDialAttempt {
public:
    virtual ~LANDialAttempt() = default;
    // Before the dial has reported, reports its failure as cancelled, from
    // inside this call; afterwards does nothing, and leaves an authorized
    // link's connection alone.
    virtual void cancel() = 0;
};

// Turns an advertised phone into an authorized link. Used on the Qt main thread.
class LANDialer {
public:
    virtual ~LANDialer() = default;
    // Each dial reports at most one event, on the main thread and never inside
    // this call: authorized, or failed. The handler may let go of the attempt.
    virtual std::shared_ptr<LANDialAttempt> dial(LANDialRequest request, LANDialEventHandler onEvent) = 0;
};

}  // namespace vesk
