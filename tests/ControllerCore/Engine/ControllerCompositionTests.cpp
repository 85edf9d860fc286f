/*
 * Checks how a controller's announced features are assembled and matched against its wire tables.
 * A composition accepts extra features only when they are exactly the set its tables require, and
 * then exposes them sorted and without repeats; otherwise it returns the wire layer's error. An
 * identity then merges such extras with the protocol's own supported features into a hello
 * message. The remaining tests cover the shared standard composition and identity equality.
 */
#include "ControllerCore/Engine/ControllerComposition.hpp"
#include "ControllerCore/Engine/ControllerIdentity.hpp"
#include "RemoteWireProtocol/WirePlatform.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"
#include "support/WireExtensionSamples.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vesk {
namespace {

// The rig table beside a second table enabled by "light-rig-v1": a set whose
// tables require exactly two features.
const WireTableSet& twoFeatureTables() {
    // Built on first use and kept for the rest of the program, so the case table can hold a plain
    // pointer to the set.
    static const WireTableSet set = [] {
        WireExtensionTable light = testing::rigTable();
        light.name = "light-rig";
        // Every command and state descriptor is switched over, so nothing in the copied table
        // still asks for the rig table's own feature. The loop works on the local copy, and the
        // set gets a fresh rig table beside it.
        for (auto* list : {&light.commands, &light.states}) {
            for (WireVariantDescriptor& descriptor : *list) descriptor.requiresFeature = "light-rig-v1";
        }
        return *WireTableSet::make(WireSchema::shared(), {testing::rigTable(), light});
    }();
    return set;
}

TEST(ControllerComposition, FeaturesMustBeExactlyThoseTheTablesRequire) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        const WireTableSet* tables;
        // Empty means make must refuse, whereas an empty vector means it must succeed and announce
        // nothing extra.
        std::optional<std::vector<std::string>> expected;
    };
    // Order and repeats in the input don't matter: light, camera, light becomes camera, light. The
    // set itself must match, so one feature missing or one too many is refused. Even
    // clock-sync-v1, which the protocol supports by itself, is refused as an extra because no
    // baseline table requires it.
    const Case cases[] = {
        {"baseline, none", {}, &WireTableSet::baseline(), std::vector<std::string>{}},
        {"baseline, any extra", {"camera-rig-v1"}, &WireTableSet::baseline(), std::nullopt},
        {"baseline, a v1 feature", {"clock-sync-v1"}, &WireTableSet::baseline(), std::nullopt},
        {"two tables, reversed and repeated",
         {"light-rig-v1", "camera-rig-v1", "light-rig-v1"},
         &twoFeatureTables(),
         std::vector<std::string>{"camera-rig-v1", "light-rig-v1"}},
        {"two tables, one missing", {"camera-rig-v1"}, &twoFeatureTables(), std::nullopt},
        {"two tables, one too many", {"camera-rig-v1", "light-rig-v1", "other-v1"}, &twoFeatureTables(), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto made = ControllerComposition::make(c.extra, *c.tables);
        // Stops the test on a mismatch, since the branches below read either the expected list or
        // the error and need the matching one to exist.
        ASSERT_EQ(made.has_value(), c.expected.has_value()) << c.name;
        if (made) {
            EXPECT_EQ(made->helloFeatures(), *c.expected) << c.name;
            EXPECT_EQ(made->wireTables(), *c.tables) << c.name;
            EXPECT_EQ(made->controllerExtension(), nullptr) << c.name;
        } else {
            // The wire layer's own refusal, passed on unchanged.
            EXPECT_EQ(made.error(), WireTableSet::composeHelloFeatures(c.extra, *c.tables).error()) << c.name;
        }
    }
}

TEST(ControllerComposition, StandardIsTheBaselineBuiltOnce) {
    const ControllerComposition& first = ControllerComposition::standard();
    // Comparing addresses shows that repeated calls return the same object; the next check
    // compares a separate copy by value.
    EXPECT_EQ(&first, &ControllerComposition::standard());
    EXPECT_EQ(ControllerComposition::copyStandard(), first);
    EXPECT_TRUE(first.helloFeatures().empty());
    EXPECT_EQ(first.wireTables(), WireTableSet::baseline());
    EXPECT_EQ(first.controllerExtension(), nullptr);
}

TEST(ControllerIdentity, HelloCarriesTheIdentityAndEveryAnnouncedFeatureOnce) {
    const ControllerIdentity identity{"0C6E1D0A-4C44-4B7B-9E53-3A1E2F6B7C11", "Stage Left", "2.4.1",
                                      std::string(WirePlatform::linux)};
    // The input covers both sources of duplicates: clock-sync-v1 is already among the supported
    // features, and camera-rig-v1 is passed twice.
    const WireHello hello = identity.makeHello({"clock-sync-v1", "camera-rig-v1", "camera-rig-v1"});

    EXPECT_EQ(hello.role, WireRole::controller);
    EXPECT_EQ(hello.deviceId, identity.deviceId);
    EXPECT_EQ(hello.deviceName, "Stage Left");
    EXPECT_EQ(hello.appVersion, "2.4.1");
    EXPECT_EQ(hello.platform, "linux");
    EXPECT_EQ(hello.protocolVersion, WireProtocol::protocolVersion());
    EXPECT_EQ(hello.minProtocolVersion, WireProtocol::minProtocolVersion());
    EXPECT_EQ(hello.heldTimelineRevision, std::nullopt);

    // Derived from the supported list, so a feature added to the protocol needs no edit here. The
    // sort is needed because the hello's features come out in sorted order and vectors compare
    // element by element.
    std::vector<std::string> expected(WireProtocol::supportedFeatures.begin(), WireProtocol::supportedFeatures.end());
    expected.push_back("camera-rig-v1");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hello.features, expected);
    EXPECT_EQ(std::count(hello.features.begin(), hello.features.end(), "clock-sync-v1"), 1);
}

TEST(ControllerIdentity, EqualOnlyWhenAllFourAgree) {
    const ControllerIdentity base{"id", "name", "1.0", "linux"};
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments. Each unequal row below changes a single field, so a field left
    // out of the comparison would make its row fail.
    EXPECT_EQ(base, (ControllerIdentity{"id", "name", "1.0", "linux"}));
    EXPECT_NE(base, (ControllerIdentity{"id", "name", "1.0", "macos"}));
    EXPECT_NE(base, (ControllerIdentity{"id", "name", "1.1", "linux"}));
    EXPECT_NE(base, (ControllerIdentity{"id", "other", "1.0", "linux"}));
    EXPECT_NE(base, (ControllerIdentity{"id2", "name", "1.0", "linux"}));
}

}  // namespace
}  // namespace vesk
