#pragma once

#include "RemoteWireProtocol/WireRawValue.hpp"

#include <array>
#include <string_view>

namespace vesk {

// The frame type names, the value of a frame body's "type" member. The first
// seven are the frames of the wire schema; the extension frames are checked
// against extension tables instead.
enum class WireFrameType {
    hello,
    commandRequest,
    commandReceipt,
    state,
    rundown,
    ping,
    pong,
    extCommandRequest,
    extState
};

template <>
struct WireRawValues<WireFrameType> {
    static constexpr std::array<std::string_view, 9> names{
        "hello", "commandRequest", "commandReceipt",    "state",    "rundown",
        "ping",  "pong",           "extCommandRequest", "extState",
    };
};

}  // namespace vesk
