#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireCommand.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vesk {

// The route position a maps command is aimed at.
struct WireMapsTarget {
    std::string timelineRevision;
    std::int64_t step = 0;

    WireJSONValue toJSON() const;
    static Expected<WireMapsTarget, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireMapsTarget&, const WireMapsTarget&) = default;
};

// When the operator pressed, in a form the phone can check against its own
// clock; all in seconds.
struct WireCueTiming {
    static constexpr double freshnessWindow = 2.0;
    static constexpr double maximumUncertainty = 0.5;

    // The controller's monotonic clock reading of the press.
    double pressedAt = 0;
    // Estimated phone clock minus controller clock.
    double phoneOffset = 0;
    // How far that estimate may be off.
    double uncertainty = 0;

    // Whether the press, seen from the phone's clock reading now, is older than
    // the freshness window plus the uncertainty it is allowed (at most
    // maximumUncertainty). An age exactly at the bound is fresh; an age that
    // cannot be worked out (a NaN anywhere) is stale.
    bool isStale(double phoneNow) const;

    WireJSONValue toJSON() const;
    static Expected<WireCueTiming, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireCueTiming&, const WireCueTiming&) = default;
};

// One command with its request id, sent in a "commandRequest" frame whose
// codec writes these fields flat beside "type".
struct WireCommandRequest {
    std::string id;
    WireCommand command;
    std::optional<WireCueTiming> cueTiming = std::nullopt;
    std::optional<WireMapsTarget> mapsTarget = std::nullopt;

    // A request under a fresh id: a new random UUID in upper-case text.
    static WireCommandRequest make(WireCommand command, std::optional<WireCueTiming> cueTiming = std::nullopt,
                                   std::optional<WireMapsTarget> mapsTarget = std::nullopt);

    friend bool operator==(const WireCommandRequest&, const WireCommandRequest&) = default;
};

}  // namespace vesk
