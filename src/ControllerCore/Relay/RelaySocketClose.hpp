#pragma once

#include <optional>
#include <string>
#include <variant>

namespace vesk {

// Why a room socket closed by itself. A socket reports at most one of these,
// and none after its owner closed it.
struct RelaySocketClose {
    // The upgrade was refused with 429; the seconds of its "Retry-After".
    struct RateLimited {
        std::optional<double> retryAfter;
        friend bool operator==(const RateLimited&, const RateLimited&) = default;
    };
    // Any other failure: the transport's description of it.
    struct Network {
        std::string text;
        friend bool operator==(const Network&, const Network&) = default;
    };
    // The relay closed the socket with a close frame ("room_end" ends the room).
    struct ClosedByServer {
        int code = 0;
        std::string reason;
        friend bool operator==(const ClosedByServer&, const ClosedByServer&) = default;
    };
    // The upgrade was refused with 401.
    struct Unauthorized {
        friend bool operator==(const Unauthorized&, const Unauthorized&) = default;
    };
    // The upgrade was refused with 404.
    struct NotFound {
        friend bool operator==(const NotFound&, const NotFound&) = default;
    };

    using Case = std::variant<RateLimited, Network, ClosedByServer, Unauthorized, NotFound>;

    template <typename C>
        requires std::is_constructible_v<Case, C&&> && (!std::is_same_v<std::remove_cvref_t<C>, RelaySocketClose>)
    RelaySocketClose(C&& close) : value(std::forward<C>(close)) {}

    Case value;

    friend bool operator==(const RelaySocketClose&, const RelaySocketClose&) = default;
};

}  // namespace vesk
