#pragma once

#include "Foundation/Bytes.hpp"
#include "Foundation/Expected.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesk {

// An IP address as rtnetlink carries it.
struct NetlinkIPAddress {
    std::uint8_t family = 0;               // AF_INET or AF_INET6
    std::array<std::uint8_t, 16> bytes{};  // IPv4 uses the first four

    std::string text() const;
    bool isIPv6LinkLocal() const;
    friend auto operator<=>(const NetlinkIPAddress&, const NetlinkIPAddress&) = default;
};

struct NetlinkHeader {
    std::uint16_t type = 0;
    std::uint16_t flags = 0;
    std::uint32_t sequence = 0;
    std::uint32_t portID = 0;
};

// RTM_NEWLINK / RTM_DELLINK of a network device (bridge-port messages are not these).
struct NetlinkLink {
    std::int32_t index = 0;
    std::uint16_t deviceType = 0;  // ARPHRD_*
    std::uint32_t flags = 0;       // IFF_*
    std::optional<std::string> name;
};

// RTM_NEWADDR / RTM_DELADDR.
struct NetlinkAddress {
    std::int32_t index = 0;
    std::uint32_t flags = 0;  // IFA_F_*, the 32-bit attribute when present
    std::optional<NetlinkIPAddress> address;
};

struct NetlinkNexthop {
    std::int32_t interfaceIndex = 0;  // 0 when the route names none
    std::optional<NetlinkIPAddress> gateway;
};

// RTM_NEWROUTE / RTM_DELROUTE.
struct NetlinkRoute {
    std::uint8_t family = 0;
    std::uint8_t destinationLength = 0;
    std::uint32_t table = 0;
    std::uint8_t type = 0;  // RTN_*
    std::vector<NetlinkNexthop> nexthops;
};

struct NetlinkDone {};

// NLMSG_ERROR: 0 acknowledges, a negative value is -errno.
struct NetlinkError {
    std::int32_t code = 0;
};

// A message of a type nobody here reads.
struct NetlinkOther {};

enum class NetlinkParseError {
    truncatedHeader,
    badMessageLength,
    truncatedBody,
    badAttributeLength,
};

// One message of a datagram read from a NETLINK_ROUTE socket.
struct NetlinkMessage {
    NetlinkHeader header;
    std::variant<NetlinkLink, NetlinkAddress, NetlinkRoute, NetlinkDone, NetlinkError, NetlinkOther> body;

    // Every length in the datagram is checked against what surrounds it; a
    // datagram whose structure does not add up is refused whole. Attributes of
    // an unexpected size are skipped as if absent.
    static Expected<std::vector<NetlinkMessage>, NetlinkParseError> parseDatagram(ByteView datagram);
};

}  // namespace vesk
