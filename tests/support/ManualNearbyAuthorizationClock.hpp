#pragma once

#include "RemoteWireProtocol/NearbyAuthorizationClock.hpp"

#include <atomic>
#include <chrono>

namespace vesk {

// A clock that moves only when the test moves it; both readings move together.
// Safe to read from any thread.
class ManualNearbyAuthorizationClock final : public NearbyAuthorizationClock {
public:
    explicit ManualNearbyAuthorizationClock(double monotonicStart = 1000) : monotonic_(monotonicStart) {}

    double monotonicNow() const override { return monotonic_.load(); }
    std::chrono::system_clock::time_point now() const override {
        const auto elapsed = std::chrono::duration<double>(monotonic_.load());
        return wallOrigin + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed);
    }

    // Any value, also one a live clock never gives.
    void set(double monotonicSeconds) { monotonic_.store(monotonicSeconds); }
    void advance(double seconds) { monotonic_.store(monotonic_.load() + seconds); }

private:
    static constexpr std::chrono::system_clock::time_point wallOrigin{std::chrono::seconds(1'700'000'000)};
    std::atomic<double> monotonic_;
};

}  // namespace vesk
