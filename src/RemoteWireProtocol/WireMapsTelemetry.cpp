/*
 * Builds route telemetry, carries it to and from JSON, and works out the route speed's presets and
 * labels. Limits are applied in make; fromJSON does no clamping of its own and hands on what the
 * reader stored. The speed helpers pass their input through clamp first, so they take any double,
 * non-finite ones included.
 */
#include "RemoteWireProtocol/WireMapsTelemetry.hpp"

#include "RemoteWireProtocol/WireClamping.hpp"
#include "RemoteWireProtocol/WireJSONReader.hpp"

#include <algorithm>
#include <cmath>

namespace vesk {

WireMapsTelemetry WireMapsTelemetry::make(bool isPaused, double progress, std::optional<double> speed) {
    if (speed) speed = WireMapsSpeed::clamp(*speed);
    return WireMapsTelemetry{.isPaused = isPaused, .progress = WireClamping::clamp(progress, 0, 1, 0), .speed = speed};
}

WireJSONValue WireMapsTelemetry::toJSON() const {
    WireJSONObject object{{"isPaused", isPaused}, {"progress", progress}};
    if (speed) object.set("speed", *speed);
    return object;
}

Expected<WireMapsTelemetry, WireDecodingError> WireMapsTelemetry::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireMapsTelemetry telemetry;
    reader.read("isPaused", telemetry.isPaused);
    reader.read("progress", telemetry.progress);
    reader.readOptional("speed", telemetry.speed);
    return reader.finish(std::move(telemetry));
}

namespace WireMapsSpeed {
namespace {

// Keeps a multiplier that is a preset up to rounding from counting as a step.
constexpr double stepMargin = 0.000000001;

}  // namespace

double clamp(double multiplier) {
    return WireClamping::clamp(multiplier, range.lowerBound, range.upperBound, normal);
}

std::optional<double> step(Direction direction, double multiplier) {
    const double x = clamp(multiplier);
    if (direction == Direction::faster) {
        for (double candidate : multipliers) {
            // The presets ascend, so the first one above x is the nearest: 3 gives 4, while 8 or
            // more gives none.
            if (candidate > x + stepMargin) return candidate;
        }
    } else {
        for (auto it = multipliers.rbegin(); it != multipliers.rend(); ++it) {
            // Walking backwards finds the nearest lower preset first: 3 gives 2, and 0.25 or less
            // gives none.
            if (*it < x - stepMargin) return *it;
        }
    }
    return std::nullopt;
}

std::string percentText(double multiplier) {
    const double percent = clamp(multiplier) * 100;
    // Rounding matters because a product can land just under a whole number: 0.29 times 100 is
    // slightly below 29 and a bare cast would print 28%.
    return std::to_string(static_cast<long long>(std::round(percent))) + "%";
}

std::string label(double multiplier) {
    return "Speed " + percentText(multiplier);
}

}  // namespace WireMapsSpeed

}  // namespace vesk
