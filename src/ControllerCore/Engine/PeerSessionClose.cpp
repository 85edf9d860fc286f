#include "ControllerCore/Engine/PeerSessionClose.hpp"

#include "Foundation/Overloaded.hpp"
#include "RemoteWireProtocol/WirePlatform.hpp"

namespace vesk {

std::string PeerSessionClose::operatorMessage(std::string_view controllerPlatform) const {
    return std::visit(
        Overloaded{
            [&](const Incompatible& reason) -> std::string {
                if (reason.update == WireHandshake::Update::peer) {
                    return "That device has an older VeskPlayer. Update VeskPlayer on it.";
                }
                if (controllerPlatform == WirePlatform::ios) {
                    return "That device has a newer VeskPlayer. Update VeskPlayer on this device to control it.";
                }
                return "That device has a newer VeskPlayer. Update VeskController (Help \u203A VeskController "
                       "Website).";
            },
            [](const WrongRole&) -> std::string { return "This device is not running VeskPlayer."; },
            [](const ProtocolViolation& reason) -> std::string {
                return "The device broke the remote protocol (" + reason.detail + "). Reconnecting.";
            },
            [](const Local& reason) -> std::string { return reason.sentence; },
            [](const IdentityMismatch&) -> std::string {
                return "The connected device has a different identity. Disconnected.";
            },
            [](const Dead&) -> std::string { return "The device stopped answering."; },
            [](const NoState&) -> std::string { return "The device connected but never sent its state."; },
        },
        value);
}

std::string PeerSessionClose::message() const {
    return operatorMessage({});
}

bool PeerSessionClose::isRecoverable() const {
    return std::holds_alternative<ProtocolViolation>(value) || std::holds_alternative<Local>(value) ||
           std::holds_alternative<Dead>(value) || std::holds_alternative<NoState>(value);
}

}  // namespace vesk
