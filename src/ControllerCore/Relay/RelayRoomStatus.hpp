#pragma once

#include "ControllerCore/Link/ControllerInstant.hpp"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vesk {

// The state of one relay room as its client holds it. Two statuses are equal
// when their case and payload are: two reconnecting values differ when the
// attempt or the retry time does.
struct RelayRoomStatus {
    // The socket dropped; a new one opens at the retry time. Attempts count from 1.
    struct Reconnecting {
        int attempt = 1;
        ControllerInstant retryAt;
        friend bool operator==(const Reconnecting&, const Reconnecting&) = default;
    };
    // The room could not be created, or has ended on the relay; the message is
    // the operator's (it may carry the relay's own words: show it as plain text).
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    // No room and none requested.
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    // The claim request is out.
    struct Claiming {
        friend bool operator==(const Claiming&, const Claiming&) = default;
    };
    // A room socket is being opened.
    struct Connecting {
        friend bool operator==(const Connecting&, const Connecting&) = default;
    };
    // The relay confirmed the socket with its seat list.
    struct Open {
        friend bool operator==(const Open&, const Open&) = default;
    };
    // The room was dropped locally.
    struct Ended {
        friend bool operator==(const Ended&, const Ended&) = default;
    };

    using Case = std::variant<Reconnecting, Failed, Idle, Claiming, Connecting, Open, Ended>;

    RelayRoomStatus() = default;

    template <typename C>
        requires std::is_constructible_v<Case, C&&> && (!std::is_same_v<std::remove_cvref_t<C>, RelayRoomStatus>)
    RelayRoomStatus(C&& status) : value(std::forward<C>(status)) {}

    Case value = Idle{};

    template <typename C>
    bool is() const {
        return std::holds_alternative<C>(value);
    }

    friend bool operator==(const RelayRoomStatus&, const RelayRoomStatus&) = default;
};

}  // namespace vesk
