#include "ControllerCore/LANEndpoint.hpp"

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

}  // namespace vesk
