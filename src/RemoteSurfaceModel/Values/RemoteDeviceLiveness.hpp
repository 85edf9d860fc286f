#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vesk {

// How fresh a device's reports are, as rows and tiles word it.
struct RemoteDeviceLiveness {
    using Date = std::chrono::system_clock::time_point;

    // Connected; whole seconds since the device was last heard.
    struct Live {
        std::int64_t seconds = 0;
        friend bool operator==(const Live&, const Live&) = default;
    };
    // Linked but not responding; whole seconds since it was last heard.
    struct Stale {
        std::int64_t seconds = 0;
        friend bool operator==(const Stale&, const Stale&) = default;
    };
    // Not linked; when it was last heard, if ever.
    struct Offline {
        std::optional<Date> lastSeen;
        friend bool operator==(const Offline&, const Offline&) = default;
    };
    using State = std::variant<Live, Stale, Offline>;

    State state;
    friend bool operator==(const RemoteDeviceLiveness&, const RemoteDeviceLiveness&) = default;
};

// One phone asking to join the relay room, by its relay peer id.
struct RemoteRelayJoinRequestRow {
    std::string id;
    friend bool operator==(const RemoteRelayJoinRequestRow&, const RemoteRelayJoinRequestRow&) = default;
};

// How the relay room's socket stands, for the connection pill.
enum class RemoteRelayLink { ok, reconnecting, failed };

}  // namespace vesk
