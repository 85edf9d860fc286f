#pragma once

#include "ControllerCore/Nearby/NetworkBrowser.hpp"

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AvahiAddress;
struct AvahiStringList;

namespace vesk {

// What one DNS-SD browse has found so far. The daemon reports a service once
// per interface and address family; the table resolves each of those apart and
// merges them into one result per service, listed in the order the services
// first appeared. Not thread-safe: the owner keeps it on one thread.
class AvahiServiceTable {
public:
    enum class Family { ipv4, ipv6 };

    // One report of a service: the interface and family it was seen on.
    struct Instance {
        int interfaceIndex = 0;
        Family family = Family::ipv4;
        std::string name;
        std::string type;
        std::string domain;

        friend auto operator<=>(const Instance&, const Instance&) = default;
    };

    struct Resolution {
        LANHostPortEndpoint address;
        TXTRecord txtRecord;
    };

    explicit AvahiServiceTable(bool includePeerToPeer) : includePeerToPeer_(includePeerToPeer) {}

    // False when the instance is left out (a peer-to-peer interface on a lane
    // that does not allow them) or already known; the caller resolves it only
    // when true.
    bool add(const Instance& instance, std::string_view interfaceName);
    void resolved(const Instance& instance, Resolution resolution);
    // A resolution that went away or never came: the instance stays known but
    // adds nothing to the results.
    void unresolved(const Instance& instance);
    void remove(const Instance& instance);

    // Services with at least one resolved instance. Addresses come IPv4 first,
    // then by interface; the TXT record is that of the first address.
    std::vector<NetworkBrowseResult> results() const;

private:
    struct ServiceKey {
        std::string name;
        std::string type;
        std::string domain;
        friend auto operator<=>(const ServiceKey&, const ServiceKey&) = default;
    };
    static ServiceKey serviceOf(const Instance& instance) { return {instance.name, instance.type, instance.domain}; }

    bool includePeerToPeer_;
    std::map<Instance, std::optional<Resolution>> instances_;
    // The order in which services first appeared; a service that disappears
    // entirely and comes back goes to the end.
    std::map<ServiceKey, std::uint64_t> serviceOrder_;
    std::uint64_t nextOrder_ = 0;
};

// A TXT record from its raw entries, in the order they stand in the record
// ("key=value", "key" alone for a key without value). A key is printable
// US-ASCII: an entry with an empty key or any other byte in it is ignored. Of a
// repeated key only the first entry counts. A value that is not well-formed
// UTF-8 leaves its key out of the record (and its repeats with it).
TXTRecord txtRecordFromEntries(const std::vector<std::string_view>& entries);
// The same, read from the string list the Avahi resolver hands over, which
// lists the entries in record order. Entries are counted strings and may hold
// zero bytes.
TXTRecord txtRecordFromStringList(AvahiStringList* list);

// The name of an interface, empty when there is none of that index.
std::string interfaceName(int interfaceIndex);

// An address as numeric text. An IPv6 link-local address carries the scope of
// the interface it was seen on ("fe80::1%wlan0"), without which it cannot be
// dialled.
std::string avahiAddressText(const AvahiAddress& address, int interfaceIndex);

}  // namespace vesk
