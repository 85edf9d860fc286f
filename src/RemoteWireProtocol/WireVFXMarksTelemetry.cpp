#include "RemoteWireProtocol/WireVFXMarksTelemetry.hpp"

#include "RemoteWireProtocol/WireClamping.hpp"
#include "RemoteWireProtocol/WireJSONReader.hpp"

namespace vesk {

WireVFXMarksTelemetry WireVFXMarksTelemetry::make(std::int64_t cursor, std::int64_t markCount, bool isSceneOwned) {
    const std::int64_t count = WireClamping::clamp(markCount, 0, 1024);
    return WireVFXMarksTelemetry{
        .cursor = WireClamping::clamp(cursor, 0, count),
        .markCount = count,
        .isSceneOwned = isSceneOwned,
    };
}

WireJSONValue WireVFXMarksTelemetry::toJSON() const {
    return WireJSONObject{{"cursor", cursor}, {"isSceneOwned", isSceneOwned}, {"markCount", markCount}};
}

Expected<WireVFXMarksTelemetry, WireDecodingError> WireVFXMarksTelemetry::fromJSON(const WireJSONValue& value) {
    WireJSONReader reader(value);
    WireVFXMarksTelemetry telemetry;
    reader.read("cursor", telemetry.cursor);
    reader.read("isSceneOwned", telemetry.isSceneOwned);
    reader.read("markCount", telemetry.markCount);
    return reader.finish(std::move(telemetry));
}

}  // namespace vesk
