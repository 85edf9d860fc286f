#pragma once

#include "RemoteWireProtocol/WireMapsTelemetry.hpp"
#include "RemoteWireProtocol/WireState.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesk {

// What the dock's media controls act on for the focused device.
struct RemoteFocusedTransport {
    // A route is playing; its playback state.
    struct MapsNavigation {
        WireMapsTelemetry telemetry;
        friend bool operator==(const MapsNavigation&, const MapsNavigation&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    // A maps screen is up but no route plays.
    struct MapsViewing {
        friend bool operator==(const MapsViewing&, const MapsViewing&) = default;
    };

    std::variant<MapsNavigation, None, MapsViewing> value;

    // The surface word is compared by its letters alone, lower-cased, so
    // "Driver_Navigation " reads as a maps screen too.
    static RemoteFocusedTransport make(const std::optional<WireState>& state);

    friend bool operator==(const RemoteFocusedTransport&, const RemoteFocusedTransport&) = default;
};

// The route strip's speed menu.
struct RemoteRouteSpeed {
    struct Option {
        double multiplier = 1;
        std::string title;
        bool isCurrent = false;

        friend bool operator==(const Option&, const Option&) = default;
    };

    std::string readout;
    std::string accessibilityValue;
    // Ascending by multiplier: the wire's presets, plus the current speed
    // when it is none of them.
    std::vector<Option> options;

    // None without a reported speed. A speed that is not finite reads as
    // normal; others are held to the wire's range.
    static std::optional<RemoteRouteSpeed> make(std::optional<double> speed);

    friend bool operator==(const RemoteRouteSpeed&, const RemoteRouteSpeed&) = default;
};

}  // namespace vesk
