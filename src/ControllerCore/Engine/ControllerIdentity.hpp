#pragma once

#include "RemoteWireProtocol/WireHello.hpp"

#include <string>
#include <vector>

namespace vesk {

// What this controller says about itself on every new link. This build's
// platform word is WirePlatform::linux; the device id is made by whoever
// builds the identity.
struct ControllerIdentity {
    std::string deviceId;
    std::string deviceName;
    std::string appVersion;
    std::string platform;

    // The controller's hello: the always-announced features followed by the
    // extra ones (the hello drops repeats and sorts them), no held timeline
    // revision, and this protocol's version and minimum version.
    WireHello makeHello(const std::vector<std::string>& extraFeatures) const;

    friend bool operator==(const ControllerIdentity&, const ControllerIdentity&) = default;
};

}  // namespace vesk
