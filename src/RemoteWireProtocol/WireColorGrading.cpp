/*
 * Builds colour grading values from raw numbers and carries them to and from JSON. Only make
 * applies the ranges; toJSON and fromJSON pass the fields on without clamping.
 */
#include "RemoteWireProtocol/WireColorGrading.hpp"

#include "RemoteWireProtocol/WireClamping.hpp"
#include "RemoteWireProtocol/WireJSONReader.hpp"

namespace vesk {

WireColorGrading WireColorGrading::make(double contrast, double saturation, double brightness, double hueRotation,
                                        double temperature, double gamma, double whitePoint) {
    using WireClamping::clamp;
    // The fourth argument replaces a NaN or an infinity and must equal the field's default in the
    // struct. Gamma's is 1, not 0: a gamma of 3 becomes 2, while an infinite one becomes 1. The
    // results are finite, as the codec requires of every number it writes.
    return WireColorGrading{
        .contrast = clamp(contrast, -1, 1, 0),
        .saturation = clamp(saturation, -1, 1, 0),
        .brightness = clamp(brightness, -1, 1, 0),
        .hueRotation = clamp(hueRotation, -180, 180, 0),
        .temperature = clamp(temperature, -1, 1, 0),
        .gamma = clamp(gamma, 0.5, 2, 1),
        .whitePoint = clamp(whitePoint, 0, 1, 0),
    };
}

WireJSONValue WireColorGrading::toJSON() const {
    return WireJSONObject{
        {"brightness", brightness}, {"contrast", contrast},       {"gamma", gamma},
        {"hueRotation", hueRotation}, {"saturation", saturation}, {"temperature", temperature},
        {"whitePoint", whitePoint},
    };
}

Expected<WireColorGrading, WireDecodingError> WireColorGrading::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireColorGrading grading;
    reader.read("contrast", grading.contrast);
    reader.read("saturation", grading.saturation);
    reader.read("brightness", grading.brightness);
    reader.read("hueRotation", grading.hueRotation);
    reader.read("temperature", grading.temperature);
    reader.read("gamma", grading.gamma);
    reader.read("whitePoint", grading.whitePoint);
    // The reads above report nothing themselves; finish gives either the filled grading or the
    // decoding error.
    return reader.finish(std::move(grading));
}

}  // namespace vesk
