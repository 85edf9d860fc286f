#pragma once

#include <chrono>
#include <functional>

namespace vesk::testing {

// The wall time views under test are handed: one fixed date, so texts dated
// against it never depend on when the test runs.
inline constexpr std::chrono::system_clock::time_point fixedWallTime{std::chrono::seconds(1'800'000'000)};

inline std::function<std::chrono::system_clock::time_point()> fixedWallClock() {
    return [] { return fixedWallTime; };
}

}  // namespace vesk::testing
