#pragma once

#include "RemoteWireProtocol/WireColorGrading.hpp"

#include <array>

namespace vesk {

// The colour-grading fields a single slider adjusts, in the controls' order.
// Each names the grading member of the same name; hue rotation has no slider.
enum class RemoteGradingField { brightness, temperature, contrast, gamma, whitePoint, saturation };

inline constexpr std::array<RemoteGradingField, 6> remoteGradingFields{
    RemoteGradingField::brightness, RemoteGradingField::temperature, RemoteGradingField::contrast,
    RemoteGradingField::gamma,      RemoteGradingField::whitePoint,  RemoteGradingField::saturation};

// The grading member the field edits.
constexpr double WireColorGrading::*gradingMember(RemoteGradingField field) {
    switch (field) {
        case RemoteGradingField::brightness:
            return &WireColorGrading::brightness;
        case RemoteGradingField::temperature:
            return &WireColorGrading::temperature;
        case RemoteGradingField::contrast:
            return &WireColorGrading::contrast;
        case RemoteGradingField::gamma:
            return &WireColorGrading::gamma;
        case RemoteGradingField::whitePoint:
            return &WireColorGrading::whitePoint;
        case RemoteGradingField::saturation:
            return &WireColorGrading::saturation;
    }
    return &WireColorGrading::brightness;
}

// Whether two reported picture values differ; a NaN differs from everything,
// itself included, so a device reporting one is never taken as agreeing.
inline bool remotePictureValuesDiffer(double a, double b) {
    return !(a == b);
}

}  // namespace vesk
