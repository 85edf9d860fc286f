#pragma once

#include "RemoteWireProtocol/WireError.hpp"
#include "RemoteWireProtocol/WireFrame.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vesk {

// What a link reports about the phone at its far end.
struct LinkEvent {
    // One whole frame from the phone, already checked as the phone's.
    struct Frame {
        WireFrame frame;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    // Bytes from the phone that are no valid frame; the link closed with them.
    struct Undecodable {
        WireError error;
        friend bool operator==(const Undecodable&, const Undecodable&) = default;
    };
    // The link ended by itself: the stream ended, the carrier failed or a send
    // failed. The reason is the carrier's own text; none when the peer simply
    // ended the stream.
    struct Closed {
        std::optional<std::string> reason;
        friend bool operator==(const Closed&, const Closed&) = default;
    };

    using Case = std::variant<Frame, Undecodable, Closed>;

    static LinkEvent frame(WireFrame frame) { return {Frame{std::move(frame)}}; }
    static LinkEvent undecodable(WireError error) { return {Undecodable{std::move(error)}}; }
    static LinkEvent closed(std::optional<std::string> reason = std::nullopt) { return {Closed{std::move(reason)}}; }

    Case value;

    friend bool operator==(const LinkEvent&, const LinkEvent&) = default;
};

}  // namespace vesk
