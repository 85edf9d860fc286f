#pragma once

#include "OperatorAuthorization/NearbyOperatorProofMachine.hpp"
#include "OperatorTrust/P256SigningIdentity.hpp"
#include "OperatorTrust/TrustRandomness.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The operator, randomness, phone and session the proof-machine and attempt
// targets run with. Everything is fixed, so the hellos the machines send are
// the same on every run, and the seed maker can answer them with the phone's
// real signatures: a seed then carries the fuzzer past the challenge's
// signature check to the proof, the result and the hand-off.
namespace vesk::fuzzing {

inline const OperatorIdentity& operatorIdentity() {
    static const OperatorIdentity identity{*Uuid::parse("8D3B6A2E-1C4F-4E5A-9B7D-0A1B2C3D4E5F"), "Stage Left",
                                           *P256SigningIdentity::fromRawPrivateKey(Bytes(32, 0x42))};
    return identity;
}

// A fixed attempt identifier, so that inputs can name the attempt.
inline std::shared_ptr<TrustRandomness> fixedRandomness() {
    return std::make_shared<DeterministicTrustRandomness>(
        std::vector<Bytes>{Bytes(32, 0x11)}, std::vector<Uuid>{*Uuid::parse("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff")});
}

inline constexpr const char* phoneDeviceID = "phone-A";
inline constexpr std::uint64_t routeAttemptGeneration = 7;
inline constexpr const char* commandSessionID = "session-1";
inline constexpr std::uint64_t commandSessionGeneration = 3;

inline const P256SigningIdentity& phoneKey() {
    static const P256SigningIdentity key = *P256SigningIdentity::fromRawPrivateKey(Bytes(32, 0x33));
    return key;
}

// The session a command handshake with the phone grants; video attempts are bound to it.
inline NearbyOperatorCommandSession commandSession() {
    return {phoneDeviceID,          phoneKey().publicKeyX963(),   commandSessionID, commandSessionGeneration,
            routeAttemptGeneration, operatorIdentity().operatorID};
}

inline NearbyOperatorCommandProofMachine commandMachine() {
    return NearbyOperatorCommandProofMachine({phoneDeviceID, routeAttemptGeneration, std::nullopt}, operatorIdentity(),
                                             fixedRandomness());
}

inline NearbyOperatorVideoProofMachine videoMachine() {
    return NearbyOperatorVideoProofMachine({commandSession(), routeAttemptGeneration}, operatorIdentity(),
                                           fixedRandomness());
}

}  // namespace vesk::fuzzing

namespace vesk::fuzzing {

// The first byte of a proof-machine or attempt input picks the connection: even for command, odd for video.
// Then one operation per byte. Phone bytes are a length byte and that many bytes; a send-completion names its tag
// as (operation / count) % 3, hello, proof, cancel.
enum class ProofMachineOperation : std::uint8_t {
    start,
    cancel,
    sendCompleted,
    sendFailed,
    transportFailed,
    proofDeadline,
    transportClosed,
    phoneBytes,  // and every value above, up to count
    count = 12,
};

// The attempt core starts by itself; its sends wait until an operation completes the oldest of them.
enum class AttemptOperation : std::uint8_t {
    phoneBytes,
    sendCompleted,
    sendFailed,
    readFailed,
    endOfStream,  // with a length byte and bytes that come with the end
    proofDeadline,
    cancel,
    clockStep,  // moves the clock by (operation / count) seconds
    count,
};

}  // namespace vesk::fuzzing
