#pragma once

#include "Foundation/Bytes.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationError.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationFrame.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationMessages.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vesk {

// Where a proof machine's attempt stands; granted and failed are final.
enum class NearbyOperatorProofPhase { idle, waitingForChallenge, waitingForResult, granted, failed };

// Which frame a send carries; the send's completion names it again.
enum class NearbyOperatorProofSendTag { hello, proof, cancel };

// One thing that happened to an attempt, as its driver hands it to the proof
// machine: the start, a decoded frame, a send's completion, transport trouble,
// the owner's cancel or the deadline.
struct NearbyOperatorProofInput {
    using SendTag = NearbyOperatorProofSendTag;

    struct Frame {
        NearbyAuthorizationFrame frame;
        // Present only with the frame at which the parser handed off.
        std::optional<Bytes> unconsumedSuffix;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    struct ParserFailure {
        NearbyAuthorizationError error;
        friend bool operator==(const ParserFailure&, const ParserFailure&) = default;
    };
    struct Cancel {
        NearbyAuthorizationCancellationReason reason;
        friend bool operator==(const Cancel&, const Cancel&) = default;
    };
    struct SendCompleted {
        SendTag tag;
        friend bool operator==(const SendCompleted&, const SendCompleted&) = default;
    };
    struct SendFailed {
        SendTag tag;
        std::string description;
        friend bool operator==(const SendFailed&, const SendFailed&) = default;
    };
    struct TransportFailed {
        std::string description;
        friend bool operator==(const TransportFailed&, const TransportFailed&) = default;
    };
    struct Start {
        friend bool operator==(const Start&, const Start&) = default;
    };
    struct ProofDeadlineElapsed {
        friend bool operator==(const ProofDeadlineElapsed&, const ProofDeadlineElapsed&) = default;
    };
    struct TransportClosed {
        friend bool operator==(const TransportClosed&, const TransportClosed&) = default;
    };

    using Case = std::variant<Frame, ParserFailure, Cancel, SendCompleted, SendFailed, TransportFailed, Start,
                              ProofDeadlineElapsed, TransportClosed>;

    Case value;

    static NearbyOperatorProofInput frame(NearbyAuthorizationFrame frame,
                                          std::optional<Bytes> unconsumedSuffix = std::nullopt) {
        return {Frame{std::move(frame), std::move(unconsumedSuffix)}};
    }
    static NearbyOperatorProofInput parserFailure(NearbyAuthorizationError error) {
        return {ParserFailure{std::move(error)}};
    }
    static NearbyOperatorProofInput cancel(NearbyAuthorizationCancellationReason reason) { return {Cancel{reason}}; }
    static NearbyOperatorProofInput sendCompleted(SendTag tag) { return {SendCompleted{tag}}; }
    static NearbyOperatorProofInput sendFailed(SendTag tag, std::string description) {
        return {SendFailed{tag, std::move(description)}};
    }
    static NearbyOperatorProofInput transportFailed(std::string description) {
        return {TransportFailed{std::move(description)}};
    }
    static NearbyOperatorProofInput start() { return {Start{}}; }
    static NearbyOperatorProofInput proofDeadlineElapsed() { return {ProofDeadlineElapsed{}}; }
    static NearbyOperatorProofInput transportClosed() { return {TransportClosed{}}; }

    friend bool operator==(const NearbyOperatorProofInput&, const NearbyOperatorProofInput&) = default;
};

}  // namespace vesk
