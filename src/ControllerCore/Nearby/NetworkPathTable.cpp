/*
 * Gathers the replies of one netlink dump into three tables and joins them into a report. apply()
 * keeps links by interface index, the indexes that hold a settled address, and the gateways of
 * default routes. It judges no interface, so replies may come in any order; report() matches the
 * tables by index once they are all in. Nothing is ever removed, so each dump needs a fresh table.
 */
#include "ControllerCore/Nearby/NetworkPathTable.hpp"

#include "ControllerCore/Nearby/LANEndpoint.hpp"

// Before the kernel's headers, which then leave out what it declares.
#include <net/if.h>

#include <linux/if_addr.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>

#include <algorithm>

namespace vesk {

namespace {

bool isLoopback(const NetlinkLink& link) {
    return (link.flags & IFF_LOOPBACK) != 0 || link.deviceType == ARPHRD_LOOPBACK;
}

}  // namespace

void NetworkPathTable::apply(const NetlinkMessage& message) {
    switch (message.header.type) {
        case RTM_NEWLINK:
            if (const auto* link = std::get_if<NetlinkLink>(&message.body)) links_[link->index] = *link;
            return;
        case RTM_NEWADDR:
            if (const auto* address = std::get_if<NetlinkAddress>(&message.body)) {
                // A tentative or failed address is skipped without erasing the index, so another,
                // settled address on the same interface still counts, whichever comes first.
                if (address->address && (address->flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED)) == 0) {
                    addressed_.insert(address->index);
                }
            }
            return;
        case RTM_NEWROUTE:
            if (const auto* route = std::get_if<NetlinkRoute>(&message.body)) {
                if (route->destinationLength != 0 || route->table != RT_TABLE_MAIN || route->type != RTN_UNICAST) {
                    return;
                }
                for (const auto& nexthop : route->nexthops) {
                    // A route straight onto a link has no gateway and is left out; report()
                    // dereferences the gateway unchecked and relies on this.
                    if (nexthop.gateway) gateways_.push_back(nexthop);
                }
            }
            return;
        default:
            return;
    }
}

NetworkPathReport NetworkPathTable::report(const WirelessTest& isWireless) const {
    std::map<std::int32_t, std::string> available;
    for (const auto& [index, link] : links_) {
        if (!link.name || isLoopback(link)) continue;
        if ((link.flags & IFF_UP) == 0 || (link.flags & IFF_RUNNING) == 0) continue;
        if (!addressed_.contains(index)) continue;
        available.emplace(index, *link.name);
    }

    NetworkPathReport report;
    report.usable = !available.empty();
    for (const auto& [index, name] : available) {
        // The order matters: Wi-Fi interfaces usually carry the Ethernet device type too. An
        // interface that fits no branch, such as a tunnel, still makes the path usable but adds no
        // line.
        if (name.starts_with(peerToPeerPrefix)) {
            report.signature.push_back("other:" + name);
        } else if (isWireless(name)) {
            report.signature.push_back("wifi:" + name);
        } else if (links_.at(index).deviceType == ARPHRD_ETHER) {
            report.signature.push_back("wiredEthernet:" + name);
        }
    }
    // Sorts by text, not by index: eth0 at 2 and wlan0 at 3 give "wifi:wlan0", then
    // "wiredEthernet:eth0".
    std::sort(report.signature.begin(), report.signature.end());

    // The set merges a gateway named by several routes into one line.
    std::set<std::string> gateways;
    for (const auto& nexthop : gateways_) {
        const auto through = available.find(nexthop.interfaceIndex);
        if (through == available.end()) continue;
        auto text = nexthop.gateway->text();
        // A link-local gateway means nothing without the interface it lives on.
        if (nexthop.gateway->isIPv6LinkLocal()) text += "%" + through->second;
        gateways.insert("gateway:" + text);
    }
    report.signature.insert(report.signature.end(), gateways.begin(), gateways.end());
    return report;
}

}  // namespace vesk
