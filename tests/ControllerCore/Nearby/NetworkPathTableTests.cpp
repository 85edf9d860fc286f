/*
 * Feeds netlink messages built in memory into a path table and compares its report, a usable flag
 * and a list of signature lines, with the expected one. Small builders make link, address and
 * default-route messages; the fixture applies them in the order they are streamed and tells the
 * table which names are Wi-Fi. Links and addresses decide whether an interface counts, and a route
 * adds a gateway line only through an interface that does. The interface number ties the three
 * kinds of message together, so it has to agree within a test.
 */
#include "ControllerCore/Nearby/NetworkPathTable.hpp"

// Before the kernel's headers, which then leave out what it declares.
#include <net/if.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>

#include <set>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Strings = std::vector<std::string>;

constexpr unsigned upWithCarrier = IFF_UP | IFF_RUNNING;

// A colon in the text selects IPv6, anything else IPv4. inet_pton writes 4 or 16 bytes according
// to that family, and text it cannot parse fails the test and is printed.
NetlinkIPAddress ip(const char* text) {
    NetlinkIPAddress address;
    address.family = std::string_view(text).find(':') == std::string_view::npos ? AF_INET : AF_INET6;
    EXPECT_EQ(inet_pton(address.family, text, address.bytes.data()), 1) << text;
    return address;
}

NetlinkMessage link(std::int32_t index, const char* name, unsigned flags = upWithCarrier,
                    std::uint16_t deviceType = ARPHRD_ETHER) {
    NetlinkMessage message;
    message.header.type = RTM_NEWLINK;
    message.body = NetlinkLink{index, deviceType, flags, std::string(name)};
    return message;
}

NetlinkMessage address(std::int32_t index, const char* text, std::uint32_t flags = IFA_F_PERMANENT) {
    NetlinkMessage message;
    message.header.type = RTM_NEWADDR;
    message.body = NetlinkAddress{index, flags, ip(text)};
    return message;
}

// The route is marked AF_INET even where a test passes an IPv6 gateway; the gateway's own family
// comes from ip().
NetlinkMessage defaultRoute(std::vector<NetlinkNexthop> nexthops, std::uint32_t table = RT_TABLE_MAIN,
                            std::uint8_t destinationLength = 0, std::uint8_t type = RTN_UNICAST) {
    NetlinkMessage message;
    message.header.type = RTM_NEWROUTE;
    message.body = NetlinkRoute{AF_INET, destinationLength, table, type, std::move(nexthops)};
    return message;
}

NetlinkNexthop via(std::int32_t index, const char* gateway) {
    return NetlinkNexthop{index, ip(gateway)};
}

struct Table {
    NetworkPathTable table;
    std::set<std::string> wireless;

    Table& operator<<(const NetlinkMessage& message) {
        table.apply(message);
        return *this;
    }
    NetworkPathReport report() const {
        // Wi-Fi names are looked up when the report is made, so the set may be filled before or
        // after the messages.
        return table.report([this](const std::string& name) { return wireless.contains(name); });
    }
};

TEST(NetworkPathTable, NamesAvailableInterfacesByKindInSortedOrder) {
    Table t;
    // p2p-wlan0-0 is in the set too, yet its line is expected to start with "other", not "wifi".
    t.wireless = {"wlan0", "p2p-wlan0-0"};
    // Listed Wi-Fi first, wired second: the order of the lines does not follow it.
    t << link(3, "wlan0") << link(2, "eth0") << link(4, "p2p-wlan0-0") << link(5, "tun0", upWithCarrier, ARPHRD_NONE)
      << link(1, "lo", upWithCarrier | IFF_LOOPBACK, ARPHRD_LOOPBACK);
    // Every interface gets an address, so lo and tun0 are absent from the signature for their kind
    // and not for want of an address.
    for (int index = 1; index <= 5; ++index) t << address(index, index == 1 ? "127.0.0.1" : "fe80::2");

    const auto report = t.report();
    EXPECT_TRUE(report.usable);
    EXPECT_EQ(report.signature, (Strings{"other:p2p-wlan0-0", "wifi:wlan0", "wiredEthernet:eth0"}));
}

TEST(NetworkPathTable, InterfacesThatCannotCarryTrafficDoNotCount) {
    struct Case {
        const char* name;
        unsigned flags;
        std::uint16_t deviceType;
        std::optional<std::uint32_t> addressFlags;
    };
    // Each row departs in one respect from an interface that would count; nullopt means that no
    // address message is sent.
    const Case cases[] = {
        {"down", IFF_RUNNING, ARPHRD_ETHER, IFA_F_PERMANENT},
        {"up without carrier", IFF_UP, ARPHRD_ETHER, IFA_F_PERMANENT},
        {"no address", upWithCarrier, ARPHRD_ETHER, std::nullopt},
        {"address in duplicate detection", upWithCarrier, ARPHRD_ETHER, IFA_F_TENTATIVE},
        {"address failed duplicate detection", upWithCarrier, ARPHRD_ETHER, IFA_F_DADFAILED},
        {"loopback flag", upWithCarrier | IFF_LOOPBACK, ARPHRD_ETHER, IFA_F_PERMANENT},
        {"loopback device", upWithCarrier, ARPHRD_LOOPBACK, IFA_F_PERMANENT},
    };
    for (const auto& c : cases) {
        Table t;
        t << link(2, "eth0", c.flags, c.deviceType);
        if (c.addressFlags) t << address(2, "192.0.2.1", *c.addressFlags);
        // The route is present in every case, so comparing with an empty report also catches a
        // gateway line left behind by an interface that does not count.
        t << defaultRoute({via(2, "192.0.2.254")});
        EXPECT_EQ(t.report(), NetworkPathReport{}) << c.name;
    }
}

TEST(NetworkPathTable, AnInterfaceWithoutALineStillMakesThePathUsable) {
    Table t;
    t << link(5, "wwan0", upWithCarrier, ARPHRD_NONE) << address(5, "198.51.100.7");
    EXPECT_EQ(t.report(), (NetworkPathReport{true, {}}));
}

TEST(NetworkPathTable, GatewaysOfDefaultRoutesThroughAvailableInterfacesFollowTheInterfaces) {
    Table t;
    t << link(2, "eth0") << address(2, "192.0.2.1") << link(3, "eth1", IFF_UP) << address(3, "198.51.100.1");
    t << defaultRoute({via(2, "192.0.2.254"), via(2, "192.0.2.253")}) << defaultRoute({via(2, "192.0.2.254")})
      << defaultRoute({via(2, "fe80::1")}) << defaultRoute({via(2, "2001:db8::fe")})
      << defaultRoute({NetlinkNexthop{2, std::nullopt}});
    // None of these leads anywhere: no carrier, another table, not the default, not unicast.
    t << defaultRoute({via(3, "198.51.100.254")}) << defaultRoute({via(2, "203.0.113.1")}, 100)
      << defaultRoute({via(2, "203.0.113.2")}, RT_TABLE_MAIN, 24)
      << defaultRoute({via(2, "203.0.113.3")}, RT_TABLE_MAIN, 0, RTN_BLACKHOLE);

    EXPECT_EQ(t.report(), (NetworkPathReport{true,
                                             {"wiredEthernet:eth0", "gateway:192.0.2.253", "gateway:192.0.2.254",
                                              "gateway:2001:db8::fe", "gateway:fe80::1%eth0"}}));
}

}  // namespace
}  // namespace vesk
