#pragma once

#include "RemoteSurfaceModel/Model/RemoteOperatorHost.hpp"

namespace vesk {

// The live host: the pretty host name that systemd-hostnamed keeps (over the
// system bus), else the kernel's host name; the version QCoreApplication was given.
class LiveRemoteOperatorHost final : public RemoteOperatorHost {
public:
    std::optional<std::string> computerName() const override;
    std::optional<std::string> applicationVersion() const override;
};

}  // namespace vesk
