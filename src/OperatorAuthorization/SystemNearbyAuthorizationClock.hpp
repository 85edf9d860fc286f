#pragma once

#include "RemoteWireProtocol/NearbyAuthorizationClock.hpp"

namespace vesk {

// The machine's clocks: CLOCK_MONOTONIC for the seconds since boot (suspend
// not counted), system_clock for the calendar. Safe from any thread.
class SystemNearbyAuthorizationClock final : public NearbyAuthorizationClock {
public:
    double monotonicNow() const override;
    std::chrono::system_clock::time_point now() const override;
};

}  // namespace vesk
