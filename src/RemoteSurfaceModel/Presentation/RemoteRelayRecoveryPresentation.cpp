#include "RemoteSurfaceModel/Presentation/RemoteRelayRecoveryPresentation.hpp"

namespace vesk {

std::optional<RemoteRelayRecoveryPresentation> RemoteRelayRecoveryPresentation::make(
    const RemotePeer::ConnectionStatus& status, bool roomHasCode) {
    using Status = RemotePeer::ConnectionStatus;
    if (status.isConnected()) return std::nullopt;
    if (std::holds_alternative<Status::IdentityConflict>(status.value)) {
        return RemoteRelayRecoveryPresentation{
            "Conflicting device identity",
            "This device cannot be controlled until its device identity conflict is resolved. Check the devices "
            "listed in the sidebar.",
            "exclamationmark.triangle"};
    }
    if (!roomHasCode) {
        return RemoteRelayRecoveryPresentation{
            "Relay room unavailable",
            "Use Connection to check or create a Relay room, then enter its code on this device.", "network.slash"};
    }
    if (std::holds_alternative<Status::Connecting>(status.value)) {
        return RemoteRelayRecoveryPresentation{
            "Waiting for this device",
            "Waiting for this device to report its state over Relay. Other devices can stay connected to this room.",
            "network"};
    }
    if (std::holds_alternative<Status::Reconnecting>(status.value)) {
        return RemoteRelayRecoveryPresentation{
            "Reconnecting this device",
            "Restoring this device\u2019s Relay connection. Other devices can stay connected to this room.",
            "arrow.triangle.2.circlepath"};
    }
    // Failed, offline or only discovered.
    return RemoteRelayRecoveryPresentation{
        "Check this Relay device",
        "Check the device\u2019s internet connection and open VeskPlayer. If it does not reconnect, leave Relay on "
        "that "
        "device and rejoin using the current room code. Approve its new request in Connection. Other devices can stay "
        "in this room.",
        "network.slash"};
}

}  // namespace vesk
