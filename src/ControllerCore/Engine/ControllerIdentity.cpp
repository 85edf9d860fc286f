/*
 * Builds the hello that opens a link from the identity's current fields, so a caller that needs
 * another device ID, as a relay seat does, changes a copy of the identity first.
 */
#include "ControllerCore/Engine/ControllerIdentity.hpp"

#include "RemoteWireProtocol/WireProtocol.hpp"

namespace vesk {

WireHello ControllerIdentity::makeHello(const std::vector<std::string>& extraFeatures) const {
    std::vector<std::string> features(WireProtocol::supportedFeatures.begin(), WireProtocol::supportedFeatures.end());
    features.insert(features.end(), extraFeatures.begin(), extraFeatures.end());
    return WireHello::make(WireRole::controller, deviceId, deviceName, platform, appVersion, std::move(features),
                           std::nullopt, WireProtocol::protocolVersion(), WireProtocol::minProtocolVersion());
}

}  // namespace vesk
