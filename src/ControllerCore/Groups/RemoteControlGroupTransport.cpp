#include "ControllerCore/Groups/RemoteControlGroupTransport.hpp"

namespace vesk {

std::string_view rawValue(RemoteControlGroupTransport transport) {
    switch (transport) {
        case RemoteControlGroupTransport::localNetwork:
            return "localNetwork";
        case RemoteControlGroupTransport::relay:
            return "relay";
    }
    return "localNetwork";
}

std::optional<RemoteControlGroupTransport> remoteControlGroupTransportFromRawValue(std::string_view text) {
    if (text == "localNetwork") return RemoteControlGroupTransport::localNetwork;
    if (text == "relay") return RemoteControlGroupTransport::relay;
    return std::nullopt;
}

}  // namespace vesk
