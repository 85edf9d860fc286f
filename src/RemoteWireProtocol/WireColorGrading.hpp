#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"

namespace vesk {

// A phone's colour grading; a default-built value is neutral.
struct WireColorGrading {
    double contrast = 0;
    double saturation = 0;
    double brightness = 0;
    double hueRotation = 0;
    double temperature = 0;
    double gamma = 1;
    double whitePoint = 0;

    static const WireColorGrading neutral;

    // Every field clamped into its wire range; a non-finite one becomes its
    // neutral value.
    static WireColorGrading make(double contrast, double saturation, double brightness, double hueRotation,
                                 double temperature, double gamma, double whitePoint);

    WireJSONValue toJSON() const;
    static Expected<WireColorGrading, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireColorGrading&, const WireColorGrading&) = default;
};

inline constexpr WireColorGrading WireColorGrading::neutral{};

}  // namespace vesk
