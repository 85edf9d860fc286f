#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The phone's maps route playback, as reported in its state.
struct WireMapsTelemetry {
    bool isPaused = false;
    double progress = 0;
    std::optional<double> speed = std::nullopt;

    // Progress clamped into 0…1 (non-finite gives 0); an absent speed stays
    // absent, a non-finite one becomes 1, any other is clamped into 0.1…16.
    static WireMapsTelemetry make(bool isPaused, double progress, std::optional<double> speed = std::nullopt);

    WireJSONValue toJSON() const;
    static Expected<WireMapsTelemetry, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireMapsTelemetry&, const WireMapsTelemetry&) = default;
};

// The vocabulary of the route speed multiplier.
namespace WireMapsSpeed {

struct Range {
    double lowerBound;
    double upperBound;
};

enum class Direction { faster, slower };

inline constexpr std::string_view feature = "maps-speed-v1";
inline constexpr Range range{0.1, 16};
inline constexpr double normal = 1.0;
inline constexpr std::array<double, 6> multipliers{0.25, 0.5, 1, 2, 4, 8};

// A non-finite multiplier gives normal; any other is clamped into range.
double clamp(double multiplier);

// The next preset multiplier in the direction, or none past the last one.
std::optional<double> step(Direction direction, double multiplier);

// The multiplier as a whole percent ("25%", "1600%").
std::string percentText(double multiplier);

// "Speed " followed by the percent text.
std::string label(double multiplier);

}  // namespace WireMapsSpeed

}  // namespace vesk
