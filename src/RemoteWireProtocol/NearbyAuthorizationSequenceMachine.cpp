/*
 * Decides whether a handshake frame may come next on a socket and advances the state when it may.
 * The first hello fixes the attempt identifier and route generation, and later frames must carry
 * the same pair. accept() works out the next state first and stores it last, so a refused frame
 * leaves the machine as it was. It looks only at the order and binding of frames; signatures and
 * expiry times are not examined.
 */
#include "RemoteWireProtocol/NearbyAuthorizationSequenceMachine.hpp"

namespace vesk {
namespace {

using State = NearbyAuthorizationSequenceState;
using Kind = NearbyAuthorizationFrameKind;

template <typename Outcome>
State afterResult(const Outcome& outcome) {
    return outcome.kind() == Outcome::Kind::rejected ? State::terminalRejected : State::accepted;
}

}  // namespace

// Acceptance counts as terminal too: the handshake is over, so even a cancel is refused
// afterwards.
bool NearbyAuthorizationSequenceMachine::isTerminal() const {
    return state_ == State::accepted || state_ == State::terminalRejected || state_ == State::terminalCancelled;
}

Expected<void, NearbyAuthorizationError> NearbyAuthorizationSequenceMachine::checkBinding(
    const NearbyAuthorizationAttemptID& attemptID, std::uint64_t routeAttemptGeneration) const {
    // Both parts must match. The same attempt retried with another route generation is refused
    // just like a foreign attempt.
    if (attemptID_ != attemptID || routeAttemptGeneration_ != routeAttemptGeneration) {
        return Unexpected(NearbyAuthorizationError::recoveryMismatch("sequenceAttempt"));
    }
    return {};
}

Expected<void, NearbyAuthorizationError> NearbyAuthorizationSequenceMachine::accept(
    const NearbyAuthorizationFrame& frame) {
    const Kind kind = frame.kind();
    if (isTerminal()) return Unexpected(NearbyAuthorizationError::invalidSequence("closed socket", kind));

    // Compiles only while every record type in the frame's variant has these two fields, so a new
    // record must carry them.
    const auto [attemptID, generation] = std::visit(
        [](const auto& record) { return std::pair(record.attemptID, record.routeAttemptGeneration); }, frame.record);

    if (kind == Kind::authorizationCancel) {
        // Before the hello no attempt is bound, so there is nothing a cancel could be compared
        // with.
        if (state_ == State::waitingForHello) {
            return Unexpected(NearbyAuthorizationError::invalidSequence("hello", kind));
        }
        if (auto bound = checkBinding(attemptID, generation); !bound) return bound;
        state_ = State::terminalCancelled;
        return {};
    }

    // Choosing the four kinds up front lets one switch serve both sockets; a video hello on a
    // command socket matches none of them and is refused.
    const bool command = socketKind_ == NearbyAuthorizationSocketKind::command;
    const Kind hello = command ? Kind::operatorHello : Kind::videoHello;
    const Kind challenge = command ? Kind::targetChallenge : Kind::videoChallenge;
    const Kind proof = command ? Kind::operatorProof : Kind::videoProof;
    const Kind result = command ? Kind::authorizationResult : Kind::videoAuthorizationResult;

    // The next state once the binding holds, or a refusal of the pair.
    Expected<State, NearbyAuthorizationError> next =
        Unexpected(NearbyAuthorizationError::invalidSequence("next proof frame", kind));
    bool opensAttempt = false;
    switch (state_) {
        case State::waitingForHello:
            if (kind == hello) {
                next = State::waitingForChallenge;
                opensAttempt = true;
            }
            break;
        case State::waitingForChallenge:
            if (kind == challenge) next = State::waitingForProof;
            // The phone may turn a video connection away before challenging it.
            if (kind == result && !command) {
                const auto& outcome = frame.get<NearbyVideoAuthorizationResult>()->outcome;
                // Checked before the outcome, so a result for another attempt reports the mismatch
                // and not a wrong sequence.
                if (auto bound = checkBinding(attemptID, generation); !bound) return bound;
                // Only a refusal may skip the proof. An acceptance at this point is an error,
                // since nothing has been proved yet.
                if (afterResult(outcome) != State::terminalRejected) {
                    return Unexpected(NearbyAuthorizationError::invalidSequence("challenge", kind));
                }
                next = State::terminalRejected;
            }
            break;
        case State::waitingForProof:
            if (kind == proof) next = State::waitingForAuthorizationResult;
            break;
        case State::waitingForAuthorizationResult:
            if (kind == result) {
                next = command ? afterResult(frame.get<NearbyAuthorizationResult>()->outcome)
                               : afterResult(frame.get<NearbyVideoAuthorizationResult>()->outcome);
            }
            break;
        // Already refused at the top of accept(); listed so that the switch names every state.
        case State::accepted:
        case State::terminalRejected:
        case State::terminalCancelled:
            break;
    }
    if (!next) return Unexpected(std::move(next).error());

    // A hello sets the binding instead of being checked against it.
    if (opensAttempt) {
        attemptID_ = attemptID;
        routeAttemptGeneration_ = generation;
    } else if (auto bound = checkBinding(attemptID, generation); !bound) {
        return bound;
    }
    state_ = *next;
    return {};
}

}  // namespace vesk
