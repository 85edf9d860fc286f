#pragma once

#include "ControllerCore/Relay/RelaySeat.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk {

// One message from the relay to the controller on the room socket.
struct RelayServerMessage {
    // The controller's socket joined the room: its own peer id and the seats
    // the relay knows, which are authoritative.
    struct Connected {
        std::string peerId;
        std::vector<RelaySeat> phones;
        friend bool operator==(const Connected&, const Connected&) = default;
    };
    // A phone asks to join.
    struct JoinRequested {
        std::string peerId;
        friend bool operator==(const JoinRequested&, const JoinRequested&) = default;
    };
    struct PhoneConnected {
        std::string peerId;
        friend bool operator==(const PhoneConnected&, const PhoneConnected&) = default;
    };
    struct PhoneDisconnected {
        std::string peerId;
        friend bool operator==(const PhoneDisconnected&, const PhoneDisconnected&) = default;
    };
    // A phone's frame body, of any length, possibly empty.
    struct Relay {
        std::string from;
        std::string message;
        friend bool operator==(const Relay&, const Relay&) = default;
    };
    // A relayed message was not delivered: that phone is not connected.
    struct RecipientOffline {
        std::string peerId;
        friend bool operator==(const RecipientOffline&, const RecipientOffline&) = default;
    };
    struct PhoneLeft {
        std::string peerId;
        friend bool operator==(const PhoneLeft&, const PhoneLeft&) = default;
    };
    struct RateLimited {
        friend bool operator==(const RateLimited&, const RateLimited&) = default;
    };
    struct HeartbeatAck {
        friend bool operator==(const HeartbeatAck&, const HeartbeatAck&) = default;
    };
    struct Ended {
        friend bool operator==(const Ended&, const Ended&) = default;
    };

    using Case = std::variant<Connected, JoinRequested, PhoneConnected, PhoneDisconnected, Relay, RecipientOffline,
                              PhoneLeft, RateLimited, HeartbeatAck, Ended>;

    template <typename C>
        requires std::is_constructible_v<Case, C&&> && (!std::is_same_v<std::remove_cvref_t<C>, RelayServerMessage>)
    RelayServerMessage(C&& message) : value(std::forward<C>(message)) {}

    Case value;

    // The message one received WebSocket text holds, or none when the text is
    // not a JSON object whose "type" names a known message with the members it
    // needs; an identifier must be a string of 1 to 128 UTF-8 bytes. In the
    // "phones" list of connected, an element that is not a valid seat is
    // dropped alone, and the list reads as empty only when "phones" is missing
    // or not an array. Never throws.
    static std::optional<RelayServerMessage> fromText(std::string_view text);

    friend bool operator==(const RelayServerMessage&, const RelayServerMessage&) = default;
};

}  // namespace vesk
