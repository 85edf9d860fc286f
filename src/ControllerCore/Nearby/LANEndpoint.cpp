#include "ControllerCore/Nearby/LANEndpoint.hpp"

namespace vesk {

std::string describe(const LANEndpoint& endpoint) {
    struct Describe {
        std::string operator()(const LANServiceEndpoint& service) const {
            return service.name + "." + service.type + "." + service.domain;
        }
        std::string operator()(const LANHostPortEndpoint& hostPort) const {
            const bool ipv6 = hostPort.host.find(':') != std::string::npos;
            const std::string host = ipv6 ? "[" + hostPort.host + "]" : hostPort.host;
            return host + ":" + std::to_string(hostPort.port);
        }
    };
    return std::visit(Describe{}, endpoint);
}

std::span<const LANHostPortEndpoint> addressesOf(const LANEndpoint& endpoint) {
    if (const auto* service = std::get_if<LANServiceEndpoint>(&endpoint)) return service->addresses;
    return {&std::get<LANHostPortEndpoint>(endpoint), 1};
}

}  // namespace vesk
