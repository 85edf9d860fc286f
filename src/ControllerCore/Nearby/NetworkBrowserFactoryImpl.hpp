#pragma once

#include "ControllerCore/Nearby/NetworkBrowser.hpp"

namespace vesk {

// Browsers over the system's Avahi daemon. Each browser runs its own Avahi
// client on its own Avahi thread; a lane that does not allow peer-to-peer
// leaves out services seen on "p2p-*" interfaces. Results are resolved to
// addresses, ports and TXT records before they are reported.
class NetworkBrowserFactoryImpl final : public NetworkBrowserFactory {
public:
    std::unique_ptr<NetworkBrowser> makeBrowser(const NetworkBrowseDescriptor& descriptor,
                                                const NetworkBrowserParameters& parameters) override;
};

}  // namespace vesk
