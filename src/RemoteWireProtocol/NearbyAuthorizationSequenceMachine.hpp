#pragma once

#include "Foundation/Expected.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationError.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrame.hpp"

#include <cstdint>
#include <optional>

namespace vesk {

enum class NearbyAuthorizationSocketKind { command, video };

enum class NearbyAuthorizationSequenceState {
    waitingForHello,
    waitingForChallenge,
    waitingForProof,
    waitingForAuthorizationResult,
    accepted,
    terminalRejected,
    terminalCancelled,
};

// The order in which one connection's handshake frames may follow each other.
// It is shown every frame of the connection, sent and received alike, and
// binds each one to the attempt its hello opened.
class NearbyAuthorizationSequenceMachine {
public:
    explicit NearbyAuthorizationSequenceMachine(NearbyAuthorizationSocketKind socketKind) : socketKind_(socketKind) {}

    // Moves the state, or fails and leaves the machine as it was.
    Expected<void, NearbyAuthorizationError> accept(const NearbyAuthorizationFrame& frame);

    bool isTerminal() const;

    NearbyAuthorizationSocketKind socketKind() const { return socketKind_; }
    NearbyAuthorizationSequenceState state() const { return state_; }
    const std::optional<NearbyAuthorizationAttemptID>& attemptID() const { return attemptID_; }
    const std::optional<std::uint64_t>& routeAttemptGeneration() const { return routeAttemptGeneration_; }

private:
    Expected<void, NearbyAuthorizationError> checkBinding(const NearbyAuthorizationAttemptID& attemptID,
                                                          std::uint64_t routeAttemptGeneration) const;

    NearbyAuthorizationSocketKind socketKind_;
    NearbyAuthorizationSequenceState state_ = NearbyAuthorizationSequenceState::waitingForHello;
    std::optional<NearbyAuthorizationAttemptID> attemptID_;
    std::optional<std::uint64_t> routeAttemptGeneration_;
};

}  // namespace vesk
