/*
 * Checks how findings made per interface and address family become one list of services that a
 * client can dial. AvahiServiceTable is fed add, resolved, unresolved and remove calls, and
 * results() merges whatever is resolved at that moment. Two free functions are tested beside it:
 * one turns raw TXT entries into a record, the other writes an address together with its interface
 * scope. No Avahi daemon takes part, but the address test does look up the loopback interface of
 * the machine it runs on.
 */
#include "ControllerCore/Nearby/AvahiServiceTable.hpp"

#include <avahi-common/address.h>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using Family = AvahiServiceTable::Family;

// Type and domain are fixed, so instances with the same name belong to one service and differ only
// by interface and family.
AvahiServiceTable::Instance instance(const std::string& name, int interfaceIndex, Family family = Family::ipv4) {
    return {interfaceIndex, family, name, "_trellimond._tcp", "local"};
}

AvahiServiceTable::Resolution at(const std::string& host, std::uint16_t port, TXTRecord txt = {}) {
    return {{host, port}, std::move(txt)};
}

// std::get throws on any other kind of endpoint, which fails the test.
std::vector<std::string> names(const std::vector<NetworkBrowseResult>& results) {
    std::vector<std::string> list;
    for (const auto& result : results) list.push_back(std::get<LANServiceEndpoint>(result.endpoint).name);
    return list;
}

TEST(AvahiServiceTable, MergesEveryInterfaceAndFamilyOfAServiceIntoOneResult) {
    AvahiServiceTable table(true);
    // The IPv6 instance and the higher interface index go in first, so the address order expected
    // below cannot come from the order of arrival.
    ASSERT_TRUE(table.add(instance("Phone", 3, Family::ipv6), "wlan0"));
    ASSERT_TRUE(table.add(instance("Phone", 3), "wlan0"));
    ASSERT_TRUE(table.add(instance("Phone", 2), "eth0"));
    EXPECT_FALSE(table.add(instance("Phone", 2), "eth0")) << "already known";
    EXPECT_TRUE(table.results().empty()) << "nothing resolved yet";

    table.resolved(instance("Phone", 3, Family::ipv6), at("fe80::1%wlan0", 4000, {{"displayName", "v6"}}));
    table.resolved(instance("Phone", 3), at("192.168.1.7", 4000, {{"displayName", "wlan"}}));
    table.resolved(instance("Phone", 2), at("10.0.0.7", 4000, {{"displayName", "eth"}}));

    const auto results = table.results();
    ASSERT_EQ(results.size(), 1u);
    const auto& endpoint = std::get<LANServiceEndpoint>(results[0].endpoint);
    EXPECT_EQ(endpoint.name, "Phone");
    EXPECT_EQ(endpoint.type, "_trellimond._tcp");
    EXPECT_EQ(endpoint.domain, "local");
    // Interface 2 comes before interface 3, and on interface 3 IPv4 comes before IPv6. The TXT
    // record is that of the instance leading this order, hence "eth".
    EXPECT_EQ(endpoint.addresses,
              (std::vector<LANHostPortEndpoint>{{"10.0.0.7", 4000}, {"192.168.1.7", 4000}, {"fe80::1%wlan0", 4000}}));
    EXPECT_EQ(results[0].txtRecord, (TXTRecord{{"displayName", "eth"}}));

    // One interface going away leaves the service reachable on the others.
    table.remove(instance("Phone", 2));
    const auto remaining = table.results();
    ASSERT_EQ(remaining.size(), 1u);
    // With interface 2 gone, the IPv4 instance on interface 3 leads, so the first address and the
    // TXT record both pass to it.
    EXPECT_EQ(std::get<LANServiceEndpoint>(remaining[0].endpoint).addresses.front().host, "192.168.1.7");
    EXPECT_EQ(remaining[0].txtRecord, (TXTRecord{{"displayName", "wlan"}}));

    // Losing the resolution is enough to hide a service: these two instances were never removed,
    // yet nothing is left to dial.
    table.unresolved(instance("Phone", 3));
    table.unresolved(instance("Phone", 3, Family::ipv6));
    EXPECT_TRUE(table.results().empty());
}

// Both tables get the same calls and differ only in the constructor's flag, so the flag alone
// accounts for the missing "Direct".
TEST(AvahiServiceTable, LeavesOutPeerToPeerInterfacesUnlessTheLaneAllowsThem) {
    AvahiServiceTable restricted(false);
    AvahiServiceTable peerCapable(true);
    for (AvahiServiceTable* table : {&restricted, &peerCapable}) {
        table->add(instance("Direct", 9), "p2p-wlan0-0");
        // For the restricted table this resolves an instance that add left out; it must not bring
        // the service in by the back door.
        table->resolved(instance("Direct", 9), at("192.168.49.1", 4000));
        table->add(instance("Wired", 2), "eth0");
        table->resolved(instance("Wired", 2), at("10.0.0.8", 4000));
        table->remove(instance("Wired", 7));  // never seen: nothing happens
    }
    EXPECT_EQ(names(restricted.results()), std::vector<std::string>{"Wired"});
    EXPECT_EQ(names(peerCapable.results()), (std::vector<std::string>{"Direct", "Wired"}));
}

TEST(AvahiServiceTable, ListsServicesInTheOrderTheyFirstAppeared) {
    AvahiServiceTable table(true);
    for (const char* name : {"Zulu", "Alpha", "Mike"}) {
        table.add(instance(name, 1), "eth0");
        table.resolved(instance(name, 1), at("10.0.0.1", 4000));
    }
    EXPECT_EQ(names(table.results()), (std::vector<std::string>{"Zulu", "Alpha", "Mike"}));

    // Seen on a second interface: keeps its place. Gone entirely and back: last.
    table.add(instance("Zulu", 2), "wlan0");
    // Zulu is already known on interface 2, so it is never absent and keeps its place even while
    // unresolved. Alpha loses its only instance, so adding it again puts it behind Mike.
    table.remove(instance("Zulu", 1));
    table.remove(instance("Alpha", 1));
    table.add(instance("Alpha", 1), "eth0");
    table.resolved(instance("Alpha", 1), at("10.0.0.2", 4000));
    table.resolved(instance("Zulu", 2), at("10.0.0.3", 4000));
    EXPECT_EQ(names(table.results()), (std::vector<std::string>{"Zulu", "Mike", "Alpha"}));
}

TEST(AvahiServiceTable, ReadsTXTEntriesAsText) {
    using namespace std::string_literals;
    // The entries are std::string because some hold zero bytes, at which a plain C string would
    // end.
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        TXTRecord record;
    };
    // The first two keys hold U+FFFD twice and the bytes 84 96: read through a lossy UTF-8 conversion both became
    // the same key, and one entry's value stood under the other's key.
    const std::string replacementKey = "de\xef\xbf\xbd\xef\xbf\xbd" "ceId";
    // The literal is split because a hex escape would otherwise take the following "ce" as further
    // digits.
    const std::string invalidKey = "de\x84\x96" "ceId";
    // In the first row an entry is cut at its first "=", so "displayName=a=b" gives "a=b"; the
    // first deviceId wins over its repeat, "flag" gets an empty value, and "=orphan" and the empty
    // entry vanish. A key whose first value is not UTF-8 is used up as well: the later
    // "displayName=Cafe" does not take its place.
    const std::vector<Case> cases{
        {"plain entries; a repeat, an orphan value and a bare key",
         {"deviceId=p1", "displayName=a=b", "flag", "=orphan", "deviceId=p2", "empty=", ""},
         {{"deviceId", "p1"}, {"displayName", "a=b"}, {"flag", ""}, {"empty", ""}}},
        {"keys outside printable ASCII are no keys",
         {replacementKey + "=authorizedNearby[1", invalidKey + "=phone-A", "deviceId=phone-B"},
         {{"deviceId", "phone-B"}}},
        {"the same, the other way round", {invalidKey + "=phone-A", replacementKey + "=authorizedNearby[1"}, {}},
        {"a key it resembles stays its own", {"deviceId\x80=a", "deviceId=b"}, {{"deviceId", "b"}}},
        {"controls and DEL in keys", {"device\0Id=a"s, "deviceId\t=b", "deviceId\x7f=c", "d\xc3\xa9viceId=d"}, {}},
        {"spaces in a key count", {"device Id=a", " deviceId=b"}, {{"device Id", "a"}, {" deviceId", "b"}}},
        {"a value that is not UTF-8 leaves its key out, repeats too",
         {"displayName=caf\xc3", "displayName=Cafe", "videoPort=5\xff", "deviceId=p1"},
         {{"deviceId", "p1"}}},
        {"overlong forms and surrogates are not UTF-8",
         {"displayName=\xc0\xaf", "deviceId=\xed\xa0\x80", "authProtocol=\xf4\x90\x80\x80"},
         {}},
        {"clean UTF-8 reads exactly, zero bytes and all",
         {"displayName=Caf\xc3\xa9\0\xf0\x9f\x8e\xac"s},
         {{"displayName", "Caf\xc3\xa9\0\xf0\x9f\x8e\xac"s}}},
    };
    for (const Case& c : cases) {
        // The views borrow the strings of the case and carry their lengths, so zero bytes inside
        // an entry reach the parser.
        const std::vector<std::string_view> entries(c.entries.begin(), c.entries.end());
        EXPECT_EQ(txtRecordFromEntries(entries), c.record) << c.what;
    }
}

TEST(AvahiServiceTable, WritesAddressesAsADialerNeedsThem) {
    const auto text = [](const char* numeric, int interfaceIndex) {
        AvahiAddress address;
        // With AVAHI_PROTO_UNSPEC the parser takes the family from the text, so one helper serves
        // IPv4 and IPv6.
        EXPECT_TRUE(avahi_address_parse(numeric, AVAHI_PROTO_UNSPEC, &address)) << numeric;
        return avahiAddressText(address, interfaceIndex);
    };
    // Index 1 is the loopback interface in every network namespace.
    ASSERT_EQ(interfaceName(1), "lo");
    // A link-local address can only be dialled together with its interface, which is why the name
    // is appended.
    EXPECT_EQ(text("fe80::1", 1), "fe80::1%lo");
    // The link-local range fe80::/10 runs up to febf, so this address still gets a scope, while
    // fec0::1 below lies just past it and gets none.
    EXPECT_EQ(text("febf::1", 1), "febf::1%lo");
    // No name can be found for this index, so the number itself becomes the scope.
    EXPECT_EQ(text("fe80::1", 999999), "fe80::1%999999") << "an interface that is gone by now";
    EXPECT_EQ(text("fec0::1", 1), "fec0::1");
    EXPECT_EQ(text("2001:db8::1", 1), "2001:db8::1");
    EXPECT_EQ(text("192.0.2.1", 1), "192.0.2.1");
}

}  // namespace
}  // namespace vesk
