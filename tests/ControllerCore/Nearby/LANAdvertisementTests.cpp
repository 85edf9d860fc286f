#include "ControllerCore/Nearby/LANAdvertisement.hpp"

#include "support/FakeNetworkBrowserFactory.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace {

LANAdvertisement withRecord(TXTRecord record) {
    return LANAdvertisement::fromBrowseResult(serviceResult("Prop Phone", std::move(record)),
                                              NearbyRouteLane::lanRestricted);
}

struct PortCase {
    std::optional<std::string> text;
    std::optional<std::uint16_t> expected;
};

TEST(LANAdvertisement, ReadsListenerPortsOnlyWhenTheyAreUsablePorts) {
    const PortCase cases[] = {
        {" 42 ", 42},
        {"\n42\t", 42},
        {"+80", 80},
        {"1", 1},
        {"65535", 65535},
        {"0", {}},
        {"65536", {}},
        {"-1", {}},
        {"4x", {}},
        {"", {}},
        {"   ", {}},
        {"++80", {}},
        {"+", {}},
        {"-0", {}},
        {"4 2", {}},
        {"0x50", {}},
        {"99999999999999999999999", {}},
        {std::nullopt, {}},
    };
    for (const auto& [text, expected] : cases) {
        TXTRecord record;
        if (text) {
            record["videoPort"] = *text;
            record["sceneTransferPort"] = *text;
        }
        const auto advertisement = withRecord(record);
        EXPECT_EQ(advertisement.videoPort(), expected) << text.value_or("(absent)");
        EXPECT_EQ(advertisement.sceneTransferPort(), expected) << text.value_or("(absent)");
    }
}

struct VersionCase {
    std::optional<std::string> text;
    std::optional<std::int64_t> version;
    bool tooOld;
};

TEST(LANAdvertisement, ReadsTheProtocolVersionAsASignedDecimal) {
    const VersionCase cases[] = {
        {"1", 1, false},
        {" 2 ", 2, false},
        {"+3", 3, false},
        {"0", 0, true},
        {"-3", -3, true},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), false},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), true},
        {"9223372036854775808", {}, false},
        {"1.0", {}, false},
        {"v1", {}, false},
        {"+-1", {}, false},
        {"-", {}, false},
        {"", {}, false},
        {std::nullopt, {}, false},
    };
    for (const auto& [text, version, tooOld] : cases) {
        TXTRecord record;
        if (text) record["protocolVersion"] = *text;
        const auto advertisement = withRecord(record);
        EXPECT_EQ(advertisement.protocolVersion(), version) << text.value_or("(absent)");
        EXPECT_EQ(advertisement.protocolTooOld(), tooOld) << text.value_or("(absent)");
    }
}

TEST(LANAdvertisement, TrimsTheDeviceIdAndTheAuthorizationProtocol) {
    EXPECT_EQ(withRecord({{"deviceId", "  phone-7\n"}}).deviceID(), "phone-7");
    EXPECT_EQ(withRecord({{"deviceId", " \t\n"}}).deviceID(), std::nullopt);
    // U+00A0 and U+2028 count as white space too.
    EXPECT_EQ(withRecord({{"deviceId", "\u00a0phone-7\u2028"}}).deviceID(), "phone-7");
    EXPECT_EQ(withRecord({}).deviceID(), std::nullopt);

    EXPECT_TRUE(withRecord({{"authProtocol", " authorizedNearbyV1 "}}).supportsAuthProtocol());
    EXPECT_FALSE(withRecord({{"authProtocol", "authorizedNearbyV2"}}).supportsAuthProtocol());
    EXPECT_FALSE(withRecord({{"authProtocol", "AUTHORIZEDNEARBYV1"}}).supportsAuthProtocol());
    EXPECT_FALSE(withRecord({{"authProtocol", "  "}}).supportsAuthProtocol());
    EXPECT_EQ(withRecord({{"authProtocol", "  "}}).authProtocol(), std::nullopt);
    EXPECT_FALSE(withRecord({}).supportsAuthProtocol());
}

TEST(LANAdvertisement, DisplayNameFallsBackToTheInstanceNameThenToThePlayerName) {
    EXPECT_EQ(withRecord({{"displayName", "Hero Phone"}}).displayName, "Hero Phone");
    // Cleaned as a name the wire brings is; one that cleans to nothing is an empty one.
    EXPECT_EQ(withRecord({{"displayName", "   "}}).displayName, "Prop Phone");
    EXPECT_EQ(withRecord({{"displayName", "\u200B\u2060\uFEFF"}}).displayName, "Prop Phone");
    EXPECT_EQ(withRecord({{"displayName", "Hero\n\tPhone\u202E\u200B"}}).displayName, "Hero  Phone");
    EXPECT_EQ(withRecord({{"displayName", std::string(243, 'x')}}).displayName, std::string(64, 'x'));
    EXPECT_EQ(withRecord({{"displayName", ""}}).displayName, "Prop Phone");
    EXPECT_EQ(withRecord({}).displayName, "Prop Phone");

    const NetworkBrowseResult hostOnly{LANHostPortEndpoint{"192.0.2.7", 4000}, std::nullopt};
    const auto bare = LANAdvertisement::fromBrowseResult(hostOnly, NearbyRouteLane::peerCapable);
    EXPECT_EQ(bare.displayName, "VeskPlayer");
    EXPECT_EQ(bare.serviceName, std::nullopt);
    EXPECT_EQ(bare.routeID, "192.0.2.7:4000");
}

TEST(LANAdvertisement, AResultWithoutMetadataHasAnEmptyRecord) {
    NetworkBrowseResult result = serviceResult("Prop Phone", {});
    result.txtRecord.reset();
    const auto advertisement = LANAdvertisement::fromBrowseResult(result, NearbyRouteLane::lanRestricted);
    EXPECT_TRUE(advertisement.record.empty());
    EXPECT_EQ(advertisement.deviceID(), std::nullopt);
    EXPECT_EQ(advertisement.videoPort(), std::nullopt);
    EXPECT_EQ(advertisement.displayName, "Prop Phone");
}

TEST(LANAdvertisement, NamesTheServiceAndDescribesTheEndpoint) {
    const auto advertisement = withRecord({{"deviceId", "phone-7"}});
    EXPECT_EQ(advertisement.serviceName, "Prop Phone._trellimond._tcp.local");
    EXPECT_EQ(advertisement.routeID, "Prop Phone._trellimond._tcp.local");
    EXPECT_EQ(advertisement.lane, NearbyRouteLane::lanRestricted);
    EXPECT_EQ(describe(LANHostPortEndpoint{"fe80::1%wlan0", 80}), "[fe80::1%wlan0]:80");

    const LANAdvertisement memberwise("route", NearbyRouteLane::peerCapable, advertisement.endpoint, {}, "Name");
    EXPECT_EQ(memberwise.serviceName, advertisement.serviceName);
}

TEST(LANAdvertisement, TheSamePhoneOnBothLanesGivesTwoDifferentAdvertisements) {
    const auto result = serviceResult("Prop Phone", {{"deviceId", "phone-7"}});
    const auto restricted = LANAdvertisement::fromBrowseResult(result, NearbyRouteLane::lanRestricted);
    const auto peer = LANAdvertisement::fromBrowseResult(result, NearbyRouteLane::peerCapable);
    EXPECT_NE(restricted, peer);
    EXPECT_EQ(restricted, LANAdvertisement::fromBrowseResult(result, NearbyRouteLane::lanRestricted));
}

TEST(LANAdvertisement, TrimmedNonEmpty) {
    EXPECT_EQ(trimmedNonEmpty(std::nullopt), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty(" \n"), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty(" a b "), "a b");
}

}  // namespace
}  // namespace vesk
