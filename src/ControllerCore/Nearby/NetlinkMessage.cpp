/*
 * Turns the raw bytes of one rtnetlink datagram into typed messages. parseDatagram() walks the
 * message headers and hands each body to parseBody(), which picks a parser by type; that parser
 * reads a fixed header by offset and then runs forEachAttribute() over the rest. Two kinds of
 * trouble are kept apart: a length that does not fit its surroundings fails the whole datagram,
 * while an attribute value of the wrong size or an unsupported type or family merely leaves a
 * field empty or gives NetlinkOther.
 */
#include "ControllerCore/Nearby/NetlinkMessage.hpp"

#include "ControllerCore/Nearby/LANEndpoint.hpp"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace vesk {

namespace {

// The fixed headers that lead each message body, as laid out by the kernel.
constexpr std::size_t headerSize = 16;        // struct nlmsghdr
constexpr std::size_t linkHeaderSize = 16;    // struct ifinfomsg
constexpr std::size_t addressHeaderSize = 8;  // struct ifaddrmsg
constexpr std::size_t routeHeaderSize = 12;   // struct rtmsg
// A 16-bit length, which counts these four bytes too, then a 16-bit type.
constexpr std::size_t attributeHeaderSize = 4;
constexpr std::size_t nexthopHeaderSize = 8;   // struct rtnexthop
constexpr std::size_t maximumNameLength = 15;  // IFNAMSIZ without its NUL

// Callers check the bounds first; memcpy keeps unaligned reads defined.
template <typename T>
T read(ByteView bytes, std::size_t offset) {
    // Numbers are taken in host byte order, as netlink sends its headers. Addresses do not pass
    // through here; they are copied byte by byte and stay in network order.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
constexpr std::size_t align4(std::size_t length) {
    return (length + 3) & ~std::size_t{3};
}

// Calls visit(type, payload) for each attribute of an area; false when a length
// does not fit, or when visit says so.
template <typename Visit>
bool forEachAttribute(ByteView area, Visit&& visit) {
    // An attribute of length 7 has 3 payload bytes and one of padding, so the next starts 8
    // further on. Lengths below 4 are refused, which also guarantees progress: a length of 0 would
    // loop forever.
    std::size_t offset = 0;
    while (offset < area.size()) {
        if (area.size() - offset < attributeHeaderSize) return false;
        const auto length = read<std::uint16_t>(area, offset);
        // The top two bits of the type are flags, not part of the number. Unmasked, a nested
        // attribute of type 9 could arrive as 0x8009 and match no case.
        const auto type = static_cast<std::uint16_t>(read<std::uint16_t>(area, offset + 2) & NLA_TYPE_MASK);
        if (length < attributeHeaderSize || length > area.size() - offset) return false;
        if (!visit(type, area.subspan(offset + attributeHeaderSize, length - attributeHeaderSize))) return false;
        // The last attribute may come without its padding; the minimum keeps the offset from
        // passing the end of the area.
        offset += std::min(align4(length), area.size() - offset);
    }
    return true;
}

// 0 marks a family that is not supported, and callers test for it.
std::size_t addressSize(std::uint8_t family) {
    if (family == AF_INET) return 4;
    if (family == AF_INET6) return 16;
    return 0;
}

// An IPv4 address leaves the last twelve bytes zero, so the defaulted comparison of two equal
// addresses holds.
std::optional<NetlinkIPAddress> ipAddress(std::uint8_t family, ByteView payload) {
    const auto size = addressSize(family);
    if (size == 0 || payload.size() != size) return std::nullopt;
    NetlinkIPAddress address;
    address.family = family;
    std::copy(payload.begin(), payload.end(), address.bytes.begin());
    return address;
}

std::optional<std::uint32_t> u32(ByteView payload) {
    if (payload.size() != sizeof(std::uint32_t)) return std::nullopt;
    return read<std::uint32_t>(payload, 0);
}

// RTA_VIA: a 16-bit family, then an address of that family.
std::optional<NetlinkIPAddress> viaAddress(ByteView payload) {
    if (payload.size() < sizeof(std::uint16_t)) return std::nullopt;
    const auto family = read<std::uint16_t>(payload, 0);
    // Checked at full width before the cast below: 258 would otherwise shrink to 2, which is
    // AF_INET.
    if (family != AF_INET && family != AF_INET6) return std::nullopt;
    return ipAddress(static_cast<std::uint8_t>(family), payload.subspan(sizeof(std::uint16_t)));
}

// Takes the bytes before the first NUL, or the whole payload if there is none: "eth0" with its NUL
// gives length 4. An empty or overlong name counts as absent and the link is still reported.
std::optional<std::string> netlinkInterfaceName(ByteView payload) {
    const auto end = std::find(payload.begin(), payload.end(), std::uint8_t{0});
    const auto length = static_cast<std::size_t>(end - payload.begin());
    if (length == 0 || length > maximumNameLength) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(payload.data()), length);
}

using Body = decltype(NetlinkMessage::body);

Expected<Body, NetlinkParseError> parseLink(ByteView body) {
    if (body.size() < linkHeaderSize) return Unexpected(NetlinkParseError::truncatedBody);
    // Bridge and other per-family link messages describe ports, not devices.
    if (read<std::uint8_t>(body, 0) != AF_UNSPEC) return Body{NetlinkOther{}};
    NetlinkLink link;
    link.deviceType = read<std::uint16_t>(body, 2);
    link.index = read<std::int32_t>(body, 4);
    link.flags = read<std::uint32_t>(body, 8);
    const bool wellFormed = forEachAttribute(body.subspan(linkHeaderSize), [&](std::uint16_t type, ByteView payload) {
        if (type == IFLA_IFNAME) link.name = netlinkInterfaceName(payload);
        return true;
    });
    if (!wellFormed) return Unexpected(NetlinkParseError::badAttributeLength);
    return Body{std::move(link)};
}

// The header holds the family at byte 0, flags at 2 and the interface index at 4. With neither
// address attribute usable, the message is still returned, its address empty.
Expected<Body, NetlinkParseError> parseAddress(ByteView body) {
    if (body.size() < addressHeaderSize) return Unexpected(NetlinkParseError::truncatedBody);
    const auto family = read<std::uint8_t>(body, 0);
    if (addressSize(family) == 0) return Body{NetlinkOther{}};
    NetlinkAddress address;
    address.flags = read<std::uint8_t>(body, 2);
    address.index = static_cast<std::int32_t>(read<std::uint32_t>(body, 4));
    std::optional<NetlinkIPAddress> local;
    std::optional<NetlinkIPAddress> peer;
    const bool wellFormed =
        forEachAttribute(body.subspan(addressHeaderSize), [&](std::uint16_t type, ByteView payload) {
            if (type == IFA_LOCAL) local = ipAddress(family, payload);
            if (type == IFA_ADDRESS) peer = ipAddress(family, payload);
            // The header has room for only eight flag bits. The attribute carries all 32 and
            // replaces them, so 0x280 is kept where the header could show just 0x80.
            if (type == IFA_FLAGS) {
                if (auto flags = u32(payload)) address.flags = *flags;
            }
            return true;
        });
    if (!wellFormed) return Unexpected(NetlinkParseError::badAttributeLength);
    // On a point-to-point link IFA_ADDRESS names the peer and IFA_LOCAL our own.
    address.address = local ? local : peer;
    return Body{std::move(address)};
}

// Each entry's length covers its 8-byte header and its own nested attributes: one with an IPv4
// gateway takes 8 + 4 + 4 = 16 bytes. On failure, entries already appended stay in the vector, so
// the caller must discard the route.
bool parseNexthops(std::uint8_t family, ByteView area, std::vector<NetlinkNexthop>& nexthops) {
    std::size_t offset = 0;
    while (offset < area.size()) {
        if (area.size() - offset < nexthopHeaderSize) return false;
        const auto length = read<std::uint16_t>(area, offset);
        if (length < nexthopHeaderSize || length > area.size() - offset) return false;
        NetlinkNexthop nexthop;
        nexthop.interfaceIndex = read<std::int32_t>(area, offset + 4);
        const auto attributes = area.subspan(offset + nexthopHeaderSize, length - nexthopHeaderSize);
        const bool wellFormed = forEachAttribute(attributes, [&](std::uint16_t type, ByteView payload) {
            if (type == RTA_GATEWAY) nexthop.gateway = ipAddress(family, payload);
            if (type == RTA_VIA) nexthop.gateway = viaAddress(payload);
            return true;
        });
        if (!wellFormed) return false;
        nexthops.push_back(std::move(nexthop));
        offset += std::min(align4(length), area.size() - offset);
    }
    return true;
}

// Of the destination only the prefix length is kept, not the address; a length of 0 is a default
// route.
Expected<Body, NetlinkParseError> parseRoute(ByteView body) {
    if (body.size() < routeHeaderSize) return Unexpected(NetlinkParseError::truncatedBody);
    NetlinkRoute route;
    route.family = read<std::uint8_t>(body, 0);
    if (addressSize(route.family) == 0) return Body{NetlinkOther{}};
    route.destinationLength = read<std::uint8_t>(body, 1);
    route.table = read<std::uint8_t>(body, 4);
    route.type = read<std::uint8_t>(body, 7);
    NetlinkNexthop single;
    bool multipath = false;
    const bool wellFormed = forEachAttribute(body.subspan(routeHeaderSize), [&](std::uint16_t type, ByteView payload) {
        switch (type) {
            case RTA_TABLE:
                // The header's table field is one byte, so a table such as 1000 can only come from
                // this attribute.
                if (auto table = u32(payload)) route.table = *table;
                return true;
            case RTA_OIF:
                if (auto index = u32(payload)) single.interfaceIndex = static_cast<std::int32_t>(*index);
                return true;
            case RTA_GATEWAY:
                single.gateway = ipAddress(route.family, payload);
                return true;
            case RTA_VIA:
                single.gateway = viaAddress(payload);
                return true;
            case RTA_MULTIPATH:
                multipath = true;
                return parseNexthops(route.family, payload, route.nexthops);
            default:
                return true;
        }
    });
    if (!wellFormed) return Unexpected(NetlinkParseError::badAttributeLength);
    // Decided after the walk, so the order of attributes does not matter. A route without
    // RTA_MULTIPATH gets exactly one nexthop, even if it names neither interface nor gateway.
    if (!multipath) route.nexthops.push_back(std::move(single));
    return Body{std::move(route)};
}

// New and deleted objects parse alike; the header's type is what tells them apart later.
Expected<Body, NetlinkParseError> parseBody(std::uint16_t type, ByteView body) {
    switch (type) {
        case RTM_NEWLINK:
        case RTM_DELLINK:
            return parseLink(body);
        case RTM_NEWADDR:
        case RTM_DELADDR:
            return parseAddress(body);
        case RTM_NEWROUTE:
        case RTM_DELROUTE:
            return parseRoute(body);
        case NLMSG_DONE:
            return Body{NetlinkDone{}};
        case NLMSG_ERROR:
            if (body.size() < sizeof(std::int32_t)) return Unexpected(NetlinkParseError::truncatedBody);
            return Body{NetlinkError{read<std::int32_t>(body, 0)}};
        default:
            return Body{NetlinkOther{}};
    }
}

}  // namespace

std::string NetlinkIPAddress::text() const {
    char buffer[INET6_ADDRSTRLEN] = {};
    const int af = family == AF_INET6 ? AF_INET6 : AF_INET;
    if (!inet_ntop(af, bytes.data(), buffer, sizeof buffer)) return {};
    return buffer;
}

bool NetlinkIPAddress::isIPv6LinkLocal() const {
    return family == AF_INET6 && isLinkLocalIPv6Address(bytes);
}

// An empty datagram gives an empty list, not an error. A failure in a later message also discards
// those already parsed.
Expected<std::vector<NetlinkMessage>, NetlinkParseError> NetlinkMessage::parseDatagram(ByteView datagram) {
    std::vector<NetlinkMessage> messages;
    std::size_t offset = 0;
    while (offset < datagram.size()) {
        const auto remaining = datagram.size() - offset;
        if (remaining < headerSize) return Unexpected(NetlinkParseError::truncatedHeader);
        const auto length = read<std::uint32_t>(datagram, offset);
        // The length includes the 16-byte header, so a smaller one would make the body's size
        // below wrap around.
        if (length < headerSize || length > remaining) return Unexpected(NetlinkParseError::badMessageLength);
        NetlinkMessage message;
        message.header.type = read<std::uint16_t>(datagram, offset + 4);
        message.header.flags = read<std::uint16_t>(datagram, offset + 6);
        message.header.sequence = read<std::uint32_t>(datagram, offset + 8);
        message.header.portID = read<std::uint32_t>(datagram, offset + 12);
        auto body = parseBody(message.header.type, datagram.subspan(offset + headerSize, length - headerSize));
        if (!body) return Unexpected(body.error());
        message.body = std::move(*body);
        messages.push_back(std::move(message));
        offset += std::min<std::size_t>(align4(length), remaining);
    }
    return messages;
}

}  // namespace vesk
