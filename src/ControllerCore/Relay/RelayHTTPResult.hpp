#pragma once

#include "Foundation/Bytes.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vesk {

// How one post to the relay ended.
struct RelayHTTPResult {
    // An answer came: its HTTP status (0 when it was not an HTTP answer), its
    // body (empty when none) and the seconds of its "Retry-After" header.
    struct Response {
        int status = 0;
        Bytes body;
        std::optional<double> retryAfter;
        friend bool operator==(const Response&, const Response&) = default;
    };
    // No answer: the transport's description of why.
    struct Failure {
        std::string text;
        friend bool operator==(const Failure&, const Failure&) = default;
    };

    using Case = std::variant<Response, Failure>;

    template <typename C>
        requires std::is_constructible_v<Case, C&&> && (!std::is_same_v<std::remove_cvref_t<C>, RelayHTTPResult>)
    RelayHTTPResult(C&& result) : value(std::forward<C>(result)) {}

    Case value;

    // The seconds a "Retry-After" value asks for, or none. Only a plain
    // decimal counts (digits, optionally a point and more digits), and only
    // when it is finite: an HTTP date, a sign, an exponent, "inf", "nan" or
    // surrounding spaces give none. A wait that overflowed to infinity would
    // otherwise read as no wait at all under the relay's rate limit.
    static std::optional<double> retryAfterSeconds(std::string_view value);

    friend bool operator==(const RelayHTTPResult&, const RelayHTTPResult&) = default;
};

}  // namespace vesk
