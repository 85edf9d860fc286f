/*
 * Follows a hello from its builder through JSON, the schema and the decoder to the handshake
 * verdict. Each stage has its own duty: the builder repairs names, app versions and feature lists,
 * the schema refuses numbers and sizes out of range, the decoder reports wrong types by path, and
 * the verdict weighs the peer's identity, versions and role against local values. A fault that one
 * stage lets through is expected to be caught by a later one, so several tests build hellos that
 * are wrong on purpose.
 */
#include "RemoteWireProtocol/WireHandshake.hpp"
#include "RemoteWireProtocol/WireHello.hpp"
#include "RemoteWireProtocol/WirePlatform.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"
#include "support/WireFrameBodies.hpp"
#include "support/WireJSONFromText.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

using WireHandshake::Update;
using WireHandshake::Verdict;

// The role is a parameter so that the handshake tests can present a peer with the wrong one.
// Versions go in as given, which lets 0, or a minimum above the version, reach the schema and the
// verdict.
WireHello phoneHello(std::string deviceId, WireRole role, std::int64_t version, std::int64_t minimum) {
    return WireHello::make(role, std::move(deviceId), "Prop phone", std::string(WirePlatform::ios), "4.2", {},
                           std::nullopt, version, minimum);
}

// Extras are appended unsorted and may repeat a supported name; sorting and dropping repeats is
// left to WireHello::make.
std::vector<std::string> controllerFeatures(std::vector<std::string> extra) {
    std::vector<std::string> features(WireProtocol::supportedFeatures.begin(), WireProtocol::supportedFeatures.end());
    features.insert(features.end(), extra.begin(), extra.end());
    return features;
}

TEST(WireProtocol, ConstantsComeFromTheEmbeddedSchema) {
    // The expected values are written out, so changing the embedded schema fails here until this
    // test is changed too.
    EXPECT_EQ(WireProtocol::protocolVersion(), 1);
    EXPECT_EQ(WireProtocol::minProtocolVersion(), 1);
    EXPECT_EQ(WireProtocol::maxFrameBytes(), 32768);
    EXPECT_EQ(WireProtocol::txtProtocolVersionKey(), "protocolVersion");
    EXPECT_EQ(WireProtocol::txtAuthProtocolKey(), "authProtocol");
    EXPECT_EQ(WireProtocol::authProtocols(), std::vector<std::string>{"authorizedNearbyV1"});
    EXPECT_EQ(WirePlatform::linux, "linux");
}

TEST(WireHello, BuilderCleansNameAndVersionAndSortsFeatures) {
    struct Case {
        std::string name;
        std::string version;
        std::vector<std::string> features;
        std::string expectedName;
        std::string expectedVersion;
        std::vector<std::string> expectedFeatures;
    };
    // Whitespace at the ends is trimmed, an inner newline becomes a space, and control and
    // text-direction characters are dropped. If nothing remains, the name falls back to "Vesk" and
    // the version to "0". The name is cut at 64 and the version at 32, so 70 letters become 64 and
    // 40 digits become 32.
    const Case cases[] = {
        {"  \t \n ", "", {}, "Vesk", "0", {}},
        {"\x01\xE2\x80\xAE\x7F", " \n", {}, "Vesk", "0", {}},
        {std::string(70, 'a'), std::string(40, '9'), {}, std::string(64, 'a'), std::string(32, '9'), {}},
        {" Camera\nB ",
         "2.0 (81)",
         {"record-take-v1", "clock-sync-v1", "record-take-v1"},
         "Camera B",
         "2.0 (81)",
         {"clock-sync-v1", "record-take-v1"}},
        // Upper case sorts before lower case in UTF-16 order.
        {"Mac", "1", {"b", "a", "B", "a"}, "Mac", "1", {"B", "a", "b"}},
    };
    // The remaining arguments must come out untouched. Versions 3 and 2 differ from the embedded 1
    // and 1, so a builder that put in its own constants would fail.
    for (const Case& c : cases) {
        const WireHello hello =
            WireHello::make(WireRole::controller, "linux-1", c.name, "linux", c.version, c.features, "rev:7", 3, 2);
        EXPECT_EQ(hello.deviceName, c.expectedName);
        EXPECT_EQ(hello.appVersion, c.expectedVersion);
        EXPECT_EQ(hello.features, c.expectedFeatures);
        EXPECT_EQ(hello.deviceId, "linux-1");
        EXPECT_EQ(hello.platform, "linux");
        EXPECT_EQ(hello.heldTimelineRevision, "rev:7");
        EXPECT_EQ(hello.protocolVersion, 3);
        EXPECT_EQ(hello.minProtocolVersion, 2);
    }
}

TEST(WireHello, ControllerHelloListsItsFeaturesSortedWithExtensionsAmongThem) {
    const WireHello hello =
        WireHello::make(WireRole::controller, "linux-ABC", "Stage left", std::string(WirePlatform::linux), "1.0",
                        controllerFeatures({"lights-v1", "clock-sync-v1"}), std::nullopt,
                        WireProtocol::protocolVersion(), WireProtocol::minProtocolVersion());
    // The extension lights-v1 belongs between the built-in names, and clock-sync-v1 must appear
    // once although it is also passed as an extra.
    const std::vector<std::string> expected = {
        "clock-sync-v1",        "cue-label-120-v1",      "keyboard-clicks-v1", "lights-v1",
        "maps-speed-v1",        "operator-control-v1",   "operator-status-v1", "record-start-position-v1",
        "record-take-v1",       "remote-mode-notice-v1", "ring-notice-v1",     "stream-settings-v1",
        "text-size-readout-v1",
    };
    EXPECT_EQ(hello.features, expected);

    const auto received = testing::receivedFrame("hello", hello.toJSON());
    ASSERT_TRUE(received.has_value());
    // A hello without a held revision leaves the key out altogether instead of writing null.
    EXPECT_EQ(received->object()->find("heldTimelineRevision"), nullptr);
    EXPECT_EQ(WireHello::fromJSON(*received), hello);
}

TEST(WireHello, CommonFeaturesAreTheIntersection) {
    const WireHello hello =
        WireHello::make(WireRole::phone, "p1", "Phone", "ios", "1", {"a", "b", "c"}, std::nullopt, 1, 1);
    // The result is a set, so the repeated "a" counts once; "x" is missing from the hello and "b"
    // from the question, and both drop out.
    EXPECT_EQ(hello.commonFeatures({"c", "x", "a", "a"}), (std::set<std::string>{"a", "c"}));
    EXPECT_TRUE(hello.commonFeatures({}).empty());
}

TEST(WireHello, ReadsAReceivedBodyAsItIs) {
    // Version 2 is above the local version 1 and still decodes, because judging versions is left
    // to the handshake.
    const WireJSONValue body = wireJSONFromText(R"({"type":"hello","protocolVersion":2,"minProtocolVersion":1,
        "role":"phone","deviceId":"iphone-7","deviceName":"Hero","platform":"ios","appVersion":"3.1",
        "features":["clock-sync-v1"],"heldTimelineRevision":"rev:9"})");
    const WireHello expected{.protocolVersion = 2,
                             .minProtocolVersion = 1,
                             .role = WireRole::phone,
                             .deviceId = "iphone-7",
                             .deviceName = "Hero",
                             .platform = "ios",
                             .appVersion = "3.1",
                             .features = {"clock-sync-v1"},
                             .heldTimelineRevision = "rev:9"};
    EXPECT_EQ(WireHello::fromJSON(body), expected);

    // Each copy gets a single fault, so the error can come from nowhere else.
    WireJSONValue badRole = body;
    badRole.object()->set("role", "operator");
    EXPECT_EQ(WireHello::fromJSON(badRole).error(), (WireDecodingError{"role", "unknown value"}));
    WireJSONValue badFeature = body;
    // Array positions in error paths count from zero: the number 3 is the second element and is
    // reported as features[1].
    badFeature.object()->set("features", WireJSONArray{"a", 3});
    EXPECT_EQ(WireHello::fromJSON(badFeature).error(), (WireDecodingError{"features[1]", "expected string"}));
}

TEST(WireHello, SchemaRefusesWhatTheBuilderLeavesToTheCaller) {
    std::vector<std::string> tooMany;
    // Names run from f100 to f132 and are all different; repeats would be removed by the builder
    // and the list would no longer be too long.
    for (int i = 0; i < 33; ++i) tooMany.push_back("f" + std::to_string(100 + i));
    // Paths start with the frame type. A rule that spans two fields is reported on "hello" itself.
    // The builder does not shorten a feature name as it does a device name, so one of 33
    // characters gets as far as the schema.
    const struct {
        WireHello hello;
        WireSchemaViolation violation;
    } cases[] = {
        {phoneHello("p1", WireRole::phone, 0, 1), {"hello.protocolVersion", "out of range"}},
        {phoneHello("p1", WireRole::phone, 1, 2), {"hello", "minProtocolVersion exceeds protocolVersion"}},
        {WireHello::make(WireRole::phone, "p1", "n", "ios", "1", tooMany, std::nullopt, 1, 1),
         {"hello.features", "too many items"}},
        {WireHello::make(WireRole::phone, "p1", "n", "ios", "1", {std::string(33, 'f')}, std::nullopt, 1, 1),
         {"hello.features[0]", "length out of range"}},
    };
    for (const auto& c : cases) {
        // frameBody adds the "type" member by which the schema picks its rules; toJSON alone does
        // not supply it.
        const auto result = WireSchema::shared().validateFrame(testing::frameBody("hello", c.hello.toJSON()));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.violation);
    }
}

TEST(WireHandshake, VerdictJudgesIdentityThenVersionsThenRole) {
    struct Case {
        const char* what;
        WireHello hello;
        Verdict expected;
    };
    // Rows with two faults fix the order of the checks: phone-2 with a wrong role is an identity
    // mismatch, and a wrong role with minimum 2 is a version problem. Incompatible carries the
    // peer's version and the side that must update: this device when the peer's minimum exceeds
    // the local version, the peer when its version is below the local minimum.
    const Case cases[] = {
        {"matching phone", phoneHello("phone-1", WireRole::phone, 1, 1), {Verdict::Accepted{}}},
        {"other device, other role", phoneHello("phone-2", WireRole::controller, 1, 1), {Verdict::IdentityMismatch{}}},
        {"other device, newer minimum", phoneHello("phone-2", WireRole::phone, 5, 5), {Verdict::IdentityMismatch{}}},
        {"newer minimum", phoneHello("phone-1", WireRole::phone, 1, 2), {Verdict::Incompatible{1, Update::thisDevice}}},
        {"newer minimum and wrong role",
         phoneHello("phone-1", WireRole::controller, 3, 2),
         {Verdict::Incompatible{3, Update::thisDevice}}},
        {"version 0", phoneHello("phone-1", WireRole::phone, 0, 1), {Verdict::Incompatible{0, Update::peer}}},
        {"old and wrong role",
         phoneHello("phone-1", WireRole::controller, 0, 0),
         {Verdict::Incompatible{0, Update::peer}}},
        {"wrong role", phoneHello("phone-1", WireRole::controller, 1, 1), {Verdict::WrongRole{WireRole::controller}}},
        {"newer but compatible", phoneHello("phone-1", WireRole::phone, 4, 1), {Verdict::Accepted{}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WireHandshake::verdict(c.hello, WireRole::phone, "phone-1", 1, 1), c.expected) << c.what;
    }
}

TEST(WireHandshake, BothVersionRulesUseTheLocalPair) {
    // A controller speaking 3 that still takes 2.
    const auto judge = [](std::int64_t version, std::int64_t minimum) {
        return WireHandshake::verdict(phoneHello("p", WireRole::phone, version, minimum), WireRole::phone, "p", 3, 2);
    };
    // The local version and minimum differ here, so mixing them up would show. Peer version 1 is
    // below the local minimum 2, so the peer updates; version 2 just reaches it. A peer minimum of
    // 3 equals the local version and is accepted, while 4 exceeds it, so this device updates.
    EXPECT_EQ(judge(1, 1), (Verdict{Verdict::Incompatible{1, Update::peer}}));
    EXPECT_EQ(judge(2, 1), (Verdict{Verdict::Accepted{}}));
    EXPECT_EQ(judge(5, 3), (Verdict{Verdict::Accepted{}}));
    EXPECT_EQ(judge(5, 4), (Verdict{Verdict::Incompatible{5, Update::thisDevice}}));
}

}  // namespace
}  // namespace vesk
