#pragma once

#include <array>
#include <optional>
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

inline constexpr std::array<WireFrameType, 9> allWireFrameTypes{
    WireFrameType::hello, WireFrameType::commandRequest,    WireFrameType::commandReceipt,
    WireFrameType::state, WireFrameType::rundown,           WireFrameType::ping,
    WireFrameType::pong,  WireFrameType::extCommandRequest, WireFrameType::extState,
};

constexpr std::string_view rawValue(WireFrameType type) {
    switch (type) {
        case WireFrameType::hello:
            return "hello";
        case WireFrameType::commandRequest:
            return "commandRequest";
        case WireFrameType::commandReceipt:
            return "commandReceipt";
        case WireFrameType::state:
            return "state";
        case WireFrameType::rundown:
            return "rundown";
        case WireFrameType::ping:
            return "ping";
        case WireFrameType::pong:
            return "pong";
        case WireFrameType::extCommandRequest:
            return "extCommandRequest";
        case WireFrameType::extState:
            return "extState";
    }
    return {};
}

// Exact and case-sensitive.
constexpr std::optional<WireFrameType> wireFrameTypeFromRawValue(std::string_view text) {
    for (WireFrameType type : allWireFrameTypes) {
        if (rawValue(type) == text) return type;
    }
    return std::nullopt;
}

}  // namespace vesk
