#include "ControllerCore/Engine/NearbyAuthorizationControllerMessage.hpp"

#include "Foundation/Overloaded.hpp"

namespace vesk {

std::string controllerMessage(const NearbyOperatorAuthorizationFailure& failure) {
    using F = NearbyOperatorAuthorizationFailure;
    return std::visit(
        Overloaded{
            [](const F::Rejected&) -> std::string { return "The device rejected this controller."; },
            [](const F::VideoRejected&) -> std::string { return "The device rejected the preview request."; },
            [](const F::TargetKeyMismatch&) -> std::string {
                return "The device's command and preview keys did not match.";
            },
            [](const F::InvalidTargetSignature&) -> std::string {
                return "The device's authorization signature was invalid.";
            },
            [](const F::ProtocolViolation&) -> std::string {
                return "The device sent an unsupported authorization message.";
            },
            [](const F::IdentityUnavailable&) -> std::string {
                return "This controller could not load its operator identity.";
            },
            [](const F::Cancelled&) -> std::string { return "The connection was cancelled."; },
            [](const F::TransportFailed& f) -> std::string { return "The connection failed: " + f.text; },
            [](const F::ProofDeadlineExceeded&) -> std::string {
                return "The device did not answer the authorization in time.";
            },
            [](const F::TransportClosed&) -> std::string { return "The device closed the connection."; },
        },
        failure.value);
}

}  // namespace vesk
