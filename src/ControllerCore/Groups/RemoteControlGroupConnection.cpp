/*
 * Builds a connection value whose stable identity is either absent or trimmed and non-empty, so
 * group code can test for presence alone.
 */
#include "ControllerCore/Groups/RemoteControlGroupConnection.hpp"

#include "RemoteWireProtocol/WireText.hpp"

namespace vesk {

RemoteControlGroupConnection::RemoteControlGroupConnection(std::string connectionID,
                                                           std::optional<std::string> stableDeviceID,
                                                           std::string displayName, bool isConnected,
                                                           RemoteControlGroupTransport transport)
    : connectionID(std::move(connectionID)),
      displayName(std::move(displayName)),
      isConnected(isConnected),
      transport(transport) {
    if (stableDeviceID) {
        std::string identity(WireText::trimmedOfUnicodeWhiteSpace(*stableDeviceID));
        // The parameter hides the member of the same name, hence this->. A blank identity leaves
        // the member at its default, absent.
        if (!identity.empty()) this->stableDeviceID = std::move(identity);
    }
}

}  // namespace vesk
