#pragma once

#include "ControllerCore/Nearby/NetlinkMessage.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vesk {

// What the path watcher tells its owner: whether the network can be used, and
// the sorted interface lines followed by the sorted gateway lines.
struct NetworkPathReport {
    bool usable = false;
    std::vector<std::string> signature;
    friend bool operator==(const NetworkPathReport&, const NetworkPathReport&) = default;
};

// The network path as one complete rtnetlink dump describes it. Fed with the
// dump's replies (links, addresses, routes); everything else is ignored.
//
// An interface is available when it is not loopback, is up with its carrier
// (IFF_UP and IFF_RUNNING) and holds an address that passed duplicate address
// detection. The path is usable when any interface is available. A gateway
// counts when a default route of the main table leads to it through an
// available interface.
class NetworkPathTable {
public:
    using WirelessTest = std::function<bool(const std::string& interfaceName)>;

    void apply(const NetlinkMessage& message);
    NetworkPathReport report(const WirelessTest& isWireless) const;

private:
    std::map<std::int32_t, NetlinkLink> links_;
    std::set<std::int32_t> addressed_;
    std::vector<NetlinkNexthop> gateways_;
};

}  // namespace vesk
