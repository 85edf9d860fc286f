/*
 * Runs the operator's side of the authorization handshake for a command or a video connection, as
 * a state machine that leaves the transport to its driver. handle takes one input and returns the
 * effects to carry out in order. A start yields the hello, a verified challenge yields the signed
 * proof, and a verified result yields the grant. Frames in both directions pass through sequence_,
 * while hello_, challenge_ and targetKey_ carry what later steps need to rebuild and check the
 * signed transcripts. Failures on the way go through fail, which closes the transport and reports
 * the one failed event.
 */
#include "OperatorAuthorization/NearbyOperatorProofMachine.hpp"

#include "Foundation/Overloaded.hpp"
#include "OperatorTrust/P256SigningIdentity.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationDigest.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrameKind.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationLimits.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationTranscripts.hpp"
#include "RemoteWireProtocol/WireText.hpp"

#include <string>
#include <utility>
#include <variant>

namespace vesk {
namespace {

namespace Limits = NearbyAuthorizationLimits;
namespace Transcripts = NearbyAuthorizationTranscripts;
using Failure = NearbyOperatorAuthorizationFailure;
using Phase = NearbyOperatorProofPhase;
using SendTag = NearbyOperatorProofSendTag;
using Input = NearbyOperatorProofInput;

// Sent when nothing of the identity's installation name is fit to send.
constexpr const char* fallbackInstallationName = "Vesk";

}  // namespace

// The randomness must not be null: startStep calls it without a check.
template <typename Socket>
NearbyOperatorProofMachine<Socket>::NearbyOperatorProofMachine(Request request, OperatorIdentity identity,
                                                               std::shared_ptr<TrustRandomness> randomness)
    : request_(std::move(request)), identity_(std::move(identity)), randomness_(std::move(randomness)) {}

// Builds the command hello from the identity, a fresh nonce and a fresh attempt id. Failures here
// pass false to fail, since the phone has not been sent anything that a cancel could refer to.
template <>
auto NearbyOperatorProofMachine<NearbyCommandProofSocket>::startStep() -> std::vector<Effect> {
    // A second start while the handshake is running is ignored, so the attempt keeps the nonce and
    // attempt id it has already sent.
    if (phase_ != Phase::idle) return {};
    std::string installationName =
        WireText::sanitize(identity_.installationName, Limits::maximumInstallationNameByteCount)
            .value_or(fallbackInstallationName);
    auto nonce = randomness_->randomBytes(static_cast<int>(Limits::nonceByteCount));
    if (!nonce) return fail(Failure::identityUnavailable("start: " + nonce.error().description()), false);
    auto attempt = randomness_->randomUUID();
    if (!attempt) return fail(Failure::identityUnavailable("start: " + attempt.error().description()), false);

    NearbyOperatorHello hello{identity_.operatorID,
                              std::move(installationName),
                              identity_.publicKeyX963(),
                              *std::move(nonce),
                              NearbyAuthorizationCapability::command,
                              {*attempt},
                              request_.routeAttemptGeneration};
    // Asked before hello_ is set, so a refused hello leaves no trace in the machine and is never
    // sent.
    if (auto passed = sequence_.accept(hello); !passed) {
        return fail(Failure::identityUnavailable("start: " + passed.error().description()), false);
    }
    // The copies must be taken before the return below moves hello away. Later transcripts are
    // built from hello_, so it has to equal the frame that was sent.
    attemptID_ = hello.attemptID;
    hello_ = hello;
    phase_ = Phase::waitingForChallenge;
    return {Effect::send(std::move(hello), SendTag::hello)};
}

// Checks the phone's challenge from the cheapest test to the dearest: identity and key length,
// known key, then signature. Only then does it sign the proof. Failures allow a cancel, because
// the hello is already out.
template <>
auto NearbyOperatorProofMachine<NearbyCommandProofSocket>::challengeStep(const NearbyTargetChallenge& challenge)
    -> std::vector<Effect> {
    if (phase_ != Phase::waitingForChallenge || !hello_ || challenge.targetDeviceID != request_.targetDeviceID ||
        challenge.targetPublicKey.size() != Limits::publicKeyByteCount) {
        return fail(Failure::protocolViolation("challenge identity"), true);
    }
    // Compared before the signature, so a phone with another key is reported as a mismatch with
    // both keys, whether or not its signature would verify.
    if (request_.knownTargetPublicKey && challenge.targetPublicKey != *request_.knownTargetPublicKey) {
        return fail(Failure::targetKeyMismatch(*request_.knownTargetPublicKey, challenge.targetPublicKey), true);
    }
    const auto challengeFailed = [this](const NearbyAuthorizationError& error) {
        return fail(Failure::protocolViolation("challenge: " + error.description()), true);
    };

    const auto challengeTranscript = Transcripts::commandTargetChallenge(*hello_, challenge);
    if (!challengeTranscript) return challengeFailed(challengeTranscript.error());
    // Bytes of the right length may still not be a usable key; that ends the attempt the same way
    // as a signature that does not verify.
    std::optional<P256PublicKey> targetKey = P256PublicKey::fromX963(challenge.targetPublicKey);
    if (!targetKey || !targetKey->isValidSignature(challenge.targetSignature, *challengeTranscript)) {
        return fail(Failure::invalidTargetSignature("targetChallenge"), true);
    }
    // The signed transcript takes in both the hello and the challenge, which ties the proof to
    // this one exchange.
    const auto proofTranscript = Transcripts::commandOperatorProof(*hello_, challenge);
    if (!proofTranscript) return challengeFailed(proofTranscript.error());
    auto signature = identity_.sign(*proofTranscript);
    // The operator's own side failed here, not the phone, hence identityUnavailable rather than
    // protocolViolation.
    if (!signature) {
        return fail(Failure::identityUnavailable("sign command proof: " + signature.error().description()), true);
    }
    NearbyOperatorProof proof{hello_->attemptID, hello_->routeAttemptGeneration, *std::move(signature)};
    if (auto passed = sequence_.accept(proof); !passed) return challengeFailed(passed.error());

    // Stored only after every check and the signing have passed, so resultStep never finds a
    // challenge that was turned down.
    challenge_ = challenge;
    targetKey_ = std::move(targetKey);
    phase_ = Phase::waitingForResult;
    return {Effect::send(std::move(proof), SendTag::proof)};
}

// Verifies the phone's result and turns it into a grant or a rejection. The suffix is passed on
// unread in the grant.
template <>
auto NearbyOperatorProofMachine<NearbyCommandProofSocket>::resultStep(const NearbyAuthorizationResult& result,
                                                                      const Bytes& suffix) -> std::vector<Effect> {
    if (phase_ != Phase::waitingForResult || !hello_ || !challenge_ || !targetKey_) {
        return fail(Failure::protocolViolation("result before proof"), true);
    }
    const auto resultFailed = [this](const NearbyAuthorizationError& error) {
        return fail(Failure::protocolViolation("result: " + error.description()), true);
    };
    // Rebuilt from the same stored hello and challenge that the proof was signed over. Its digest
    // goes into the result transcript, so a result signed for another exchange does not verify
    // here.
    const auto proofTranscript = Transcripts::commandOperatorProof(*hello_, *challenge_);
    if (!proofTranscript) return resultFailed(proofTranscript.error());
    const auto resultTranscript =
        Transcripts::commandAuthorizationResult(result, NearbyAuthorizationDigest::sha256(*proofTranscript));
    if (!resultTranscript) return resultFailed(resultTranscript.error());
    // Must come before the outcome is read: a rejection counts as the phone's reason only once its
    // signature holds.
    if (!targetKey_->isValidSignature(result.targetSignature, *resultTranscript)) {
        return fail(Failure::invalidTargetSignature("authorizationResult"), true);
    }
    // A result ends the exchange on the phone's side, so no cancel goes back; the driver gets just
    // the close and the failed event.
    if (const auto* rejection = result.outcome.rejection()) {
        peerClosedSequence_ = true;
        return fail(Failure::rejected(rejection->reason), false);
    }

    // With rejection ruled out the outcome has to be an acceptance; the dereference relies on
    // that.
    const auto& accepted = *result.outcome.acceptance();
    phase_ = Phase::granted;
    // The device id can come from the request because challengeStep required the challenge to
    // carry the same one. The key comes from the challenge, the session id and generation from the
    // signed result.
    NearbyOperatorCommandSession session{request_.targetDeviceID,        challenge_->targetPublicKey,
                                         accepted.commandSessionID,      accepted.commandSessionGeneration,
                                         hello_->routeAttemptGeneration, hello_->operatorID};
    // No close: the connection goes on as the operator wire, starting with the suffix.
    return {Effect::event(Event{NearbyOperatorCommandAuthorizationOutcome::granted({std::move(session), suffix})})};
}

// The video hello names the command session it wants to join instead of carrying an installation
// name and public key. The generation is the video attempt's own, not the one stored in the
// command session.
template <>
auto NearbyOperatorProofMachine<NearbyVideoProofSocket>::startStep() -> std::vector<Effect> {
    if (phase_ != Phase::idle) return {};
    auto nonce = randomness_->randomBytes(static_cast<int>(Limits::nonceByteCount));
    if (!nonce) return fail(Failure::identityUnavailable("randomness: " + nonce.error().description()), false);
    auto attempt = randomness_->randomUUID();
    if (!attempt) return fail(Failure::identityUnavailable("randomness: " + attempt.error().description()), false);

    NearbyVideoHello hello{identity_.operatorID, request_.commandSession.commandSessionID,
                           *std::move(nonce),    NearbyAuthorizationCapability::video,
                           {*attempt},           request_.routeAttemptGeneration};
    if (auto passed = sequence_.accept(hello); !passed) {
        return fail(Failure::protocolViolation("hello: " + passed.error().description()), false);
    }
    attemptID_ = hello.attemptID;
    hello_ = hello;
    phase_ = Phase::waitingForChallenge;
    return {Effect::send(std::move(hello), SendTag::hello)};
}

// The phone must present the key the command session recorded; a video
// connection never trusts a new one.
template <>
auto NearbyOperatorProofMachine<NearbyVideoProofSocket>::challengeStep(const NearbyVideoChallenge& challenge)
    -> std::vector<Effect> {
    const NearbyOperatorCommandSession& session = request_.commandSession;
    // Frame order is left to sequence_ in frameStep; hello_ is tested because the transcripts
    // below dereference it.
    if (!hello_) return fail(Failure::protocolViolation("challenge before hello"), true);
    // Checked ahead of the device id, so a phone that differs in both is reported as a key
    // mismatch.
    if (challenge.targetPublicKey != session.targetPublicKey) {
        return fail(Failure::targetKeyMismatch(session.targetPublicKey, challenge.targetPublicKey), true);
    }
    if (challenge.targetDeviceID != session.targetDeviceID) {
        return fail(Failure::protocolViolation("targetDeviceID"), true);
    }
    // Id and generation must both match: with a session at generation 3, a challenge naming the
    // same id at generation 2 ends the attempt.
    if (challenge.commandSessionID != session.commandSessionID ||
        challenge.commandSessionGeneration != session.commandSessionGeneration) {
        return fail(Failure::protocolViolation("commandSession binding"), true);
    }
    const auto challengeTranscript = Transcripts::videoTargetChallenge(*hello_, challenge);
    if (!challengeTranscript) {
        return fail(Failure::protocolViolation("challengeTranscript: " + challengeTranscript.error().description()),
                    true);
    }
    // Built from the recorded key, which the comparison above has shown to equal the one in the
    // challenge.
    std::optional<P256PublicKey> targetKey = P256PublicKey::fromX963(session.targetPublicKey);
    if (!targetKey || !targetKey->isValidSignature(challenge.targetSignature, *challengeTranscript)) {
        return fail(Failure::invalidTargetSignature("videoChallenge"), true);
    }

    // From here on the work is the operator's own, so a transcript or sequence error is also
    // reported as identityUnavailable; the command step reports those two as protocolViolation.
    const auto signingFailed = [this](const std::string& description) {
        return fail(Failure::identityUnavailable("sign video proof: " + description), true);
    };
    const auto proofTranscript = Transcripts::videoOperatorProof(*hello_, challenge);
    if (!proofTranscript) return signingFailed(proofTranscript.error().description());
    auto signature = identity_.sign(*proofTranscript);
    if (!signature) return signingFailed(signature.error().description());
    NearbyVideoProof proof{hello_->attemptID, hello_->routeAttemptGeneration, *std::move(signature)};
    if (auto passed = sequence_.accept(proof); !passed) return signingFailed(passed.error().description());

    // resultStep takes these two as the sign that a challenge was verified, so they are set last.
    challenge_ = challenge;
    targetKey_ = std::move(targetKey);
    phase_ = Phase::waitingForResult;
    return {Effect::send(std::move(proof), SendTag::proof)};
}

// A phone may turn the connection away before challenging it. Such a result
// cannot be checked (its signature covers the challenge transcript), so it
// counts as a violation rather than as the phone's reason.
template <>
auto NearbyOperatorProofMachine<NearbyVideoProofSocket>::resultStep(const NearbyVideoAuthorizationResult& result,
                                                                    const Bytes& suffix) -> std::vector<Effect> {
    const NearbyOperatorCommandSession& session = request_.commandSession;
    if (!hello_ || !challenge_ || !targetKey_) {
        return fail(Failure::protocolViolation("result before challenge"), true);
    }
    const auto resultFailed = [this](const NearbyAuthorizationError& error) {
        return fail(Failure::protocolViolation("resultTranscript: " + error.description()), true);
    };
    // The result is bound to the digest of the challenge transcript, unlike the command result,
    // which is bound to that of the proof transcript.
    const auto challengeTranscript = Transcripts::videoTargetChallenge(*hello_, *challenge_);
    if (!challengeTranscript) return resultFailed(challengeTranscript.error());
    const auto resultTranscript =
        Transcripts::videoAuthorizationResult(result, NearbyAuthorizationDigest::sha256(*challengeTranscript));
    if (!resultTranscript) return resultFailed(resultTranscript.error());
    // As on the command connection, neither outcome is believed before this check.
    if (!targetKey_->isValidSignature(result.targetSignature, *resultTranscript)) {
        return fail(Failure::invalidTargetSignature("videoAuthorizationResult"), true);
    }
    if (const auto* rejection = result.outcome.rejection()) {
        peerClosedSequence_ = true;
        return fail(Failure::videoRejected(rejection->reason), false);
    }

    const auto& accepted = *result.outcome.acceptance();
    // The acceptance carries its own copy of the session binding, so it is compared again even
    // though the challenge's copy matched.
    if (accepted.commandSessionID != session.commandSessionID ||
        accepted.commandSessionGeneration != session.commandSessionGeneration) {
        return fail(Failure::protocolViolation("accepted result session binding"), true);
    }
    phase_ = Phase::granted;
    // No close: the connection goes on as the video stream, starting with the suffix.
    return {Effect::event(Event{NearbyOperatorVideoAuthorizationOutcome::granted(
        {accepted.commandSessionID, accepted.commandSessionGeneration, hello_->routeAttemptGeneration, suffix})})};
}

// The single entry point for the driver. Once the attempt is finished, further inputs yield no
// effects, so a transport close that arrives after a grant does not produce a second event. A
// completed send changes nothing either, because the phase moves on when the send effect is
// returned, not when the write ends.
template <typename Socket>
auto NearbyOperatorProofMachine<Socket>::handle(const Input& input) -> std::vector<Effect> {
    if (isFinished()) return {};
    return std::visit(
        Overloaded{
            [&](const Input::Start&) { return startStep(); },
            [&](const Input::Frame& f) { return frameStep(f.frame, f.unconsumedSuffix); },
            [&](const Input::ParserFailure& f) {
                // The parser's own deadline is reported like the elapsed proof deadline, so the
                // owner sees one failure for both.
                if (std::holds_alternative<NearbyAuthorizationError::PrefaceDeadlineExceeded>(f.error.value)) {
                    return fail(Failure::proofDeadlineExceeded(), true);
                }
                return fail(Failure::protocolViolation("parser: " + f.error.description()), true);
            },
            [&](const Input::Cancel& c) { return fail(Failure::cancelled(c.reason), true); },
            [&](const Input::SendCompleted&) { return std::vector<Effect>{}; },
            [&](const Input::SendFailed& s) {
                // The attempt that sent a cancel has already failed and closed.
                if (s.tag == SendTag::cancel) return std::vector<Effect>{};
                // No cancel is tried over a transport that has just failed or closed.
                return fail(Failure::transportFailed(s.description), false);
            },
            [&](const Input::TransportFailed& t) { return fail(Failure::transportFailed(t.description), false); },
            [&](const Input::ProofDeadlineElapsed&) { return fail(Failure::proofDeadlineExceeded(), true); },
            [&](const Input::TransportClosed&) { return fail(Failure::transportClosed(), false); },
        },
        input.value);
}

// Routes a received frame by its kind. The Socket type decides which challenge and result types
// count, so the same code serves both connections.
template <typename Socket>
auto NearbyOperatorProofMachine<Socket>::frameStep(const NearbyAuthorizationFrame& frame,
                                                   const std::optional<Bytes>& suffix) -> std::vector<Effect> {
    // Comes first, so no step sees a frame that is out of order.
    if (auto passed = sequence_.accept(frame); !passed) {
        return fail(Failure::protocolViolation("sequence: " + passed.error().description()), true);
    }
    if (const auto* challenge = frame.get<typename Socket::Challenge>()) return challengeStep(*challenge);
    // The phone's reason reaches the owner as Cancelled, and the flag keeps a cancel from being
    // sent in reply.
    if (const auto* cancel = frame.get<NearbyAuthorizationCancel>()) {
        peerClosedSequence_ = true;
        return fail(Failure::cancelled(cancel->reason), false);
    }
    // Without a handed-off suffix the grant gets empty bytes, meaning nothing of the following
    // stream has been read yet.
    if (const auto* result = frame.get<typename Socket::Result>()) return resultStep(*result, suffix.value_or(Bytes{}));
    // A kind the sequence allows but the phone never sends on this connection.
    return fail(Failure::protocolViolation("unexpected frame " + std::string(nameOf(frame.kind()))), true);
}

// Ends the attempt and returns its last effects: an optional cancel, the close, then the failed
// event. The cancel has to precede the close or it could not be written. An owner's cancel after
// the hello gives all three; before the hello it gives only the close and the event.
template <typename Socket>
auto NearbyOperatorProofMachine<Socket>::fail(Failure failure, bool cancelAllowed) -> std::vector<Effect> {
    std::vector<Effect> effects;
    // A cancel repeats the hello's attempt id and generation, so there is none without a hello,
    // nor after the phone or the sequence has ended the exchange.
    if (cancelAllowed && hello_ && !peerClosedSequence_ && !sequence_.isTerminal()) {
        const auto* cancelled = failure.get<Failure::Cancelled>();
        // Only a Cancelled failure passes its reason on. Any other, such as a bad signature, goes
        // out as operatorCancelled, so the phone is not told which check failed.
        const NearbyAuthorizationCancel cancel{
            hello_->attemptID, hello_->routeAttemptGeneration,
            cancelled ? cancelled->reason : NearbyAuthorizationCancellationReason::operatorCancelled};
        // A cancel the sequence refuses is simply not sent.
        if (sequence_.accept(cancel)) effects.push_back(Effect::send(cancel, SendTag::cancel));
    }
    // Makes the end final: the driver's later inputs for this attempt find it finished.
    phase_ = Phase::failed;
    effects.push_back(Effect::close());
    effects.push_back(Effect::event(Event{Socket::Outcome::failed(std::move(failure))}));
    return effects;
}

// The member bodies live in this source file, so both machines are instantiated here for other
// files to link against. A further socket needs its own line, with its startStep, challengeStep
// and resultStep specialized above it.
template class NearbyOperatorProofMachine<NearbyCommandProofSocket>;
template class NearbyOperatorProofMachine<NearbyVideoProofSocket>;

}  // namespace vesk
