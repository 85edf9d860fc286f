#pragma once

#include "RemoteSurfaceModel/Presentation/RemoteTimeFormatter.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vesk {

// How recently a device was heard from, as its row, the popover and its
// monitor tile word it. The model decides the case; this only words it.
struct RemoteDeviceLiveness {
    using Date = std::chrono::system_clock::time_point;

    struct State {
        // Reporting; whole seconds since its last state.
        struct Live {
            std::int64_t seconds = 0;
            friend bool operator==(const Live&, const Live&) = default;
        };
        // Connected but quiet for too long.
        struct Stale {
            std::int64_t seconds = 0;
            friend bool operator==(const Stale&, const Stale&) = default;
        };
        struct Offline {
            std::optional<Date> lastSeen;
            friend bool operator==(const Offline&, const Offline&) = default;
        };

        std::variant<Live, Stale, Offline> value;

        // "Live · 3s ago", "Stale · 12s", "Offline" or "Offline · last seen 9:41 PM".
        std::string statusText() const;
        std::string statusText(const RemoteTimeFormatter& time) const;
        // The status text while connected; "Last seen 9:41 PM" offline with a
        // date, and none offline without one.
        std::optional<std::string> captionText() const;
        std::optional<std::string> captionText(const RemoteTimeFormatter& time) const;

        friend bool operator==(const State&, const State&) = default;
    };

    State state;

    bool isStale() const { return std::holds_alternative<State::Stale>(state.value); }
    bool isOffline() const { return std::holds_alternative<State::Offline>(state.value); }

    friend bool operator==(const RemoteDeviceLiveness&, const RemoteDeviceLiveness&) = default;
};

}  // namespace vesk
