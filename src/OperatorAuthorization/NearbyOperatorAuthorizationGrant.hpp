#pragma once

#include "Foundation/Bytes.hpp"
#include "OperatorAuthorization/NearbyOperatorCommandSession.hpp"

#include <cstdint>
#include <string>

namespace vesk {

struct NearbyOperatorCommandAuthorizationGrant {
    NearbyOperatorCommandSession session;
    // Bytes that came behind the phone's result in the same read: the start of
    // the operator wire stream, to be read before anything else.
    Bytes unconsumedSuffix;

    friend bool operator==(const NearbyOperatorCommandAuthorizationGrant&,
                           const NearbyOperatorCommandAuthorizationGrant&) = default;
};

struct NearbyOperatorVideoAuthorizationGrant {
    // The command session the phone bound the video connection to, checked
    // against the request's.
    std::string commandSessionID;
    std::uint64_t commandSessionGeneration = 0;
    std::uint64_t routeAttemptGeneration = 0;
    // The start of the video packet stream.
    Bytes unconsumedSuffix;

    friend bool operator==(const NearbyOperatorVideoAuthorizationGrant&,
                           const NearbyOperatorVideoAuthorizationGrant&) = default;
};

}  // namespace vesk
