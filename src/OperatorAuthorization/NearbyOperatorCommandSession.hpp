#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Uuid.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vesk {

// What a granted command handshake proved about one phone. The engine keeps it
// for the phone's nearby link, and the phone's video connection must present
// the same session and key.
struct NearbyOperatorCommandSession {
    std::string targetDeviceID;
    // The 65-byte X9.63 point exactly as the phone's challenge carried it.
    Bytes targetPublicKey;
    std::string commandSessionID;
    std::uint64_t commandSessionGeneration = 0;
    std::uint64_t routeAttemptGeneration = 0;
    // Always present on a session a command handshake granted.
    std::optional<Uuid> operatorID;

    friend bool operator==(const NearbyOperatorCommandSession&, const NearbyOperatorCommandSession&) = default;
};

}  // namespace vesk
