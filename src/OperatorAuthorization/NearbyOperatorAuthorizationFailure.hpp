#pragma once

#include "Foundation/Bytes.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationMessages.hpp"

#include <iosfwd>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vesk {

// The ways an authorization attempt ends without a grant. The texts are
// diagnostic: the engine makes the operator's sentence from the case.
struct NearbyOperatorAuthorizationFailure {
    // The phone's command result refused the attempt.
    struct Rejected {
        NearbyCommandAuthorizationRejection reason;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    // The phone's video result refused the attempt.
    struct VideoRejected {
        NearbyVideoAuthorizationRejection reason;
        friend bool operator==(const VideoRejected&, const VideoRejected&) = default;
    };
    // The phone presented another key than the one it is known by.
    struct TargetKeyMismatch {
        Bytes expected;
        Bytes observed;
        friend bool operator==(const TargetKeyMismatch&, const TargetKeyMismatch&) = default;
    };
    // A signature of the phone's did not verify; the text names what was checked.
    struct InvalidTargetSignature {
        std::string text;
        friend bool operator==(const InvalidTargetSignature&, const InvalidTargetSignature&) = default;
    };
    // The phone's messages broke the handshake; the text names the offence.
    struct ProtocolViolation {
        std::string text;
        friend bool operator==(const ProtocolViolation&, const ProtocolViolation&) = default;
    };
    // The operator identity could not be loaded or used (randomness, signing).
    struct IdentityUnavailable {
        std::string text;
        friend bool operator==(const IdentityUnavailable&, const IdentityUnavailable&) = default;
    };
    // By the owner or by the phone.
    struct Cancelled {
        NearbyAuthorizationCancellationReason reason;
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    struct TransportFailed {
        std::string text;
        friend bool operator==(const TransportFailed&, const TransportFailed&) = default;
    };
    struct ProofDeadlineExceeded {
        friend bool operator==(const ProofDeadlineExceeded&, const ProofDeadlineExceeded&) = default;
    };
    // The phone ended the stream before the handshake finished.
    struct TransportClosed {
        friend bool operator==(const TransportClosed&, const TransportClosed&) = default;
    };

    using Case = std::variant<Rejected, VideoRejected, TargetKeyMismatch, InvalidTargetSignature, ProtocolViolation,
                              IdentityUnavailable, Cancelled, TransportFailed, ProofDeadlineExceeded, TransportClosed>;

    Case value;

    template <typename C, std::enable_if_t<std::is_constructible_v<Case, C&&>, int> = 0>
    NearbyOperatorAuthorizationFailure(C&& c) : value(std::forward<C>(c)) {}

    static NearbyOperatorAuthorizationFailure rejected(NearbyCommandAuthorizationRejection reason) {
        return Rejected{reason};
    }
    static NearbyOperatorAuthorizationFailure videoRejected(NearbyVideoAuthorizationRejection reason) {
        return VideoRejected{reason};
    }
    static NearbyOperatorAuthorizationFailure targetKeyMismatch(Bytes expected, Bytes observed) {
        return TargetKeyMismatch{std::move(expected), std::move(observed)};
    }
    static NearbyOperatorAuthorizationFailure invalidTargetSignature(std::string text) {
        return InvalidTargetSignature{std::move(text)};
    }
    static NearbyOperatorAuthorizationFailure protocolViolation(std::string text) {
        return ProtocolViolation{std::move(text)};
    }
    static NearbyOperatorAuthorizationFailure identityUnavailable(std::string text) {
        return IdentityUnavailable{std::move(text)};
    }
    static NearbyOperatorAuthorizationFailure cancelled(NearbyAuthorizationCancellationReason reason) {
        return Cancelled{reason};
    }
    static NearbyOperatorAuthorizationFailure transportFailed(std::string text) {
        return TransportFailed{std::move(text)};
    }
    static NearbyOperatorAuthorizationFailure proofDeadlineExceeded() { return ProofDeadlineExceeded{}; }
    static NearbyOperatorAuthorizationFailure transportClosed() { return TransportClosed{}; }

    template <typename C>
    const C* get() const {
        return std::get_if<C>(&value);
    }

    friend bool operator==(const NearbyOperatorAuthorizationFailure&,
                           const NearbyOperatorAuthorizationFailure&) = default;
};

// Lets test failures show the case and its payload.
void PrintTo(const NearbyOperatorAuthorizationFailure& failure, std::ostream* out);

}  // namespace vesk
