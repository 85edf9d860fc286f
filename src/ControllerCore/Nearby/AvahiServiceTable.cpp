#include "ControllerCore/Nearby/AvahiServiceTable.hpp"

#include "RemoteWireProtocol/WireText.hpp"

#include <avahi-common/address.h>
#include <avahi-common/strlst.h>
#include <net/if.h>

#include <algorithm>
#include <set>

namespace vesk {

bool AvahiServiceTable::add(const Instance& instance, std::string_view interfaceName) {
    if (!includePeerToPeer_ && interfaceName.starts_with(peerToPeerPrefix)) return false;
    if (!instances_.emplace(instance, std::nullopt).second) return false;
    serviceOrder_.try_emplace(serviceOf(instance), nextOrder_++);
    return true;
}

void AvahiServiceTable::resolved(const Instance& instance, Resolution resolution) {
    const auto found = instances_.find(instance);
    if (found != instances_.end()) found->second = std::move(resolution);
}

void AvahiServiceTable::unresolved(const Instance& instance) {
    const auto found = instances_.find(instance);
    if (found != instances_.end()) found->second.reset();
}

void AvahiServiceTable::remove(const Instance& instance) {
    if (instances_.erase(instance) == 0) return;
    const ServiceKey service = serviceOf(instance);
    const bool stillSeen = std::any_of(instances_.begin(), instances_.end(),
                                       [&](const auto& entry) { return serviceOf(entry.first) == service; });
    if (!stillSeen) serviceOrder_.erase(service);
}

std::vector<NetworkBrowseResult> AvahiServiceTable::results() const {
    struct Merged {
        std::uint64_t order;
        LANServiceEndpoint endpoint;
        std::vector<std::pair<const Instance*, const Resolution*>> resolutions;
    };
    std::map<ServiceKey, Merged> merged;
    for (const auto& [instance, resolution] : instances_) {
        if (!resolution) continue;
        const ServiceKey service = serviceOf(instance);
        auto [entry, inserted] = merged.try_emplace(service);
        if (inserted) {
            entry->second.order = serviceOrder_.at(service);
            entry->second.endpoint = {instance.name, instance.type, instance.domain, {}};
        }
        entry->second.resolutions.emplace_back(&instance, &*resolution);
    }

    std::vector<Merged*> ordered;
    for (auto& [service, entry] : merged) ordered.push_back(&entry);
    std::sort(ordered.begin(), ordered.end(), [](const Merged* a, const Merged* b) { return a->order < b->order; });

    std::vector<NetworkBrowseResult> results;
    results.reserve(ordered.size());
    for (Merged* entry : ordered) {
        auto& resolutions = entry->resolutions;
        std::stable_sort(resolutions.begin(), resolutions.end(), [](const auto& a, const auto& b) {
            if (a.first->family != b.first->family) return a.first->family == Family::ipv4;
            return a.first->interfaceIndex < b.first->interfaceIndex;
        });
        for (const auto& [instance, resolution] : resolutions) {
            auto& addresses = entry->endpoint.addresses;
            if (std::find(addresses.begin(), addresses.end(), resolution->address) == addresses.end()) {
                addresses.push_back(resolution->address);
            }
        }
        results.push_back({std::move(entry->endpoint), resolutions.front().second->txtRecord});
    }
    return results;
}

namespace {

// DNS-SD keys are printable US-ASCII without '='. Anything else is not a key
// at all, so it can neither carry a value nor stand in for a key it resembles.
bool isTXTKey(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7e && c != '='; });
}

}  // namespace

TXTRecord txtRecordFromEntries(const std::vector<std::string_view>& entries) {
    TXTRecord record;
    // Keys already met, whether their value was kept or not: a repeat never
    // stands in for a first occurrence that was dropped.
    std::set<std::string_view> seen;
    for (const std::string_view entry : entries) {
        const auto equals = entry.find('=');
        const std::string_view key = entry.substr(0, equals);
        if (!isTXTKey(key) || !seen.insert(key).second) continue;
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1);
        // Every value the controller reads is text; bytes that are not UTF-8
        // are left out rather than guessed at.
        if (!WireText::isWellFormedUTF8(value)) continue;
        record.emplace(key, value);
    }
    return record;
}

TXTRecord txtRecordFromStringList(AvahiStringList* list) {
    std::vector<std::string_view> entries;
    for (AvahiStringList* entry = list; entry; entry = avahi_string_list_get_next(entry)) {
        entries.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(entry)),
                             avahi_string_list_get_size(entry));
    }
    return txtRecordFromEntries(entries);
}

std::string interfaceName(int interfaceIndex) {
    char name[IF_NAMESIZE] = {};
    if (interfaceIndex <= 0 || !if_indextoname(static_cast<unsigned>(interfaceIndex), name)) return {};
    return name;
}

std::string avahiAddressText(const AvahiAddress& address, int interfaceIndex) {
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, &address);
    std::string result = text;
    if (address.proto == AVAHI_PROTO_INET6 && isLinkLocalIPv6Address(address.data.ipv6.address)) {
        const std::string name = interfaceName(interfaceIndex);
        result += "%" + (name.empty() ? std::to_string(interfaceIndex) : name);
    }
    return result;
}

}  // namespace vesk
