#pragma once

#include "ControllerCore/Link/ControllerInstant.hpp"

#include <optional>

namespace vesk {

// Whether the next reconnect of a room socket must wait at least the floor. A
// socket that drops within a minute of going live may be one the relay keeps
// throwing out; reconnecting to it every 2 s would hammer the relay, so such a
// drop waits at least 10 s. A socket that stays live a minute clears the floor.
struct RelayReconnectSpacing {
    static constexpr double floorSeconds = 10;
    static constexpr double stableSeconds = 60;

    // When the current socket became live.
    std::optional<ControllerInstant> liveSince;
    bool needsFloor = false;

    // Only the first call per socket counts.
    void markLive(ControllerInstant now);
    // True, clearing the floor, when the live socket has been up a minute.
    bool settleIfStable(ControllerInstant now);
    void markDropped(ControllerInstant now);
    // The delay, at least the floor when one is needed and never negative.
    double floored(double delay) const;

    friend bool operator==(const RelayReconnectSpacing&, const RelayReconnectSpacing&) = default;
};

}  // namespace vesk
