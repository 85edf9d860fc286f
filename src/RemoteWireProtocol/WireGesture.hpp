#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/WireDecodingError.hpp"
#include "RemoteWireProtocol/WireJSONValue.hpp"
#include "RemoteWireProtocol/WireRawValue.hpp"

#include <array>
#include <string_view>
#include <variant>

namespace vesk {

// A position on the phone's screen as fractions of its width and height.
struct WirePoint {
    double x = 0;
    double y = 0;

    // Both coordinates clamped into 0…1; a non-finite one becomes 0.
    static WirePoint make(double x, double y);

    WireJSONValue toJSON() const;
    static Expected<WirePoint, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WirePoint&, const WirePoint&) = default;
};

// One forwarded touch. A cancelled touch is representable but never sent.
struct WireGesture {
    enum class Phase { ended, cancelled };
    enum class Key { phase, start, end };

    struct Ended {
        WirePoint start;
        WirePoint end;
        friend bool operator==(const Ended&, const Ended&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };

    std::variant<Ended, Cancelled> value;

    Phase phase() const;

    WireJSONValue toJSON() const;
    static Expected<WireGesture, WireDecodingError> fromJSON(const WireJSONValue& value);

    friend bool operator==(const WireGesture&, const WireGesture&) = default;
};

template <>
struct WireRawValues<WireGesture::Phase> {
    static constexpr std::array<std::string_view, 2> names{"ended", "cancelled"};
};

template <>
struct WireRawValues<WireGesture::Key> {
    static constexpr std::array<std::string_view, 3> names{"phase", "start", "end"};
};

}  // namespace vesk
