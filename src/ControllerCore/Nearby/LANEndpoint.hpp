#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesk {

// A numeric address and a TCP port. An IPv6 link-local host carries its
// interface scope ("fe80::1%wlan0"), without which it cannot be dialled.
struct LANHostPortEndpoint {
    std::string host;
    std::uint16_t port = 0;

    friend bool operator==(const LANHostPortEndpoint&, const LANHostPortEndpoint&) = default;
};

// A DNS-SD service instance together with the addresses it resolved to, in the
// order a dialer should try them.
struct LANServiceEndpoint {
    std::string name;
    std::string type;
    std::string domain;
    std::vector<LANHostPortEndpoint> addresses;

    friend bool operator==(const LANServiceEndpoint&, const LANServiceEndpoint&) = default;
};

using LANEndpoint = std::variant<LANServiceEndpoint, LANHostPortEndpoint>;

// Whether a 16-byte IPv6 address is link-local (fe80::/10), and so needs the
// scope of its interface to be dialled.
constexpr bool isLinkLocalIPv6Address(std::span<const std::uint8_t, 16> address) {
    return address[0] == 0xfe && (address[1] & 0xc0) == 0x80;
}

// Wi-Fi Direct group interfaces, the peer-to-peer lane's own.
inline constexpr std::string_view peerToPeerPrefix = "p2p-";

// The endpoint's textual form: "name.type.domain" for a service, "host:port"
// (an IPv6 host in brackets) otherwise.
std::string describe(const LANEndpoint& endpoint);

// The addresses to dial, in order: a service's resolved ones, or the one
// host-port. The span points into the endpoint and lives as long as it does.
std::span<const LANHostPortEndpoint> addressesOf(const LANEndpoint& endpoint);

}  // namespace vesk
