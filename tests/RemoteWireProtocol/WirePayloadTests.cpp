/*
 * Feeds out-of-range, non-finite and malformed input to the wire payload types and compares what
 * comes out with literal values. The make functions repair bad numbers instead of refusing them,
 * so the clamping tests state both the bounds and the fallback for NaN and infinity. The fromJSON
 * functions do refuse, and the decoding test checks the member path and the reason they report.
 * The remaining tests cover the modifier bits, the cleaning of key text, the JSON of gestures and
 * the speed presets. The tests share only the two constants below, so they can run in any order.
 */
#include "RemoteWireProtocol/WireColorGrading.hpp"
#include "RemoteWireProtocol/WireGesture.hpp"
#include "RemoteWireProtocol/WireKeyboardEvent.hpp"
#include "RemoteWireProtocol/WireMapsTelemetry.hpp"
#include "RemoteWireProtocol/WireStreamSettings.hpp"
#include "RemoteWireProtocol/WireVFXMarksTelemetry.hpp"
#include "RemoteWireProtocol/WireVFXSettings.hpp"
#include "support/WireCanonicalRoundTrip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace {

// NaN compares unequal to everything, itself included, so an equality check on a result passes
// only if the NaN was replaced by a number.
constexpr double payloadNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(WirePayloadClamping, ColorGrading) {
    EXPECT_EQ(
        WireColorGrading::make(payloadNaN, payloadNaN, payloadNaN, payloadNaN, payloadNaN, payloadNaN, payloadNaN),
        WireColorGrading::neutral);
    // An infinity counts as no value and gives the neutral one, not the nearest bound: gamma gets
    // -inf here and must become 1, while a finite 0 below becomes 0.5.
    EXPECT_EQ(WireColorGrading::make(inf, -inf, inf, -inf, inf, -inf, inf), WireColorGrading::neutral);
    // Finite values stop at the nearest bound. Hue is clamped and not wrapped round the circle:
    // -500 becomes -180, where wrapping would give -140.
    const WireColorGrading clamped = WireColorGrading::make(3, -3, 1.5, -500, -2, 0, 2);
    EXPECT_EQ(clamped, (WireColorGrading{.contrast = 1,
                                         .saturation = -1,
                                         .brightness = 1,
                                         .hueRotation = -180,
                                         .temperature = -1,
                                         .gamma = 0.5,
                                         .whitePoint = 1}));
    // The opposite ends of three ranges: hue stops at 180, gamma at 2 and white point at 0, which
    // with the case above gives gamma the range 0.5 to 2.
    const WireColorGrading high = WireColorGrading::make(0, 0, 0, 181, 0, 9, -1);
    EXPECT_EQ(high.hueRotation, 180);
    EXPECT_EQ(high.gamma, 2);
    EXPECT_EQ(high.whitePoint, 0);
    EXPECT_EQ(WireColorGrading::neutral.gamma, 1);
}

TEST(WirePayloadClamping, StreamSettings) {
    // Zeros and oversized values together show the inclusive ranges: width 160 to 3840, frame rate
    // 1 to 60, quality 1 to 100.
    EXPECT_EQ(WireStreamSettings::make(0, 0, 0), (WireStreamSettings{160, 1, 1}));
    EXPECT_EQ(WireStreamSettings::make(10000, 120, 500), (WireStreamSettings{3840, 60, 100}));
    // The smallest 64-bit integer must clamp like any other low value, so the clamp may not negate
    // or subtract from it first. The quality of 100 sits on its bound and is kept.
    EXPECT_EQ(WireStreamSettings::make(std::numeric_limits<std::int64_t>::min(), -1, 100),
              (WireStreamSettings{160, 1, 100}));
    EXPECT_EQ(WireStreamSettings::defaultSettings, (WireStreamSettings{540, 10, 35}));
    EXPECT_EQ(WireStreamSettings::feature, "stream-settings-v1");
}

TEST(WirePayloadClamping, ColorsPointsAndMarkerSize) {
    // The fallback differs by channel: a non-finite r, g or b becomes 0, but a non-finite alpha
    // becomes 1, so a broken colour stays opaque.
    EXPECT_EQ(WireColorRGBA::make(payloadNaN, 2, -1, payloadNaN), (WireColorRGBA{0, 1, 0, 1}));
    EXPECT_EQ(WireColorRGBA::make(inf, 0.5, -inf, -inf), (WireColorRGBA{0, 0.5, 0, 1}));
    EXPECT_EQ(WirePoint::make(-0.5, payloadNaN), (WirePoint{0, 0}));
    // A finite 1.5 goes to the upper bound 1, whereas infinity goes to 0, the same fallback as
    // NaN.
    EXPECT_EQ(WirePoint::make(1.5, inf), (WirePoint{1, 0}));

    // Fixes every argument but the marker size, so the checks below can differ in nothing else.
    const auto settings = [](double markerSize) {
        return WireVFXSettings::make(WireVFXBackgroundPreset::blue, WireColorRGBA{}, WireVFXMarkerShape::square,
                                     WireColorRGBA{}, markerSize, true, false);
    };
    // Infinity gives the fallback 60 and not the upper bound 200, which a finite 250 does reach.
    EXPECT_EQ(settings(inf).markerSize, 60);
    EXPECT_EQ(settings(payloadNaN).markerSize, 60);
    EXPECT_EQ(settings(5).markerSize, 20);
    EXPECT_EQ(settings(250).markerSize, 200);
    EXPECT_EQ(settings(42.5).markerSize, 42.5);

    // Only the marker size is brought into range; colours are the caller's.
    const WireColorRGBA unclamped{2, -1, 0.5, 7};
    const WireVFXSettings kept = WireVFXSettings::make(WireVFXBackgroundPreset::brown, unclamped,
                                                       WireVFXMarkerShape::plus, unclamped, 30, false, true);
    EXPECT_EQ(kept.backgroundColor, unclamped);
    EXPECT_EQ(kept.markerColor, unclamped);
    EXPECT_EQ(kept.backgroundPreset, WireVFXBackgroundPreset::brown);
    EXPECT_EQ(kept.markerShape, WireVFXMarkerShape::plus);
    // The two flags have opposite values here, and the reverse of those in the lambda above, so
    // exchanging them inside make would fail.
    EXPECT_FALSE(kept.proximityEnabled);
    EXPECT_TRUE(kept.markersEnabled);
}

TEST(WirePayloadClamping, MapsTelemetry) {
    // A speed that is left out stays absent and its key is not written at all, which is different
    // from a speed that was given but is unusable.
    const WireMapsTelemetry noSpeed = WireMapsTelemetry::make(true, 0.5);
    EXPECT_EQ(noSpeed.speed, std::nullopt);
    EXPECT_EQ(testing::canonicalText(noSpeed.toJSON()), R"({"isPaused":true,"progress":0.5})");
    // Once a speed is given it is kept within 0.1 to 16, and NaN becomes normal speed, 1.
    EXPECT_EQ(WireMapsTelemetry::make(false, 0.5, 0).speed, 0.1);
    EXPECT_EQ(WireMapsTelemetry::make(false, 0.5, payloadNaN).speed, 1);
    EXPECT_EQ(WireMapsTelemetry::make(false, 0.5, 99).speed, 16);
    EXPECT_EQ(WireMapsTelemetry::make(false, 2, 1).progress, 1);
    EXPECT_EQ(WireMapsTelemetry::make(false, payloadNaN, 1).progress, 0);
}

TEST(WirePayloadClamping, VFXMarksKeepTheCursorWithinTheCount) {
    struct Case {
        std::int64_t cursor;
        std::int64_t markCount;
        std::int64_t expectedCursor;
        std::int64_t expectedCount;
    };
    // The count is clamped to 0 to 1024 first and the cursor then to 0 to that new count. For {4,
    // -5} the count becomes 0, which pulls the cursor from 4 to 0; clamping against the raw count
    // would go wrong there. A cursor equal to the count is allowed, as {5, 3} giving 3 shows.
    const Case cases[] = {
        {5, 3, 3, 3}, {0, 2000, 0, 1024}, {2000, 2000, 1024, 1024}, {-1, 10, 0, 10}, {4, -5, 0, 0}, {2, 3, 2, 3},
    };
    for (const Case& c : cases) {
        const WireVFXMarksTelemetry marks = WireVFXMarksTelemetry::make(c.cursor, c.markCount, true);
        EXPECT_EQ(marks.cursor, c.expectedCursor) << c.cursor << "/" << c.markCount;
        EXPECT_EQ(marks.markCount, c.expectedCount) << c.cursor << "/" << c.markCount;
    }
}

TEST(WireKeyModifiers, EveryWayOfMakingASetKeepsFourBits) {
    // 31 is binary 11111; the fifth bit is dropped and 15 remains.
    const WireKeyModifiers all(31);
    EXPECT_EQ(all.rawValue(), 15);
    EXPECT_EQ(all, (WireKeyModifiers{WireKeyModifiers::shift, WireKeyModifiers::control, WireKeyModifiers::option,
                                     WireKeyModifiers::command}));
    // 16 has no bit among the low four, so it becomes the empty set and the union adds nothing.
    EXPECT_EQ(WireKeyModifiers::shift.unioned(WireKeyModifiers(16)), WireKeyModifiers::shift);
    EXPECT_EQ(WireKeyModifiers(-1).rawValue(), 15);
    // The argument is masked before the operation: 0x13 keeps 3, and 15 with bits 1 and 2 flipped
    // is 12.
    EXPECT_EQ(all.symmetricDifference(WireKeyModifiers(0x13)).rawValue(), 12);
    EXPECT_EQ(all.subtracting(WireKeyModifiers::control).rawValue(), 13);
    // 0x3C is binary 111100, of which 12 is kept, so the intersection with 15 is 12.
    EXPECT_EQ(all.intersection(WireKeyModifiers(0x3C)).rawValue(), 12);

    WireKeyModifiers set;
    set.insert(WireKeyModifiers(0x21));
    EXPECT_EQ(set, WireKeyModifiers::shift);
    EXPECT_TRUE(set.contains(WireKeyModifiers::shift));
    EXPECT_FALSE(set.contains(WireKeyModifiers::option));
    set.remove(WireKeyModifiers::shift);
    EXPECT_EQ(set.rawValue(), 0);

    // Reading accepts any integer and keeps its low bits; a fraction is no
    // integer.
    EXPECT_EQ(WireKeyModifiers::fromJSON(17), WireKeyModifiers::shift);
    // The low four bits of -16 in two's complement are all zero, so a negative integer is accepted
    // and gives the empty set.
    EXPECT_EQ(WireKeyModifiers::fromJSON(-16), WireKeyModifiers());
    EXPECT_FALSE(WireKeyModifiers::fromJSON(1.5).has_value());
    EXPECT_FALSE(WireKeyModifiers::fromJSON(true).has_value());
}

TEST(WireKeyboardEvent, KeyTextIsCleanedToThirtyTwoBytes) {
    // Returns the cleaned key, or nothing when make refuses the text, and checks on the way that
    // the modifiers and the key-down flag arrive unchanged.
    const auto key = [](std::string_view text) -> std::optional<std::string> {
        const auto event = WireKeyboardEvent::make(text, WireKeyModifiers::command, true);
        if (!event) return std::nullopt;
        EXPECT_EQ(event->modifiers, WireKeyModifiers::command);
        EXPECT_TRUE(event->isKeyDown);
        return event->key;
    };
    // The space key has to survive the trimming that reduces three spaces to nothing and gets them
    // refused.
    EXPECT_EQ(key(WireKeyboardEvent::spaceKey), " ");
    EXPECT_EQ(key("   "), std::nullopt);
    EXPECT_EQ(key(""), std::nullopt);
    EXPECT_EQ(key("\t\n"), std::nullopt);
    EXPECT_EQ(key(" a "), "a");
    EXPECT_EQ(key(WireKeyboardEvent::upArrowKey), "upArrow");
    // 20 two-byte letters: 16 fit in 32 bytes, and none is split.
    std::string forty;
    for (int i = 0; i < 20; ++i) forty += "\xC3\xA9";
    EXPECT_EQ(key(forty), forty.substr(0, 32));
    // 3 + 13 × 3 bytes: the character that would cross 32 bytes goes whole.
    std::string euros;
    for (int i = 0; i < 13; ++i) euros += "\xE2\x82\xAC";
    // After \"abc\", nine characters of three bytes reach 30 bytes and a tenth would reach 33, so
    // 27 bytes of the repeated text are kept.
    EXPECT_EQ(key("abc" + euros), "abc" + euros.substr(0, 27));
}

TEST(WireGesture, JSONFormsOfBothPhases) {
    const WireGesture cancelled{WireGesture::Cancelled{}};
    EXPECT_EQ(testing::canonicalText(cancelled.toJSON()), R"({"phase":"cancelled"})");
    const WireGesture tap{WireGesture::Ended{WirePoint{0.5, 0.5}, WirePoint{0.5, 0.5}}};
    EXPECT_EQ(testing::canonicalText(tap.toJSON()),
              R"({"end":{"x":0.5,"y":0.5},"phase":"ended","start":{"x":0.5,"y":0.5}})");
    EXPECT_EQ(WireGesture::fromJSON(tap.toJSON()), tap);
    EXPECT_EQ(WireGesture::fromJSON(cancelled.toJSON()), cancelled);
    EXPECT_EQ(fromRawValue<WireGesture::Key>("start"), WireGesture::Key::start);
    // Raw names are matched with their case, so a capital letter makes the phase unknown.
    EXPECT_EQ(fromRawValue<WireGesture::Phase>("Ended"), std::nullopt);
}

TEST(WirePayloadDecoding, RefusesMissingMembersWrongTypesAndUnknownNames) {
    const WireJSONValue color = WireColorRGBA{}.toJSON();
    // A valid object to copy from. Each bad copy below changes one member, so the reported path
    // can have one cause only.
    WireJSONObject settings = *WireVFXSettings{}.toJSON().object();
    struct Case {
        const char* name;
        Expected<bool, WireDecodingError> decoded;
        WireDecodingError expected;
    };
    // Drops the decoded value and keeps the error, which lets results of different payload types
    // share one table.
    const auto decodes = [](auto result) -> Expected<bool, WireDecodingError> {
        if (!result) return Unexpected(result.error());
        return true;
    };
    WireJSONObject badPreset = settings;
    badPreset.set("backgroundPreset", "Green");
    WireJSONObject badColor = settings;
    badColor.set("markerColor", WireJSONObject{{"r", 0}, {"g", 0}, {"b", "0"}, {"a", 1}});
    WireJSONObject missingSize = settings;
    missingSize.erase("markerSize");
    // Paths of nested members are joined with dots, as in markerColor.b. In the \"ended\" case a
    // colour stands where a point belongs and the end is absent too; start.x is reported, so start
    // is read first and the first error ends the decoding. No type is converted: 0 is no bool,
    // \"1\" is no number and 540.5 is no integer.
    const Case cases[] = {
        {"array", decodes(WireColorRGBA::fromJSON(WireJSONArray{})), {"", "expected object"}},
        {"preset", decodes(WireVFXSettings::fromJSON(badPreset)), {"backgroundPreset", "unknown value"}},
        {"nested", decodes(WireVFXSettings::fromJSON(badColor)), {"markerColor.b", "expected number"}},
        {"missing", decodes(WireVFXSettings::fromJSON(missingSize)), {"markerSize", "missing"}},
        {"bool",
         decodes(WireMapsTelemetry::fromJSON(WireJSONObject{{"isPaused", 0}, {"progress", 0}})),
         {"isPaused", "expected bool"}},
        {"integer",
         decodes(WireStreamSettings::fromJSON(WireJSONObject{{"width", 540.5}, {"fps", 10}, {"quality", 35}})),
         {"width", "expected integer"}},
        {"phase", decodes(WireGesture::fromJSON(WireJSONObject{{"phase", "began"}})), {"phase", "unknown value"}},
        {"ended",
         decodes(WireGesture::fromJSON(WireJSONObject{{"phase", "ended"}, {"start", color}})),
         {"start.x", "missing"}},
        {"speed",
         decodes(WireMapsTelemetry::fromJSON(WireJSONObject{{"isPaused", true}, {"progress", 0}, {"speed", "1"}})),
         {"speed", "expected number"}},
    };
    for (const Case& c : cases) {
        // Stops here if decoding succeeded, because the next line reads an error that would not
        // exist.
        ASSERT_FALSE(c.decoded.has_value()) << c.name;
        EXPECT_EQ(c.decoded.error(), c.expected) << c.name << ": " << c.decoded.error().text();
    }
}

TEST(WireMapsSpeed, StepsThroughThePresets) {
    using WireMapsSpeed::Direction;
    struct Case {
        Direction direction;
        double from;
        std::optional<double> expected;
    };
    // A step goes to the next preset in its direction, or to nothing past 0.25 and 8. Values in
    // between need not be presets: 0.3 steps down to 0.25. A value within a tiny distance of a
    // preset counts as that preset, so 1.9999999999 goes up to 4 and not to 2. NaN and infinity
    // step as if from 1.
    const Case cases[] = {
        {Direction::faster, 1, 2},
        {Direction::slower, 1, 0.5},
        {Direction::faster, 8, std::nullopt},
        {Direction::slower, 0.3, 0.25},
        {Direction::slower, 16, 8},
        {Direction::slower, 100, 8},
        {Direction::faster, inf, 2},
        {Direction::faster, payloadNaN, 2},
        {Direction::slower, 0.25, std::nullopt},
        {Direction::slower, 0.2500000001, std::nullopt},
        {Direction::faster, 0.05, 0.25},
        {Direction::faster, 1.9999999999, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WireMapsSpeed::step(c.direction, c.from), c.expected)
            << (c.direction == Direction::faster ? "faster from " : "slower from ") << c.from;
    }
}

TEST(WireMapsSpeed, PercentTextsAndClamp) {
    struct Case {
        double multiplier;
        const char* text;
    };
    // The multiplier is clamped before it is formatted, so 0.05 reads 10% and 20 reads 1600%.
    // 0.125 is 12.5 percent and must round up to 13; rounding halves to even would give 12.
    const Case cases[] = {{0.25, "25%"},        {1, "100%"},    {0.05, "10%"}, {20, "1600%"},
                          {payloadNaN, "100%"}, {-inf, "100%"}, {0.125, "13%"}};
    for (const Case& c : cases) EXPECT_EQ(WireMapsSpeed::percentText(c.multiplier), c.text) << c.multiplier;
    EXPECT_EQ(WireMapsSpeed::label(2), "Speed 200%");
    EXPECT_EQ(WireMapsSpeed::clamp(payloadNaN), 1);
    EXPECT_EQ(WireMapsSpeed::clamp(0), 0.1);
    EXPECT_EQ(WireMapsSpeed::clamp(17), 16);
}

}  // namespace
}  // namespace vesk
