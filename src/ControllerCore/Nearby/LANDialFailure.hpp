#pragma once

#include "OperatorAuthorization/NearbyOperatorAuthorizationFailure.hpp"

#include <iosfwd>
#include <string>
#include <utility>
#include <variant>

namespace vesk {

// Why a dial gave no link. The engine words it for the operator.
struct LANDialFailure {
    // The authorization ended without a grant, or the dial was cancelled.
    struct Authorization {
        NearbyOperatorAuthorizationFailure failure;
        friend bool operator==(const Authorization&, const Authorization&) = default;
    };
    // The connection failed or could not reach the phone before the
    // authorization began; the text is the system's description.
    struct Transport {
        std::string text;
        friend bool operator==(const Transport&, const Transport&) = default;
    };
    // No dial could be made at all; the dialer itself never says so.
    struct Unavailable {
        std::string text;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };

    using Case = std::variant<Authorization, Transport, Unavailable>;

    static LANDialFailure authorization(NearbyOperatorAuthorizationFailure failure) {
        return {Authorization{std::move(failure)}};
    }
    static LANDialFailure transport(std::string text) { return {Transport{std::move(text)}}; }
    static LANDialFailure unavailable(std::string text) { return {Unavailable{std::move(text)}}; }

    template <typename C>
    const C* get() const {
        return std::get_if<C>(&value);
    }

    Case value;

    friend bool operator==(const LANDialFailure&, const LANDialFailure&) = default;
};

// Lets test failures show the case and its payload.
void PrintTo(const LANDialFailure& failure, std::ostream* out);

}  // namespace vesk
