/*
 * Turns a failure into one line of text by visiting its variant: the case name, then its reason,
 * keys or text in parentheses when it has any.
 */
#include "OperatorAuthorization/NearbyOperatorAuthorizationFailure.hpp"

#include "Foundation/Hex.hpp"
#include "Foundation/Overloaded.hpp"

#include <ostream>

namespace vesk {

// Each lambda must return std::string, because std::visit needs one result type for the whole
// visitor; that is why the cases without payload wrap their literal. A new case in the variant
// needs a lambda here too. InvalidTargetSignature with the text targetChallenge prints as
// invalidTargetSignature("targetChallenge").
void PrintTo(const NearbyOperatorAuthorizationFailure& failure, std::ostream* out) {
    using F = NearbyOperatorAuthorizationFailure;
    *out << std::visit(
        Overloaded{
            [](const F::Rejected& f) { return "rejected(" + std::string(rawValue(f.reason)) + ")"; },
            [](const F::VideoRejected& f) { return "videoRejected(" + std::string(rawValue(f.reason)) + ")"; },
            [](const F::TargetKeyMismatch& f) {
                // Public keys only: nothing here is secret.
                return "targetKeyMismatch(expected: " + Hex::encode(f.expected) + ", observed: " +
                       Hex::encode(f.observed) + ")";
            },
            [](const F::InvalidTargetSignature& f) { return "invalidTargetSignature(\"" + f.text + "\")"; },
            [](const F::ProtocolViolation& f) { return "protocolViolation(\"" + f.text + "\")"; },
            [](const F::IdentityUnavailable& f) { return "identityUnavailable(\"" + f.text + "\")"; },
            [](const F::Cancelled& f) { return "cancelled(" + std::string(rawValue(f.reason)) + ")"; },
            [](const F::TransportFailed& f) { return "transportFailed(\"" + f.text + "\")"; },
            [](const F::ProofDeadlineExceeded&) { return std::string("proofDeadlineExceeded"); },
            [](const F::TransportClosed&) { return std::string("transportClosed"); },
        },
        failure.value);
}

}  // namespace vesk
