#pragma once

#include "Foundation/Bytes.hpp"
#include "OperatorAuthorization/NearbyOperatorCommandSession.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vesk {

// Authorize the command connection of one dialed phone.
struct NearbyOperatorCommandAuthorizationRequest {
    // As the phone's advertisement gave it.
    std::string targetDeviceID;
    // The dial that opened the connection; the hello carries it.
    std::uint64_t routeAttemptGeneration = 0;
    // The key this device proved itself with before, when the owner knows one.
    // A device id is only advertised, so without a known key any host that
    // advertises it would be granted a session; with one, a challenge that
    // presents another key ends the attempt.
    std::optional<Bytes> knownTargetPublicKey;

    friend bool operator==(const NearbyOperatorCommandAuthorizationRequest&,
                           const NearbyOperatorCommandAuthorizationRequest&) = default;
};

// Authorize a phone's video connection and bind it to the session of the same
// phone's command link.
struct NearbyOperatorVideoAuthorizationRequest {
    NearbyOperatorCommandSession commandSession;
    // The video connection attempt's own generation.
    std::uint64_t routeAttemptGeneration = 0;

    friend bool operator==(const NearbyOperatorVideoAuthorizationRequest&,
                           const NearbyOperatorVideoAuthorizationRequest&) = default;
};

}  // namespace vesk
