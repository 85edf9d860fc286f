/*
 * Limits the live monitor's stream settings to their ranges and converts them to and from a JSON
 * object of three integers, whose keys are written and read in the same order.
 */
#include "RemoteWireProtocol/WireStreamSettings.hpp"

#include "RemoteWireProtocol/WireClamping.hpp"
#include "RemoteWireProtocol/WireJSONReader.hpp"

namespace vesk {

WireStreamSettings WireStreamSettings::make(std::int64_t width, std::int64_t fps, std::int64_t quality) {
    using WireClamping::clamp;
    // Each value is limited on its own: width 100, fps 0 and quality 101 give 160, 1 and 100.
    return WireStreamSettings{
        .width = clamp(width, 160, 3840),
        .fps = clamp(fps, 1, 60),
        .quality = clamp(quality, 1, 100),
    };
}

WireJSONValue WireStreamSettings::toJSON() const {
    return WireJSONObject{{"fps", fps}, {"quality", quality}, {"width", width}};
}

Expected<WireStreamSettings, WireDecodingError> WireStreamSettings::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireStreamSettings settings;
    reader.read("fps", settings.fps);
    reader.read("quality", settings.quality);
    reader.read("width", settings.width);
    // Gives the settings or the error from the reads above; nothing is clamped here.
    return reader.finish(std::move(settings));
}

}  // namespace vesk
