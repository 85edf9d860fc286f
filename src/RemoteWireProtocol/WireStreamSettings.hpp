#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"

#include <cstdint>
#include <string_view>

namespace vesk {

// The video stream settings a phone uses for the live monitor; a
// default-built value holds the default settings.
struct WireStreamSettings {
    std::int64_t width = 540;
    std::int64_t fps = 10;
    std::int64_t quality = 35;

    static constexpr std::string_view feature = "stream-settings-v1";
    static const WireStreamSettings defaultSettings;

    // Width into 160…3840, fps into 1…60, quality into 1…100.
    static WireStreamSettings make(std::int64_t width, std::int64_t fps, std::int64_t quality);

    WireJSONValue toJSON() const;
    static Expected<WireStreamSettings, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireStreamSettings&, const WireStreamSettings&) = default;
};

inline constexpr WireStreamSettings WireStreamSettings::defaultSettings{};

}  // namespace vesk
