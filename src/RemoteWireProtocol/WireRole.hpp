#pragma once

#include "RemoteWireProtocol/WireRawValue.hpp"

#include <array>
#include <string_view>

namespace vesk {

// Who sends a frame.
enum class WireRole { controller, phone };

template <>
struct WireRawValues<WireRole> {
    static constexpr std::array<std::string_view, 2> names{"controller", "phone"};
};

}  // namespace vesk
