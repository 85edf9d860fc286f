#pragma once

#include "ControllerCore/Relay/RelayRoomStatus.hpp"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vesk {

// What a relay room client reports to its owner. Peer ids are the relay's ids
// of phones in the room.
struct RelayRoomEvent {
    // The status changed to this one.
    struct StatusChanged {
        RelayRoomStatus status;
        friend bool operator==(const StatusChanged&, const StatusChanged&) = default;
    };
    // A phone asks to join and waits for the operator.
    struct JoinRequested {
        std::string peerId;
        friend bool operator==(const JoinRequested&, const JoinRequested&) = default;
    };
    // A join request, or an approval the relay never confirmed, ran out.
    struct JoinExpired {
        std::string peerId;
        friend bool operator==(const JoinExpired&, const JoinExpired&) = default;
    };
    // An approved phone is present in the room.
    struct PhoneAvailable {
        std::string peerId;
        friend bool operator==(const PhoneAvailable&, const PhoneAvailable&) = default;
    };
    // An approved phone's connection to the relay is gone; its seat stays.
    struct PhoneDisconnected {
        std::string peerId;
        friend bool operator==(const PhoneDisconnected&, const PhoneDisconnected&) = default;
    };
    // A seat left the room or was dropped.
    struct SeatRemoved {
        std::string peerId;
        friend bool operator==(const SeatRemoved&, const SeatRemoved&) = default;
    };
    // One relayed wire frame body from an approved phone, not yet decoded.
    struct Frame {
        std::string from;
        std::string message;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    // The relay could not deliver to that phone.
    struct RecipientOffline {
        std::string peerId;
        friend bool operator==(const RecipientOffline&, const RecipientOffline&) = default;
    };
    // The relay reported its rate limit.
    struct RateLimited {
        friend bool operator==(const RateLimited&, const RateLimited&) = default;
    };

    using Case = std::variant<StatusChanged, JoinRequested, JoinExpired, PhoneAvailable, PhoneDisconnected,
                              SeatRemoved, Frame, RecipientOffline, RateLimited>;

    template <typename C>
        requires std::is_constructible_v<Case, C&&> && (!std::is_same_v<std::remove_cvref_t<C>, RelayRoomEvent>)
    RelayRoomEvent(C&& event) : value(std::forward<C>(event)) {}

    Case value;

    friend bool operator==(const RelayRoomEvent&, const RelayRoomEvent&) = default;
};

}  // namespace vesk
