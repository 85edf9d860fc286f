#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Uuid.hpp"
#include "OperatorTrust/P256SigningIdentity.hpp"
#include "OperatorTrust/TrustRandomness.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationError.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrame.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrameParser.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationMessages.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationSequenceMachine.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// What a scripted phone answers on one connection.
struct ScriptedNearbyPhoneScript {
    // `reject` turns a video connection away before challenging it (a command
    // connection has no such answer).
    enum class OnHello { challenge, cancel, reject };
    // Applies to a proof that verified; one that does not is always rejected
    // with malformedProof.
    enum class OnProof { accept, reject, cancel };

    OnHello onHello = OnHello::challenge;
    OnProof onProof = OnProof::accept;
    NearbyCommandAuthorizationRejection commandRejection = NearbyCommandAuthorizationRejection::capacityExceeded;
    NearbyVideoAuthorizationRejection videoRejection = NearbyVideoAuthorizationRejection::sessionUnavailable;
    NearbyAuthorizationCancellationReason cancelReason = NearbyAuthorizationCancellationReason::targetCancelled;

    // The session an accepting command result grants.
    std::string commandSessionID = "session-1";
    std::uint64_t commandSessionGeneration = 1;
    std::uint64_t expiresAtMilliseconds = 1'700'000'030'000;

    // The first bytes of the protocol that follows, written together with an
    // accepting result (byte level only).
    Bytes bytesAfterAcceptedResult;

    // Misbehaviour: change a frame the phone sends before it is signed (the
    // signature then covers the change) or after (it no longer does). The
    // phone's sequence machine and its sessions keep to the frame as it meant
    // to send it; the proof it checks later covers the challenge as sent.
    std::function<void(NearbyAuthorizationFrame&)> beforeSigning;
    std::function<void(NearbyAuthorizationFrame&)> afterSigning;
};

// The phone's side of the nearby authorization handshake, for tests: it
// answers an operator's hello with a challenge signed by its P-256 key,
// verifies the operator's proof and ends with a signed result, on command
// connections and on video connections bound to the sessions it granted. It
// writes and reads through the same codec, parser, sequence machine and
// transcripts as the controller. No I/O and no clock: bytes or frames in,
// frames or bytes out. Not for use from several threads at once.
class ScriptedNearbyPhone {
public:
    // A session granted on a command connection; a video hello must name it
    // and come from the same operator.
    struct GrantedSession {
        std::string commandSessionID;
        std::uint64_t commandSessionGeneration = 0;
        Uuid operatorID;
        Bytes operatorPublicKey;
    };

    class Connection;

    // With a new key of its own.
    explicit ScriptedNearbyPhone(std::string deviceID);
    ScriptedNearbyPhone(std::string deviceID, P256SigningIdentity key);

    const std::string& deviceID() const;
    const Bytes& publicKey() const;
    const std::vector<GrantedSession>& grantedSessions() const;

    // One handshake on a new connection of the given kind.
    Connection connect(NearbyAuthorizationSocketKind socketKind, ScriptedNearbyPhoneScript script = {});

private:
    struct State;
    std::shared_ptr<State> state_;
};

class ScriptedNearbyPhone::Connection {
public:
    enum class Stage { waitingForHello, waitingForProof, accepted, rejected, cancelled, failed };

    // Bytes the controller wrote; returns the bytes the phone writes back.
    // Once the handshake is over, bytes are kept unread (bytesAfterHandshake).
    Bytes receive(ByteView bytes);
    // One frame the controller sent; returns the frames the phone answers with.
    std::vector<NearbyAuthorizationFrame> receive(const NearbyAuthorizationFrame& frame);

    Stage stage() const { return stage_; }
    // Why the handshake was cancelled, when the controller cancelled it.
    const std::optional<NearbyAuthorizationCancellationReason>& operatorCancelReason() const {
        return operatorCancelReason_;
    }
    // What the phone found wrong in the controller's bytes or frames.
    const std::optional<NearbyAuthorizationError>& error() const { return error_; }
    // Whether the operator's proof verified with the operator's key.
    bool proofVerified() const { return proofVerified_; }
    const Bytes& bytesAfterHandshake() const { return bytesAfterHandshake_; }

private:
    friend class ScriptedNearbyPhone;
    Connection(std::shared_ptr<State> phone, NearbyAuthorizationSocketKind socketKind,
               ScriptedNearbyPhoneScript script);

    std::vector<NearbyAuthorizationFrame> answerHello(const NearbyOperatorHello& hello);
    std::vector<NearbyAuthorizationFrame> answerHello(const NearbyVideoHello& hello);
    std::vector<NearbyAuthorizationFrame> answerProof(const NearbyOperatorProof& proof);
    std::vector<NearbyAuthorizationFrame> answerProof(const NearbyVideoProof& proof);
    std::vector<NearbyAuthorizationFrame> cancel();
    // Signs the frame (after beforeSigning), passes it through the sequence and
    // applies afterSigning; empty when the phone cannot send it.
    template <typename Record, typename Sign>
    std::vector<NearbyAuthorizationFrame> send(Record record, Sign sign);
    bool isOver() const;
    void failWith(NearbyAuthorizationError error);

    std::shared_ptr<State> phone_;
    ScriptedNearbyPhoneScript script_;
    NearbyAuthorizationSequenceMachine sequence_;
    NearbyAuthorizationFrameParser parser_;
    Stage stage_ = Stage::waitingForHello;
    std::optional<NearbyOperatorHello> commandHello_;
    std::optional<NearbyVideoHello> videoHello_;
    std::optional<NearbyTargetChallenge> commandChallenge_;
    std::optional<NearbyVideoChallenge> videoChallenge_;
    std::optional<GrantedSession> boundSession_;
    std::optional<NearbyAuthorizationCancellationReason> operatorCancelReason_;
    std::optional<NearbyAuthorizationError> error_;
    bool proofVerified_ = false;
    Bytes bytesAfterHandshake_;
};

}  // namespace vesk
