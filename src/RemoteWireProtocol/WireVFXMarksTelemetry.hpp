#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"

#include <cstdint>

namespace vesk {

// The VFX tracking marks of the phone's scene, as reported in its state.
struct WireVFXMarksTelemetry {
    std::int64_t cursor = 0;
    std::int64_t markCount = 0;
    bool isSceneOwned = false;

    // markCount clamped into 0…1024, then cursor into 0…markCount.
    static WireVFXMarksTelemetry make(std::int64_t cursor, std::int64_t markCount, bool isSceneOwned);

    WireJSONValue toJSON() const;
    static Expected<WireVFXMarksTelemetry, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireVFXMarksTelemetry&, const WireVFXMarksTelemetry&) = default;
};

}  // namespace vesk
