/*
 * Feeds hand-built netlink datagrams to the parser and checks the typed messages or the error that
 * come back. The first test reads a well-formed sample, the second holds content that is skipped
 * without failing the datagram, and the third holds lengths that contradict each other, which
 * refuse the datagram as a whole. The bytes come from builder functions, so the tests open no
 * netlink socket and do not depend on the host's interfaces.
 */
#include "ControllerCore/Nearby/NetlinkMessage.hpp"

#include "support/NetlinkSamples.hpp"

// Before the kernel's headers, which then leave out what it declares.
#include <net/if.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstring>
#include <string>

namespace vesk {
namespace {

using testing::operator+;
using testing::addressBody;
using testing::attribute;
using testing::ip;
using testing::linkBody;
using testing::message;
using testing::nexthop;
using testing::raw;
using testing::routeBody;
using testing::text;

// A refused datagram is recorded as a failure and becomes an empty list, so that a size assertion
// in the test can stop it before it indexes.
std::vector<NetlinkMessage> parsed(const Bytes& datagram) {
    auto messages = NetlinkMessage::parseDatagram(datagram);
    EXPECT_TRUE(messages.has_value());
    return messages ? *messages : std::vector<NetlinkMessage>{};
}

TEST(NetlinkMessage, ReadsLinksAddressesRoutesAndControlMessages) {
    const Bytes datagram = testing::sampleNetlinkDatagram();

    const auto messages = parsed(datagram);
    ASSERT_EQ(messages.size(), 6u);

    EXPECT_EQ(messages[0].header.type, RTM_NEWLINK);
    EXPECT_EQ(messages[0].header.flags, NLM_F_MULTI | NLM_F_DUMP_INTR);
    EXPECT_EQ(messages[0].header.sequence, 9u);
    EXPECT_EQ(messages[0].header.portID, 77u);
    // std::get throws when the body holds another alternative, so these lines check the kind of
    // each message as well as its fields.
    const auto& link = std::get<NetlinkLink>(messages[0].body);
    EXPECT_EQ(link.index, 3);
    EXPECT_EQ(link.flags, unsigned{IFF_UP | IFF_RUNNING});
    EXPECT_EQ(link.deviceType, ARPHRD_ETHER);
    EXPECT_EQ(link.name, "eth0");

    const auto& address = std::get<NetlinkAddress>(messages[1].body);
    EXPECT_EQ(address.index, 3);
    EXPECT_EQ(address.flags, unsigned{IFA_F_PERMANENT});
    ASSERT_TRUE(address.address);
    EXPECT_EQ(address.address->text(), "192.0.2.1");

    const auto& route = std::get<NetlinkRoute>(messages[2].body);
    EXPECT_EQ(route.family, AF_INET6);
    EXPECT_EQ(route.table, unsigned{RT_TABLE_MAIN});
    // A destination length of 0 matches every address, which makes this a default route.
    EXPECT_EQ(route.destinationLength, 0);
    ASSERT_EQ(route.nexthops.size(), 1u);
    EXPECT_EQ(route.nexthops[0].interfaceIndex, 3);
    EXPECT_EQ(route.nexthops[0].gateway->text(), "fe80::1");
    EXPECT_TRUE(route.nexthops[0].gateway->isIPv6LinkLocal());

    const auto& multipath = std::get<NetlinkRoute>(messages[3].body);
    ASSERT_EQ(multipath.nexthops.size(), 2u);
    // One route may carry gateways of both address families, here IPv4 on interface 4 and IPv6 on
    // interface 5.
    EXPECT_EQ(multipath.nexthops[0].interfaceIndex, 4);
    EXPECT_EQ(multipath.nexthops[0].gateway->text(), "192.0.2.254");
    EXPECT_EQ(multipath.nexthops[1].interfaceIndex, 5);
    EXPECT_EQ(multipath.nexthops[1].gateway->text(), "2001:db8::fe");

    // The kernel reports errors as negative errno values, and the sign is kept.
    EXPECT_EQ(std::get<NetlinkError>(messages[4].body).code, -ENOENT);
    EXPECT_TRUE(std::holds_alternative<NetlinkDone>(messages[5].body));
}

TEST(NetlinkMessage, PassesOverWhatItDoesNotRead) {
    // Eight messages: the first four are of a kind or family that is not read, while the last four
    // are read with the unusable attribute left out. None of them may make the parse fail or shift
    // the messages behind it.
    const Bytes datagram =
        // A bridge port's link message describes no device of its own.
        message(RTM_DELLINK, linkBody(3, 0, ARPHRD_ETHER, attribute(IFLA_IFNAME, text("eth0")), AF_BRIDGE)) +
        message(RTM_NEWADDR, addressBody(3, AF_PACKET, 0, {})) + message(RTM_NEWNEIGH, Bytes(12, 0)) +
        message(NLMSG_NOOP, {}) +
        // Names out of bounds, an address of the wrong size, an unknown
        // attribute, a flag bit in an attribute type.
        message(RTM_NEWLINK, linkBody(4, 0, ARPHRD_ETHER, attribute(IFLA_IFNAME, text("a-name-far-too-long")))) +
        message(RTM_NEWLINK, linkBody(5, 0, ARPHRD_ETHER, attribute(IFLA_IFNAME, text("")))) +
        message(RTM_NEWROUTE, routeBody(AF_INET, RT_TABLE_MAIN,
                                        attribute(RTA_GATEWAY, Bytes(5, 1)) + attribute(999, Bytes(3, 0)) +
                                            attribute(RTA_OIF | NLA_F_NESTED, raw(std::uint32_t{6})))) +
        message(RTM_NEWROUTE,
                routeBody(AF_INET, RT_TABLE_MAIN, attribute(RTA_VIA, raw(std::uint16_t{AF_PACKET}) + Bytes(4, 1))));

    const auto messages = parsed(datagram);
    ASSERT_EQ(messages.size(), 8u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::holds_alternative<NetlinkOther>(messages[i].body)) << i;
    // The name has 19 characters, while Linux allows 15 and a terminating NUL. The link itself is
    // still reported, only without a name.
    EXPECT_FALSE(std::get<NetlinkLink>(messages[4].body).name);
    EXPECT_FALSE(std::get<NetlinkLink>(messages[5].body).name);
    const auto& route = std::get<NetlinkRoute>(messages[6].body);
    ASSERT_EQ(route.nexthops.size(), 1u);
    // The interface is found behind an unknown attribute and with a flag bit set in its type, so
    // the flag has to be masked off before types are compared.
    EXPECT_EQ(route.nexthops[0].interfaceIndex, 6);
    // Five bytes are neither an IPv4 address (4) nor an IPv6 one (16).
    EXPECT_FALSE(route.nexthops[0].gateway);
    // The address has the four bytes of an IPv4 one, but its family says AF_PACKET, and the family
    // decides.
    EXPECT_FALSE(std::get<NetlinkRoute>(messages[7].body).nexthops[0].gateway);

    // A name that fills its attribute without a terminating NUL still reads.
    const auto unterminated = parsed(message(RTM_NEWLINK, linkBody(7, 0, 0, attribute(IFLA_IFNAME, bytesOf("wl0")))));
    EXPECT_EQ(std::get<NetlinkLink>(unterminated[0].body).name, "wl0");
    // An empty datagram is a success with no messages, not a header cut short.
    EXPECT_TRUE(parsed({}).empty());
}

TEST(NetlinkMessage, RefusesADatagramWhoseLengthsDoNotAddUp) {
    const Bytes link = message(RTM_NEWLINK, linkBody(1, 0, 0, attribute(IFLA_IFNAME, text("lo"))));
    // Takes the bytes by value, so `link` stays intact for the other cases. `size` is the width of
    // the patched field: 4 for a message length, 2 for an attribute length, where the first two
    // bytes copied are the value's low half on a little-endian host.
    const auto withLength = [](Bytes bytes, std::size_t at, std::uint32_t length, std::size_t size) {
        std::memcpy(bytes.data() + at, &length, size);
        return bytes;
    };
    // 16 bytes of message header and 16 of link body put the first attribute at 32, and an
    // attribute begins with its length.
    const std::size_t attributeAt = sizeof(nlmsghdr) + sizeof(ifinfomsg);
    struct Case {
        const char* name;
        Bytes datagram;
        NetlinkParseError error;
    };
    // Most values sit close to a limit. A message header has 16 bytes, so 10 bytes cut it short
    // and a length of 15 is one too few; an attribute header has 4, so 3 is refused. A nexthop
    // header has 8, so a length of 4 is too short, and 40 runs past the 8 bytes present. In the
    // last case the nexthop's own length fits, but the attribute inside claims 9 bytes where 4 are
    // left.
    const Case cases[] = {
        {"a header cut short", Bytes(link.begin(), link.begin() + 10), NetlinkParseError::truncatedHeader},
        {"trailing bytes", link + Bytes(4, 0), NetlinkParseError::truncatedHeader},
        {"a length below the header", withLength(link, 0, 15, 4), NetlinkParseError::badMessageLength},
        {"a length past the datagram", withLength(link, 0, 1000, 4), NetlinkParseError::badMessageLength},
        {"a link body cut short", message(RTM_NEWLINK, Bytes(8, 0)), NetlinkParseError::truncatedBody},
        {"an address body cut short", message(RTM_DELADDR, Bytes(4, 0)), NetlinkParseError::truncatedBody},
        {"a route body cut short", message(RTM_NEWROUTE, Bytes(8, 0)), NetlinkParseError::truncatedBody},
        {"an error without its code", message(NLMSG_ERROR, Bytes(2, 0)), NetlinkParseError::truncatedBody},
        {"an attribute shorter than its header", withLength(link, attributeAt, 3, 2),
         NetlinkParseError::badAttributeLength},
        {"an attribute past its message", withLength(link, attributeAt, 200, 2), NetlinkParseError::badAttributeLength},
        {"a stub after the attributes", message(RTM_NEWLINK, linkBody(1, 0, 0, Bytes(2, 0))),
         NetlinkParseError::badAttributeLength},
        {"a nexthop shorter than its header",
         message(RTM_NEWROUTE, routeBody(AF_INET, RT_TABLE_MAIN, attribute(RTA_MULTIPATH, Bytes{4, 0, 0, 0}))),
         NetlinkParseError::badAttributeLength},
        {"a nexthop past its attribute",
         message(RTM_NEWROUTE,
                 routeBody(AF_INET, RT_TABLE_MAIN, attribute(RTA_MULTIPATH, Bytes{40, 0, 0, 0, 1, 0, 0, 0}))),
         NetlinkParseError::badAttributeLength},
        {"a nexthop attribute past its nexthop",
         message(RTM_NEWROUTE,
                 routeBody(AF_INET, RT_TABLE_MAIN, attribute(RTA_MULTIPATH, nexthop(1, Bytes{9, 0, RTA_GATEWAY, 0})))),
         NetlinkParseError::badAttributeLength},
    };
    for (const auto& c : cases) {
        const auto result = NetlinkMessage::parseDatagram(c.datagram);
        // Has to be fatal, since error() may be asked only of a result that holds no value.
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace vesk
