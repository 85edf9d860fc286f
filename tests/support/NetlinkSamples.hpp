/*
 * Builds netlink messages as raw bytes, from the inside out. Values become bytes through raw, text
 * or ip, attribute wraps them with a length and type, a body function puts the fixed header in
 * front, and message adds the netlink header. Pieces are joined with operator+, and lengths are
 * computed from the parts. sampleNetlinkDatagram puts the builders together into one datagram.
 */
#pragma once

#include "Foundation/Bytes.hpp"
#include "support/TestingNamespace.hpp"

// Before the kernel's headers, which then leave out what it declares.
#include <net/if.h>

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vesk::testing {

// Little builders that lay messages out the way the kernel does.
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Copies the object's memory as it stands, so numbers keep the host's byte order, as netlink
// headers do. T must be trivially copyable.
template <typename T>
inline Bytes raw(const T& value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Rounds the size up to the next multiple of 4 with zero bytes: 5 becomes 8, while 8 stays 8.
inline void pad(Bytes& bytes) {
    bytes.resize((bytes.size() + 3) & ~std::size_t{3}, 0);
}

// The length field counts the 4-byte header and the payload but not the padding. For "eth0" with
// its closing zero the payload is 5 bytes, so the field says 9 and the result takes 12 bytes.
inline Bytes attribute(std::uint16_t type, const Bytes& payload) {
    Bytes bytes = raw(static_cast<std::uint16_t>(4 + payload.size())) + raw(type) + payload;
    pad(bytes);
    return bytes;
}

inline Bytes text(const std::string& value) {
    return Bytes(value.begin(), value.end()) + Bytes{0};
}

// The text is a literal of the caller; one that is no address is its mistake.
inline Bytes ip(int family, const char* textForm) {
    Bytes bytes(family == AF_INET ? 4 : 16);
    if (inet_pton(family, textForm, bytes.data()) != 1) std::abort();
    return bytes;
}

inline Bytes message(std::uint16_t type, const Bytes& body, std::uint16_t flags = 0, std::uint32_t sequence = 0) {
    nlmsghdr header{};
    // Taken before padding, like an attribute's length: a 4-byte body behind the 16-byte header
    // gives 20.
    header.nlmsg_len = static_cast<std::uint32_t>(sizeof header + body.size());
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    header.nlmsg_seq = sequence;
    header.nlmsg_pid = 77;
    Bytes bytes = raw(header) + body;
    pad(bytes);
    return bytes;
}

inline Bytes linkBody(int index, unsigned flags, std::uint16_t type, const Bytes& attributes,
                      unsigned char family = AF_UNSPEC) {
    ifinfomsg info{};
    info.ifi_family = family;
    info.ifi_type = type;
    info.ifi_index = index;
    info.ifi_flags = flags;
    return raw(info) + attributes;
}

inline Bytes addressBody(int index, unsigned char family, unsigned char flags, const Bytes& attributes) {
    ifaddrmsg info{};
    info.ifa_family = family;
    info.ifa_flags = flags;
    info.ifa_index = static_cast<std::uint32_t>(index);
    return raw(info) + attributes;
}

// The table field here is a single byte. A caller can pass RT_TABLE_UNSPEC and name the table in a
// 32-bit RTA_TABLE attribute instead, as the sample's first route does.
inline Bytes routeBody(unsigned char family, unsigned char table, const Bytes& attributes) {
    rtmsg info{};
    info.rtm_family = family;
    info.rtm_table = table;
    info.rtm_type = RTN_UNICAST;
    return raw(info) + attributes;
}

// The length covers the hop's own attributes, which is how a reader finds the next hop. An IPv4
// gateway attribute takes 8 bytes, so with the 8-byte header the field says 16. No padding is
// needed, because attributes arrive already padded.
inline Bytes nexthop(int index, const Bytes& attributes) {
    rtnexthop hop{};
    hop.rtnh_len = static_cast<unsigned short>(sizeof hop + attributes.size());
    hop.rtnh_ifindex = index;
    return raw(hop) + attributes;
}

// One datagram of every message the path table reads: a link, an address, a
// route with one nexthop and one with several, an error and the dump's end.
inline Bytes sampleNetlinkDatagram() {
    // Only this first message carries flags and a sequence number; the others keep the default of
    // 0.
    return message(RTM_NEWLINK, linkBody(3, IFF_UP | IFF_RUNNING, ARPHRD_ETHER, attribute(IFLA_IFNAME, text("eth0"))),
                   NLM_F_MULTI | NLM_F_DUMP_INTR, 9) +
           // Point to point: IFA_ADDRESS is the peer, IFA_LOCAL our own; the 32-bit flags win.
           message(RTM_NEWADDR, addressBody(3, AF_INET, IFA_F_TENTATIVE,
                                            attribute(IFA_ADDRESS, ip(AF_INET, "192.0.2.9")) +
                                                attribute(IFA_LOCAL, ip(AF_INET, "192.0.2.1")) +
                                                attribute(IFA_FLAGS, raw(std::uint32_t{IFA_F_PERMANENT})))) +
           message(RTM_NEWROUTE, routeBody(AF_INET6, RT_TABLE_UNSPEC,
                                           attribute(RTA_TABLE, raw(std::uint32_t{RT_TABLE_MAIN})) +
                                               attribute(RTA_OIF, raw(std::uint32_t{3})) +
                                               attribute(RTA_GATEWAY, ip(AF_INET6, "fe80::1")))) +
           message(RTM_DELROUTE,
                   routeBody(AF_INET, RT_TABLE_MAIN,
                             attribute(RTA_MULTIPATH,
                                       nexthop(4, attribute(RTA_GATEWAY, ip(AF_INET, "192.0.2.254"))) +
                                           nexthop(5, attribute(RTA_VIA, raw(std::uint16_t{AF_INET6}) +
                                                                             ip(AF_INET6, "2001:db8::fe")))))) +
           message(NLMSG_ERROR, raw(std::int32_t{-ENOENT})) + message(NLMSG_DONE, raw(std::int32_t{0}));
}

}  // namespace vesk::testing
