/*
 * Plays the phone's side of the nearby authorization handshake in memory: operator bytes go into
 * Connection::receive and the phone's answer comes back as its return value. The bytes are split
 * into frames, checked against the handshake's sequence and passed to the handler for a hello,
 * proof or cancel, which moves the connection's stage on. A script chooses whether the phone goes
 * along, refuses or cancels, and its hooks can alter frames before or after signing. Connections
 * of one phone share its key and granted sessions, so a command connection must be accepted before
 * a video connection can be challenged for that session.
 */
#include "support/ScriptedNearbyPhone.hpp"

#include "RemoteWireProtocol/NearbyAuthorizationCodec.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationDigest.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationLimits.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationTranscripts.hpp"

#include <algorithm>
#include <utility>

namespace vesk {
namespace {

namespace Limits = NearbyAuthorizationLimits;
namespace Transcripts = NearbyAuthorizationTranscripts;
using Script = ScriptedNearbyPhoneScript;
using Error = NearbyAuthorizationError;

P256SigningIdentity newKey() {
    SystemTrustRandomness randomness;
    return P256SigningIdentity::generate(randomness).value();
}

}  // namespace

// Held by shared pointer from the phone and from each of its connections, so a connection stays
// usable after the phone object is gone, and a session granted on one connection is visible to the
// others.
struct ScriptedNearbyPhone::State {
    std::string deviceID;
    P256SigningIdentity key;
    SystemTrustRandomness randomness;
    std::vector<GrantedSession> sessions;

    // Drawn anew for each challenge, so a proof made for one challenge does not fit the next.
    Bytes nonce() { return randomness.randomBytes(static_cast<int>(Limits::nonceByteCount)).value(); }
};

ScriptedNearbyPhone::ScriptedNearbyPhone(std::string deviceID) : ScriptedNearbyPhone(std::move(deviceID), newKey()) {}

ScriptedNearbyPhone::ScriptedNearbyPhone(std::string deviceID, P256SigningIdentity key)
    : state_(std::make_shared<State>(State{std::move(deviceID), std::move(key), {}, {}})) {}

const std::string& ScriptedNearbyPhone::deviceID() const {
    return state_->deviceID;
}

const Bytes& ScriptedNearbyPhone::publicKey() const {
    return state_->key.publicKeyX963();
}

const std::vector<ScriptedNearbyPhone::GrantedSession>& ScriptedNearbyPhone::grantedSessions() const {
    return state_->sessions;
}

// Opens no socket. Parser, sequence and stage belong to the new connection alone, so connections
// can run interleaved; the script is per connection too, which lets one phone accept the first and
// refuse the second.
ScriptedNearbyPhone::Connection ScriptedNearbyPhone::connect(NearbyAuthorizationSocketKind socketKind,
                                                             ScriptedNearbyPhoneScript script) {
    return Connection(state_, socketKind, std::move(script));
}

ScriptedNearbyPhone::Connection::Connection(std::shared_ptr<State> phone, NearbyAuthorizationSocketKind socketKind,
                                            ScriptedNearbyPhoneScript script)
    : phone_(std::move(phone)),
      script_(std::move(script)),
      sequence_(socketKind),
      // The phone keeps no clock here: every read happens at time 0.
      parser_(NearbyAuthorizationFrameParser::make(0, Limits::handshakeDeadlineMilliseconds).value()) {}

// Accepted, rejected, cancelled and failed all count as over. Once here, the connection answers
// nothing more.
bool ScriptedNearbyPhone::Connection::isOver() const {
    return stage_ != Stage::waitingForHello && stage_ != Stage::waitingForProof;
}

// Ends the connection on the phone's side without sending anything; the operator sees silence, and
// the error is kept in error_.
void ScriptedNearbyPhone::Connection::failWith(NearbyAuthorizationError error) {
    error_ = std::move(error);
    stage_ = Stage::failed;
}

// Takes any slice of the operator's byte stream, from part of a frame to several frames, and
// returns the answers encoded back to back. An empty result can mean an unfinished frame, a cancel
// from the operator or a failure, so look at the stage to tell them apart.
Bytes ScriptedNearbyPhone::Connection::receive(ByteView bytes) {
    // Bytes that come after the end are no longer parsed but collected, so a test can check what
    // the operator sends once the handshake is done.
    if (isOver()) {
        bytesAfterHandshake_.insert(bytesAfterHandshake_.end(), bytes.begin(), bytes.end());
        return {};
    }
    auto parsed = parser_.feed(bytes, NearbyAuthorizationHandoff::never, 0);
    if (!parsed) {
        failWith(parsed.error());
        return {};
    }
    Bytes out;
    // If an earlier frame of the same slice ends the handshake, the later ones reach
    // receive(frame) and get no answer.
    for (const NearbyAuthorizationFrame& frame : parsed->frames) {
        const bool wasAccepted = stage_ == Stage::accepted;
        for (const NearbyAuthorizationFrame& answer : receive(frame)) {
            auto encoded = NearbyAuthorizationCodec::encode(answer);
            if (!encoded) {
                failWith(encoded.error());
                // Answers that were already encoded are still returned, since the phone would have
                // sent them before running into this one.
                return out;
            }
            out.insert(out.end(), encoded->begin(), encoded->end());
        }
        // The comparison with the stage before the frame makes this happen once, on the step into
        // accepted. The extra bytes follow the result in the same chunk, which tests that the
        // operator splits the handshake from the data behind it.
        if (!wasAccepted && stage_ == Stage::accepted) {
            out.insert(out.end(), script_.bytesAfterAcceptedResult.begin(), script_.bytesAfterAcceptedResult.end());
        }
    }
    return out;
}

std::vector<NearbyAuthorizationFrame> ScriptedNearbyPhone::Connection::receive(const NearbyAuthorizationFrame& frame) {
    if (isOver()) return {};
    // The sequence check comes before the dispatch, so the handlers can count on a frame that is
    // in turn, and cancel() on the attempt ID and generation being known.
    if (auto passed = sequence_.accept(frame); !passed) {
        failWith(passed.error());
        return {};
    }
    if (const auto* hello = frame.get<NearbyOperatorHello>()) return answerHello(*hello);
    if (const auto* hello = frame.get<NearbyVideoHello>()) return answerHello(*hello);
    if (const auto* proof = frame.get<NearbyOperatorProof>()) return answerProof(*proof);
    if (const auto* proof = frame.get<NearbyVideoProof>()) return answerProof(*proof);
    // An operator's cancel is final and gets no answer; its reason is kept apart from the one the
    // script gives for the phone's own cancel.
    if (const auto* cancel = frame.get<NearbyAuthorizationCancel>()) {
        operatorCancelReason_ = cancel->reason;
        stage_ = Stage::cancelled;
        return {};
    }
    // The sequence let through a frame only a phone sends.
    failWith(Error::invalidSequence("operator frame", frame.kind()));
    return {};
}

template <typename Record, typename Sign>
std::vector<NearbyAuthorizationFrame> ScriptedNearbyPhone::Connection::send(Record record, Sign transcriptOf) {
    NearbyAuthorizationFrame frame(std::move(record));
    if (script_.beforeSigning) script_.beforeSigning(frame);
    // If beforeSigning put another type of record into the frame, get_if yields null and the frame
    // goes on unsigned by this function.
    if (auto* signedRecord = std::get_if<Record>(&frame.record)) {
        auto transcript = transcriptOf(*signedRecord);
        if (!transcript) {
            failWith(transcript.error());
            return {};
        }
        signedRecord->targetSignature = phone_->key.sign(*transcript).value();
    }
    // The phone's own frames run through the same sequence, which has to know of them to judge the
    // operator's next frame. It sees the frame before afterSigning, so changes made there don't
    // stop the frame from going out.
    if (auto passed = sequence_.accept(frame); !passed) {
        failWith(passed.error());
        return {};
    }
    if (script_.afterSigning) script_.afterSigning(frame);
    return {frame};
}

// Needs an accepted hello, since the attempt ID and generation are read from the sequence. A
// cancel carries no signature, so beforeSigning is not called, though afterSigning still gets the
// frame.
std::vector<NearbyAuthorizationFrame> ScriptedNearbyPhone::Connection::cancel() {
    const auto attemptID = sequence_.attemptID().value();
    const NearbyAuthorizationCancel cancel{attemptID, sequence_.routeAttemptGeneration().value(), script_.cancelReason};
    if (auto passed = sequence_.accept(cancel); !passed) {
        failWith(passed.error());
        return {};
    }
    stage_ = Stage::cancelled;
    NearbyAuthorizationFrame frame(cancel);
    if (script_.afterSigning) script_.afterSigning(frame);
    return {frame};
}

// Answers a command hello with a signed challenge unless the script says otherwise. A scripted
// reject sends nothing here and marks the connection failed, whereas a video hello gets a signed
// refusal.
std::vector<NearbyAuthorizationFrame> ScriptedNearbyPhone::Connection::answerHello(const NearbyOperatorHello& hello) {
    commandHello_ = hello;
    if (script_.onHello == Script::OnHello::cancel) return cancel();
    if (script_.onHello == Script::OnHello::reject) {
        failWith(Error::invalidSequence("challenge", NearbyAuthorizationFrameKind::authorizationResult));
        return {};
    }
    // The last field is a zero-filled signature of the right length; send() overwrites it once the
    // transcript is known.
    NearbyTargetChallenge challenge{hello.attemptID,
                                    hello.routeAttemptGeneration,
                                    phone_->deviceID,
                                    phone_->key.publicKeyX963(),
                                    phone_->nonce(),
                                    script_.expiresAtMilliseconds,
                                    Bytes(Limits::signatureByteCount)};
    // The transcript is built from the record handed back by send(), not from the local challenge,
    // so it includes what beforeSigning changed.
    auto sent = send(std::move(challenge),
                     [&](const NearbyTargetChallenge& c) { return Transcripts::commandTargetChallenge(hello, c); });
    if (sent.empty()) return sent;
    // Keeps the challenge as it went out, after both hooks, because the operator's proof is made
    // over what the operator received. If a hook swapped the record's type, nothing is kept and
    // the proof is refused later.
    if (const auto* c = sent.front().get<NearbyTargetChallenge>()) commandChallenge_ = *c;
    stage_ = Stage::waitingForProof;
    return sent;
}

// Answers a video hello, which is only good for a session that a command connection of this phone
// was granted. The session ID and the operator ID must both match; a known session under another
// operator counts as missing.
std::vector<NearbyAuthorizationFrame> ScriptedNearbyPhone::Connection::answerHello(const NearbyVideoHello& hello) {
    videoHello_ = hello;
    const auto& sessions = phone_->sessions;
    const auto session = std::find_if(sessions.begin(), sessions.end(), [&](const GrantedSession& s) {
        return s.commandSessionID == hello.commandSessionID && s.operatorID == hello.operatorID;
    });
    if (script_.onHello == Script::OnHello::cancel) return cancel();
    // A missing session outranks the script: its refusal says sessionUnavailable even if the
    // script asks for a reject with another reason. A scripted cancel outranks both.
    if (script_.onHello == Script::OnHello::reject || session == sessions.end()) {
        const NearbyVideoAuthorizationRejection reason =
            session == sessions.end() ? NearbyVideoAuthorizationRejection::sessionUnavailable : script_.videoRejection;
        NearbyVideoAuthorizationResult result{hello.attemptID, hello.routeAttemptGeneration,
                                              NearbyVideoAuthorizationOutcome::rejected(reason),
                                              Bytes(Limits::signatureByteCount)};
        // With no challenge there is no transcript to bind the refusal to; the
        // phone signs it over an all-zero digest.
        auto sent = send(std::move(result), [](const NearbyVideoAuthorizationResult& r) {
            return Transcripts::videoAuthorizationResult(r, Bytes(Limits::transcriptDigestByteCount));
        });
        // Set only if the refusal went out, since an empty result means send() has already marked
        // the connection failed and that must not be overwritten.
        if (!sent.empty()) stage_ = Stage::rejected;
        return sent;
    }
    // A copy, not the iterator: another connection of this phone may change the shared list before
    // the proof arrives, which would leave an iterator dangling.
    boundSession_ = *session;
    NearbyVideoChallenge challenge{hello.attemptID,
                                   hello.routeAttemptGeneration,
                                   phone_->deviceID,
                                   phone_->key.publicKeyX963(),
                                   session->commandSessionID,
                                   session->commandSessionGeneration,
                                   phone_->nonce(),
                                   script_.expiresAtMilliseconds,
                                   Bytes(Limits::signatureByteCount)};
    auto sent = send(std::move(challenge),
                     [&](const NearbyVideoChallenge& c) { return Transcripts::videoTargetChallenge(hello, c); });
    if (sent.empty()) return sent;
    if (const auto* c = sent.front().get<NearbyVideoChallenge>()) videoChallenge_ = *c;
    stage_ = Stage::waitingForProof;
    return sent;
}

// Checks the operator's signature, sends the signed result and, when accepting, records the
// session for later video connections. A bad proof comes first: with a script set to cancel or
// accept, it still gets the malformedProof refusal.
std::vector<NearbyAuthorizationFrame> ScriptedNearbyPhone::Connection::answerProof(const NearbyOperatorProof& proof) {
    // The sequence normally rules this out, but a hook that replaced the challenge's type leaves
    // commandChallenge_ empty.
    if (!commandHello_ || !commandChallenge_) {
        failWith(Error::invalidSequence("challenge sent", NearbyAuthorizationFrameKind::operatorProof));
        return {};
    }
    const NearbyOperatorHello& hello = *commandHello_;
    const auto proofTranscript = Transcripts::commandOperatorProof(hello, *commandChallenge_);
    if (!proofTranscript) {
        failWith(proofTranscript.error());
        return {};
    }
    // The key comes from the hello itself, so a good signature shows that the operator holds the
    // key it presented, not that the phone knew that key before.
    proofVerified_ = isValidP256Signature(proof.signature, *proofTranscript, hello.operatorPublicKey);
    if (proofVerified_ && script_.onProof == Script::OnProof::cancel) return cancel();

    const bool accepting = proofVerified_ && script_.onProof == Script::OnProof::accept;
    const auto outcome =
        !proofVerified_
            ? NearbyCommandAuthorizationOutcome::rejected(NearbyCommandAuthorizationRejection::malformedProof)
        : accepting
            ? NearbyCommandAuthorizationOutcome::accepted(script_.commandSessionID, script_.commandSessionGeneration)
            : NearbyCommandAuthorizationOutcome::rejected(script_.commandRejection);
    // The result is bound to the digest of the proof transcript, so its signature fits this one
    // exchange and cannot serve for another challenge. The video result uses the challenge
    // transcript instead.
    const Bytes digest = NearbyAuthorizationDigest::sha256(*proofTranscript);
    auto sent =
        send(NearbyAuthorizationResult{proof.attemptID, proof.routeAttemptGeneration, outcome,
                                       Bytes(Limits::signatureByteCount)},
             [&](const NearbyAuthorizationResult& r) { return Transcripts::commandAuthorizationResult(r, digest); });
    // Returns before the session is stored, so a result that could not be sent grants nothing.
    if (sent.empty()) return sent;
    if (accepting) {
        auto& sessions = phone_->sessions;
        // Granting an ID again replaces its entry: after generations 1 and 2 under the same ID,
        // the list holds only generation 2, and a video hello cannot be matched to the old one.
        // The values come from the script, so an edit a hook made to the result does not show up
        // here.
        std::erase_if(sessions,
                      [&](const GrantedSession& s) { return s.commandSessionID == script_.commandSessionID; });
        sessions.push_back(
            {script_.commandSessionID, script_.commandSessionGeneration, hello.operatorID, hello.operatorPublicKey});
    }
    stage_ = accepting ? Stage::accepted : Stage::rejected;
    return sent;
}

// Checks the video proof against the session bound at the hello and answers with a signed result.
// Accepting repeats that session's ID and generation and leaves the shared list unchanged, so one
// granted session can serve several video connections.
std::vector<NearbyAuthorizationFrame> ScriptedNearbyPhone::Connection::answerProof(const NearbyVideoProof& proof) {
    if (!videoHello_ || !videoChallenge_ || !boundSession_) {
        failWith(Error::invalidSequence("challenge sent", NearbyAuthorizationFrameKind::videoProof));
        return {};
    }
    const GrantedSession& session = *boundSession_;
    const auto challengeTranscript = Transcripts::videoTargetChallenge(*videoHello_, *videoChallenge_);
    const auto proofTranscript = Transcripts::videoOperatorProof(*videoHello_, *videoChallenge_);
    // Both transcripts are needed, one to verify the proof and one for the result's digest. If
    // both fail, the challenge's error is the one reported.
    if (!challengeTranscript || !proofTranscript) {
        failWith(challengeTranscript ? proofTranscript.error() : challengeTranscript.error());
        return {};
    }
    // The video hello carries no key: the proof must verify with the key the
    // operator showed when the session was granted.
    proofVerified_ = isValidP256Signature(proof.signature, *proofTranscript, session.operatorPublicKey);
    if (proofVerified_ && script_.onProof == Script::OnProof::cancel) return cancel();

    const bool accepting = proofVerified_ && script_.onProof == Script::OnProof::accept;
    const auto outcome =
        !proofVerified_ ? NearbyVideoAuthorizationOutcome::rejected(NearbyVideoAuthorizationRejection::malformedProof)
        : accepting
            ? NearbyVideoAuthorizationOutcome::accepted(session.commandSessionID, session.commandSessionGeneration)
            : NearbyVideoAuthorizationOutcome::rejected(script_.videoRejection);
    // Taken over the challenge transcript, unlike the command result, which is bound to the proof
    // transcript. Swapping the two would give a signature over a different digest.
    const Bytes digest = NearbyAuthorizationDigest::sha256(*challengeTranscript);
    auto sent =
        send(NearbyVideoAuthorizationResult{proof.attemptID, proof.routeAttemptGeneration, outcome,
                                            Bytes(Limits::signatureByteCount)},
             [&](const NearbyVideoAuthorizationResult& r) { return Transcripts::videoAuthorizationResult(r, digest); });
    // An empty result leaves the failed stage set by send() in place.
    if (!sent.empty()) stage_ = accepting ? Stage::accepted : Stage::rejected;
    return sent;
}

}  // namespace vesk
