#pragma once

#include "Foundation/Bytes.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationEvent.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationFailure.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationGrant.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationRequest.hpp"
#include "OperatorAuthorization/NearbyOperatorProofEffect.hpp"
#include "OperatorAuthorization/NearbyOperatorProofInput.hpp"
#include "OperatorTrust/OperatorIdentity.hpp"
#include "OperatorTrust/P256SigningIdentity.hpp"
#include "OperatorTrust/TrustRandomness.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrame.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationMessages.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationSequenceMachine.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace vesk {

// The records and results of the handshake on a phone's command connection.
struct NearbyCommandProofSocket {
    using Request = NearbyOperatorCommandAuthorizationRequest;
    using Hello = NearbyOperatorHello;
    using Challenge = NearbyTargetChallenge;
    using Result = NearbyAuthorizationResult;
    using Grant = NearbyOperatorCommandAuthorizationGrant;
    using Outcome = NearbyOperatorCommandAuthorizationOutcome;
    using Event = NearbyOperatorCommandAuthorizationEvent;
    static constexpr NearbyAuthorizationSocketKind socketKind = NearbyAuthorizationSocketKind::command;
};

// The same on its video connection, which binds to a command session.
struct NearbyVideoProofSocket {
    using Request = NearbyOperatorVideoAuthorizationRequest;
    using Hello = NearbyVideoHello;
    using Challenge = NearbyVideoChallenge;
    using Result = NearbyVideoAuthorizationResult;
    using Grant = NearbyOperatorVideoAuthorizationGrant;
    using Outcome = NearbyOperatorVideoAuthorizationOutcome;
    using Event = NearbyOperatorVideoAuthorizationEvent;
    static constexpr NearbyAuthorizationSocketKind socketKind = NearbyAuthorizationSocketKind::video;
};

// The controller's half of the nearby handshake on one connection: it sends
// the operator's hello, checks the phone's signed challenge, answers with the
// operator's signed proof and checks the phone's signed result, and ends in a
// grant or a failure. A pure value: it reads no clock and touches no
// transport; its driver hands it one input at a time and carries out the
// returned effects in order. A failure ends with close and then the event,
// after a cancel frame where the phone can still take one.
template <typename Socket>
class NearbyOperatorProofMachine {
public:
    using Request = typename Socket::Request;
    using Phase = NearbyOperatorProofPhase;
    using SendTag = NearbyOperatorProofSendTag;
    using Input = NearbyOperatorProofInput;
    using Grant = typename Socket::Grant;
    using Event = typename Socket::Event;
    using Effect = NearbyOperatorProofEffect<Event>;

    // The randomness is shared with other attempts; it gives the nonce and the
    // attempt identifier.
    NearbyOperatorProofMachine(Request request, OperatorIdentity identity, std::shared_ptr<TrustRandomness> randomness);

    // The effects of one input, in the order they must be carried out; none
    // once the machine is finished.
    std::vector<Effect> handle(const Input& input);

    const Request& request() const { return request_; }
    Phase phase() const { return phase_; }
    // Drawn at the start.
    const std::optional<NearbyAuthorizationAttemptID>& attemptID() const { return attemptID_; }
    bool isFinished() const { return phase_ == Phase::granted || phase_ == Phase::failed; }

private:
    using Failure = NearbyOperatorAuthorizationFailure;

    std::vector<Effect> startStep();
    std::vector<Effect> frameStep(const NearbyAuthorizationFrame& frame, const std::optional<Bytes>& suffix);
    std::vector<Effect> challengeStep(const typename Socket::Challenge& challenge);
    std::vector<Effect> resultStep(const typename Socket::Result& result, const Bytes& suffix);
    std::vector<Effect> fail(Failure failure, bool cancelAllowed);

    Request request_;
    Phase phase_ = Phase::idle;
    std::optional<NearbyAuthorizationAttemptID> attemptID_;
    OperatorIdentity identity_;
    std::shared_ptr<TrustRandomness> randomness_;
    // Sees every frame sent or received.
    NearbyAuthorizationSequenceMachine sequence_{Socket::socketKind};
    std::optional<typename Socket::Hello> hello_;
    // Recorded once checked and answered.
    std::optional<typename Socket::Challenge> challenge_;
    // The phone's key, imported for the challenge's signature and kept for
    // the result's, which the same key signs.
    std::optional<P256PublicKey> targetKey_;
    // The phone's cancel or rejecting result ended the sequence: nothing is
    // sent back.
    bool peerClosedSequence_ = false;
};

// Both are instantiated once, with their steps, in the machine's source file.
using NearbyOperatorCommandProofMachine = NearbyOperatorProofMachine<NearbyCommandProofSocket>;
using NearbyOperatorVideoProofMachine = NearbyOperatorProofMachine<NearbyVideoProofSocket>;

}  // namespace vesk
