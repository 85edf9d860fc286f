#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace vesk {

// The controller's claim on a relay room, kept across restarts so that the same room, with the same code, opens
// again. The token opens the room's socket: it lives only in the Secret Service, never in a file or a log, and
// this type has no text form that could carry it anywhere else.
struct RelayCredential {
    using Date = std::chrono::system_clock::time_point;

    std::string code;
    std::string peerId;
    std::string token;
    std::optional<Date> createdAt;
    // Set when the operator asked to end the room and the relay has not confirmed it yet, so that a restart
    // during the ending finishes it.
    std::optional<bool> endRequested;
    std::optional<Date> lastActivityAt;

    // JSON with the keys "code", "peerId", "token" and, only when present, "createdAt", "endRequested" and
    // "lastActivityAt"; dates are seconds since 2001-01-01 00:00:00 UTC.
    Bytes toJSON() const;
    // The three texts are required; optional keys may be missing (or null); other keys are ignored. The error
    // names what was wrong, never a value.
    static Expected<RelayCredential, std::string> fromJSON(ByteView bytes);

    friend bool operator==(const RelayCredential&, const RelayCredential&) = default;
};

}  // namespace vesk
