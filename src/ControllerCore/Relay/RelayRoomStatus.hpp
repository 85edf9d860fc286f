#pragma once

#include "ControllerCore/Engine/ControllerInstant.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace vesk {

// Where a relay room client stands. The room client reports it and the engine
// publishes it in its room snapshot, so it is a value of its own that both use.
struct RelayRoomStatus {
    // The room socket is down and opens again at nextAttemptAt.
    struct Reconnecting {
        std::int64_t attempt = 0;
        ControllerInstant nextAttemptAt;
        friend bool operator==(const Reconnecting&, const Reconnecting&) = default;
    };
    // The room could not be had or was lost; the message says why.
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct Claiming {
        friend bool operator==(const Claiming&, const Claiming&) = default;
    };
    struct Connecting {
        friend bool operator==(const Connecting&, const Connecting&) = default;
    };
    struct Open {
        friend bool operator==(const Open&, const Open&) = default;
    };
    struct Ended {
        friend bool operator==(const Ended&, const Ended&) = default;
    };

    std::variant<Reconnecting, Failed, Idle, Claiming, Connecting, Open, Ended> value = Idle{};

    template <typename C>
    bool is() const {
        return std::holds_alternative<C>(value);
    }

    friend bool operator==(const RelayRoomStatus&, const RelayRoomStatus&) = default;
};

}  // namespace vesk
