/*
 * Builds the records of one command attempt and one video attempt from fixed values, so that tests
 * can compare exact bytes and states. All records carry the same attempt identifier and
 * generation, which is what lets a hello, its challenge and its proof pass as one exchange. Each
 * builder returns a fresh value, so a test can alter its copy without affecting another's.
 */
#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Hex.hpp"
#include "Foundation/Uuid.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrame.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationMessages.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// One valid attempt's records with fixed, recognisable field values.
namespace vesk::NearbySamples {

inline Bytes repeated(std::uint8_t byte, std::size_t count) {
    return Bytes(count, byte);
}

inline Bytes fromHex(std::string_view hex) {
    return Hex::decode(hex).value();
}

// Meant for literals that are known to parse: the result is dereferenced without a check.
inline Uuid uuid(std::string_view text) {
    return *Uuid::parse(text);
}

inline NearbyAuthorizationAttemptID attemptID() {
    return {uuid("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff")};
}
// The upper-case digits matter: the transcripts must carry this identifier in lower case, and a
// lower-case literal would not show the conversion.
inline Uuid operatorID() {
    return uuid("8D3B6A2E-1C4F-4E5A-9B7D-0A1B2C3D4E5F");
}
inline constexpr std::uint64_t generation = 7;

// 0xFF bytes put "/" into the base64 text.
inline Bytes operatorKey() {
    return repeated(0xFF, 65);
}
// 0x04 followed by 1 to 64 gives 65 bytes, the length of operatorKey(). Neighbouring bytes differ,
// so a shifted or shortened key shows up in a comparison.
inline Bytes targetKey() {
    Bytes key{0x04};
    for (std::uint8_t i = 1; i <= 64; ++i) key.push_back(i);
    return key;
}
inline Bytes signature() {
    return repeated(0x22, 64);
}

inline NearbyOperatorHello hello() {
    return {operatorID(), "Stage/Left", operatorKey(), repeated(0x11, 32), NearbyAuthorizationCapability::command,
            attemptID(),  generation};
}
inline NearbyTargetChallenge challenge() {
    return {attemptID(), generation, "phone-A", targetKey(), repeated(0x5A, 32), 1700000000000, signature()};
}
inline NearbyOperatorProof proof() {
    return {attemptID(), generation, signature()};
}
inline NearbyAuthorizationCancel cancel() {
    return {attemptID(), generation, NearbyAuthorizationCancellationReason::superseded};
}
inline NearbyAuthorizationResult acceptedResult() {
    return {attemptID(), generation, NearbyCommandAuthorizationOutcome::accepted("session-1", 3), signature()};
}
inline NearbyAuthorizationResult rejectedResult() {
    return {attemptID(), generation,
            NearbyCommandAuthorizationOutcome::rejected(NearbyCommandAuthorizationRejection::capacityExceeded),
            signature()};
}
inline NearbyVideoHello videoHello() {
    return {operatorID(), "session-1", repeated(0x11, 32), NearbyAuthorizationCapability::video,
            attemptID(),  generation};
}
// "session-1" and 3 are the session and generation that acceptedResult() grants, so this attempt
// refers to that command session.
inline NearbyVideoChallenge videoChallenge() {
    return {attemptID(), generation,         "phone-A",     targetKey(), "session-1",
            3,           repeated(0x5A, 32), 1700000000000, signature()};
}
inline NearbyVideoProof videoProof() {
    return {attemptID(), generation, signature()};
}
inline NearbyVideoAuthorizationResult acceptedVideoResult() {
    return {attemptID(), generation, NearbyVideoAuthorizationOutcome::accepted("session-1", 3), signature()};
}
inline NearbyVideoAuthorizationResult rejectedVideoResult() {
    return {attemptID(), generation,
            NearbyVideoAuthorizationOutcome::rejected(NearbyVideoAuthorizationRejection::sessionUnavailable),
            signature()};
}

}  // namespace vesk::NearbySamples
