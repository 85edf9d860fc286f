#pragma once

#include <chrono>

namespace vesk {

// Seconds since any origin: never goes backwards, finite and not negative.
class NearbyMonotonicClock {
public:
    virtual ~NearbyMonotonicClock() = default;
    virtual double monotonicNow() const = 0;
};

// The current calendar time.
class NearbyWallClock {
public:
    virtual ~NearbyWallClock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
};

// Both readings: what the authorization client and its attempts are given, so
// that a test can hand them a clock it moves by hand.
class NearbyAuthorizationClock : public NearbyMonotonicClock, public NearbyWallClock {};

}  // namespace vesk
