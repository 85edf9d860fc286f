#pragma once

#include "RemoteSurfaceModel/Commands/RemoteKeyPress.hpp"
#include "RemoteSurfaceModel/Commands/RemoteKeyRouting.hpp"

#include <functional>
#include <memory>

namespace vesk {

// Where the model's key routing hears the application's key presses: the
// window layer's event filter in the application, a fake in tests.
//
// Every implementation promises: from install() until the returned token is
// released, each key press the application receives (once per press, on the
// main thread, with what the window knows about where it landed) goes to the
// handler, and the press is swallowed exactly when the handler answers true.
// Releasing the token stops delivery at once; a handler is never called after.
class RemoteKeyMonitoring {
public:
    using Handler = std::function<bool(const RemoteKeyPress& press, const RemoteKeyDownFacts& facts)>;

    virtual ~RemoteKeyMonitoring() = default;
    [[nodiscard]] virtual std::shared_ptr<void> install(Handler handler) = 0;
};

}  // namespace vesk
