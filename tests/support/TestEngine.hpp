#pragma once

#include "ControllerCore/Engine/ControllerComposition.hpp"
#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Engine/ControllerIdentity.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace vesk::testing {

// The engine's parts as a test starts from: a test identity, the standard
// composition, a wall clock standing at the epoch, and nothing else. A test
// then sets only the parts it is about.
inline ControllerCore::Parts testEngineParts(std::shared_ptr<ControllerClock> clock) {
    return ControllerCore::Parts{
        .identity = ControllerIdentity{"linux-TEST", "Desk", "1.0", "linux"},
        .clock = std::move(clock),
        .wallClock = [] { return std::chrono::system_clock::time_point(); },
        .discovery = nullptr,
        .dialer = nullptr,
        .videoAuthorizer = nullptr,
        .makeRelayRoom = nullptr,
        .relayCredentials = nullptr,
        .composition = ControllerComposition::copyStandard(),
        .excludedLANDeviceIDs = {},
        .scheduler = nullptr,
        .pathWatcher = nullptr,
        .discoveryDeferred = false,
        .targetKeyPins = nullptr,
        .makePreviews = nullptr,
    };
}

// An engine, not started, from the test parts as `adjust` changes them.
inline std::shared_ptr<ControllerCore> makeTestEngine(
    std::shared_ptr<ControllerClock> clock, const std::function<void(ControllerCore::Parts&)>& adjust = nullptr) {
    ControllerCore::Parts parts = testEngineParts(std::move(clock));
    if (adjust) adjust(parts);
    return ControllerCore::make(std::move(parts));
}

}  // namespace vesk::testing
