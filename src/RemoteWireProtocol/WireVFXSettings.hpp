#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"
#include "RemoteWireProtocol/WireRawValue.hpp"

#include <array>
#include <string_view>

namespace vesk {

// A colour of the VFX plate, each component 0…1.
struct WireColorRGBA {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    // Each component clamped into 0…1; a non-finite r, g or b becomes 0 and a
    // non-finite alpha 1 (opaque).
    static WireColorRGBA make(double r, double g, double b, double a);

    WireJSONValue toJSON() const;
    static Expected<WireColorRGBA, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireColorRGBA&, const WireColorRGBA&) = default;
};

enum class WireVFXBackgroundPreset { green, gray, blue, white, warmWhite, brown };

template <>
struct WireRawValues<WireVFXBackgroundPreset> {
    static constexpr std::array<std::string_view, 6> names{"green", "gray", "blue", "white", "warmWhite", "brown"};
};

enum class WireVFXMarkerShape { circle, plus, square };

template <>
struct WireRawValues<WireVFXMarkerShape> {
    static constexpr std::array<std::string_view, 3> names{"circle", "plus", "square"};
};

// The VFX plate settings.
struct WireVFXSettings {
    WireVFXBackgroundPreset backgroundPreset = WireVFXBackgroundPreset::green;
    WireColorRGBA backgroundColor;
    WireVFXMarkerShape markerShape = WireVFXMarkerShape::circle;
    WireColorRGBA markerColor;
    double markerSize = 60;
    bool proximityEnabled = false;
    bool markersEnabled = false;

    // Only markerSize is clamped (into 20…200, a non-finite size becomes 60);
    // the colours are expected to come from WireColorRGBA::make.
    static WireVFXSettings make(WireVFXBackgroundPreset backgroundPreset, WireColorRGBA backgroundColor,
                                WireVFXMarkerShape markerShape, WireColorRGBA markerColor, double markerSize,
                                bool proximityEnabled, bool markersEnabled);

    WireJSONValue toJSON() const;
    static Expected<WireVFXSettings, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireVFXSettings&, const WireVFXSettings&) = default;
};

}  // namespace vesk
