#include "RemoteWireProtocol/WireVFXSettings.hpp"

#include "RemoteWireProtocol/WireClamping.hpp"
#include "RemoteWireProtocol/WireJSONReader.hpp"

#include <vector>

namespace vesk {

WireColorRGBA WireColorRGBA::make(double r, double g, double b, double a) {
    using WireClamping::clamp;
    return WireColorRGBA{
        .r = clamp(r, 0, 1, 0), .g = clamp(g, 0, 1, 0), .b = clamp(b, 0, 1, 0), .a = clamp(a, 0, 1, 1)};
}

WireJSONValue WireColorRGBA::toJSON() const {
    return WireJSONObject{{"a", a}, {"b", b}, {"g", g}, {"r", r}};
}

Expected<WireColorRGBA, WireDecodingError> WireColorRGBA::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireColorRGBA color;
    reader.read("a", color.a);
    reader.read("b", color.b);
    reader.read("g", color.g);
    reader.read("r", color.r);
    return reader.finish(std::move(color));
}

WireVFXSettings WireVFXSettings::make(WireVFXBackgroundPreset backgroundPreset, WireColorRGBA backgroundColor,
                                      WireVFXMarkerShape markerShape, WireColorRGBA markerColor, double markerSize,
                                      bool proximityEnabled, bool markersEnabled) {
    return WireVFXSettings{
        .backgroundPreset = backgroundPreset,
        .backgroundColor = backgroundColor,
        .markerShape = markerShape,
        .markerColor = markerColor,
        .markerSize = WireClamping::clamp(markerSize, 20, 200, 60),
        .proximityEnabled = proximityEnabled,
        .markersEnabled = markersEnabled,
    };
}

WireJSONValue WireVFXSettings::toJSON() const {
    // In key order, moved in: an initializer list would copy the colours.
    std::vector<WireJSONMember> members;
    members.reserve(7);
    members.push_back({"backgroundColor", backgroundColor.toJSON()});
    members.push_back({"backgroundPreset", rawValue(backgroundPreset)});
    members.push_back({"markerColor", markerColor.toJSON()});
    members.push_back({"markerShape", rawValue(markerShape)});
    members.push_back({"markerSize", markerSize});
    members.push_back({"markersEnabled", markersEnabled});
    members.push_back({"proximityEnabled", proximityEnabled});
    return WireJSONObject(std::move(members));
}

Expected<WireVFXSettings, WireDecodingError> WireVFXSettings::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireVFXSettings settings;
    reader.read("backgroundColor", settings.backgroundColor);
    reader.read("backgroundPreset", settings.backgroundPreset);
    reader.read("markerColor", settings.markerColor);
    reader.read("markerShape", settings.markerShape);
    reader.read("markerSize", settings.markerSize);
    reader.read("markersEnabled", settings.markersEnabled);
    reader.read("proximityEnabled", settings.proximityEnabled);
    return reader.finish(std::move(settings));
}

}  // namespace vesk
