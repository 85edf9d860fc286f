/*
 * Checks how a state message is normalised, encoded and read back, and how its sequence numbers
 * and frame-rate text behave. Raw members go through WireState::make, which clamps, drops or
 * cleans them, then through toJSON into a frame that fromJSON must read back equal. The reader
 * does no such repair: it keeps what the schema let through and names the path of a bad member.
 * The sequencer carries its last accepted number from step to step, and one locale test changes a
 * process-wide default that it has to put back.
 */
#include "RemoteWireProtocol/WireState.hpp"
#include "RemoteWireProtocol/WireStateSequencer.hpp"
#include "RemoteWireProtocol/WireTakeRecording.hpp"
#include "support/WireFrameBodies.hpp"
#include "support/WireJSONFromText.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace vesk {
namespace {

constexpr double stateNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

WireState minimal() {
    return WireState{.stateSeq = 1, .deviceName = "Hero", .surface = "home"};
}

TEST(WireState, BuilderBringsNumbersIntoRange) {
    struct Case {
        std::int64_t stateSeq;
        std::int64_t beatIndex;
        std::optional<std::int64_t> beatCount;
        std::int64_t expectedSeq;
        std::int64_t expectedIndex;
        std::optional<std::int64_t> expectedCount;
    };
    // This is 2^53 - 1, the top of the range in which a double holds each integer exactly, so
    // maxSeq + 1 has to come back as maxSeq.
    constexpr std::int64_t maxSeq = 9007199254740991;
    // The index runs from -1 to 4095 but the count from 0 to 4096. In the first row -7 becomes -1
    // and 5000 becomes 4096; in the second 9000 becomes 4095 and -3 becomes 0. An absent count
    // stays absent instead of turning into 0.
    const Case cases[] = {
        {-1, -7, 5000, 0, -1, 4096},
        {std::numeric_limits<std::int64_t>::min(), 9000, -3, 0, 4095, 0},
        {maxSeq + 1, -1, std::nullopt, maxSeq, -1, std::nullopt},
        {42, 4095, 4096, 42, 4095, 4096},
        {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        WireState members = minimal();
        members.stateSeq = c.stateSeq;
        members.beatIndex = c.beatIndex;
        members.beatCount = c.beatCount;
        const WireState state = WireState::make(members);
        EXPECT_EQ(state.stateSeq, c.expectedSeq);
        EXPECT_EQ(state.beatIndex, c.expectedIndex);
        EXPECT_EQ(state.beatCount, c.expectedCount);
    }
}

// Text size and frame rate become absent when they do not fit, while finite battery and brightness
// levels move to the nearest end of 0 to 1. Brightness is not optional, so NaN needs a replacement
// value, which is 1.0.
TEST(WireState, BuilderDropsValuesTheSchemaRefusesAndClampsLevels) {
    struct Case {
        std::optional<std::int64_t> textSize;
        std::optional<double> frameRate;
        std::optional<double> battery;
        double brightness;
        std::optional<std::int64_t> expectedTextSize;
        std::optional<double> expectedFrameRate;
        std::optional<double> expectedBattery;
        double expectedBrightness;
    };
    // Text sizes 99 and 201 fall just outside 100 to 200 and vanish. Frame rate 23.976 stays, but
    // 29.97 and 30.0000001 go. Battery -0.25 becomes 0.0, yet -infinity is dropped, so clamping
    // alone would give the wrong result there.
    const Case cases[] = {
        {99, 29.97, 1.2, -0.5, std::nullopt, std::nullopt, 1.0, 0.0},
        {201, 23.976, stateNaN, stateNaN, std::nullopt, 23.976, std::nullopt, 1.0},
        {100, 24, -infinity, infinity, 100, 24, std::nullopt, 1.0},
        {200, 30.0000001, -0.25, 1.5, 200, std::nullopt, 0.0, 1.0},
        {150, 25, 0.5, 0.3, 150, 25, 0.5, 0.3},
    };
    for (const Case& c : cases) {
        WireState members = minimal();
        members.textSizePercent = c.textSize;
        members.recordFrameRate = c.frameRate;
        members.batteryLevel = c.battery;
        members.brightness = c.brightness;
        const WireState state = WireState::make(members);
        EXPECT_EQ(state.textSizePercent, c.expectedTextSize);
        EXPECT_EQ(state.recordFrameRate, c.expectedFrameRate);
        EXPECT_EQ(state.batteryLevel, c.expectedBattery);
        EXPECT_EQ(state.brightness, c.expectedBrightness);
    }
}

// A blank device name falls back to a fixed one, whereas an empty scene name becomes absent. The
// 130-character refusal is cut to 120, and the ring notice has its line break turned into a space
// and its outer spaces removed.
TEST(WireState, BuilderCleansTextsAndKeepsIdsAsGiven) {
    WireState members = minimal();
    members.deviceName = "    ";
    members.sceneName = "";
    members.actorTapRefusal = std::string(130, 'r');
    members.interruptedRingNotice = " Ring\ninterrupted ";
    members.timelineRevision = "rev:1";
    members.step = 12;
    members.currentBeatId = "b1";
    const WireState state = WireState::make(members);
    EXPECT_EQ(state.deviceName, "Vesk");
    EXPECT_EQ(state.sceneName, std::nullopt);
    EXPECT_EQ(state.actorTapRefusal, std::string(120, 'r'));
    EXPECT_EQ(state.interruptedRingNotice, "Ring interrupted");
    EXPECT_EQ(state.timelineRevision, "rev:1");
    EXPECT_EQ(state.step, 12);
    EXPECT_EQ(state.currentBeatId, "b1");
    EXPECT_EQ(state.surface, "home");
}

// The lowest index here is 0, not the -1 that a state's own beatIndex may carry, so -1 is raised
// to 0.
TEST(WireHeldDecline, BuilderClampsTheBeatIndex) {
    const WireDecline reason = WireDecline::make(WireDecline::Code::unreachable, "Out of range");
    EXPECT_EQ(WireHeldDecline::make("b9", 5000, reason).beatIndex, 4095);
    EXPECT_EQ(WireHeldDecline::make("b9", -1, reason).beatIndex, 0);
    EXPECT_EQ(WireHeldDecline::make("b9", 17, reason), (WireHeldDecline{"b9", 17, reason}));
}

TEST(WireState, FullStateReadsBackEqualAfterTheSchema) {
    WireState members{
        .stateSeq = 88,
        .deviceName = "Hero phone",
        .sceneName = "Kitchen",
        .timelineRevision = "rev:3",
        .step = 14,
        .beatIndex = 2,
        .beatCount = 9,
        .currentBeatId = "b2",
        .nextBeatId = "b3",
        .surface = "messages",
        .textSizePercent = 120,
        .isBlackScreen = true,
        .isBlackOverlay = false,
        .takeState = WireTakeState::sheetOpen,
        .takeID = "take_4",
        .recordFrameRate = 23.976,
        .hasAdvancedFromSceneStart = true,
        .actorTapRefusal = "Locked",
        .interruptedRingNotice = "Ring cut short",
        .batteryLevel = 0.42,
        .isCharging = false,
        .isMuted = true,
        .keyboardClicks = false,
        .brightness = 0.7,
        .colorGrading = WireColorGrading::make(0.1, 0.2, -0.3, 45, 0, 1.2, 0.1),
        .isVFXMode = true,
        .vfxSettings =
            WireVFXSettings::make(WireVFXBackgroundPreset::blue, WireColorRGBA::make(0, 0, 1, 1),
                                  WireVFXMarkerShape::square, WireColorRGBA::make(1, 1, 1, 1), 80, true, true),
        .streamSettings = WireStreamSettings::make(720, 15, 50),
        .maps = WireMapsTelemetry::make(true, 0.25, 2),
        .vfxMarks = WireVFXMarksTelemetry::make(3, 10, true),
        .heldDecline =
            WireHeldDecline::make("b3", 3, WireDecline::make(WireDecline::Code::requirementUnmet, "Needs Wi-Fi")),
        .inRemoteMode = false,
    };
    const WireState state = WireState::make(members);
    // Each member is already in range, so make must hand them back untouched.
    EXPECT_EQ(state, members);
    const auto received = testing::receivedFrame("state", state.toJSON());
    ASSERT_TRUE(received.has_value());
    // The state sets 32 members, optional ones included, and the type tag makes 33. A new member
    // has to be set above and counted here, or the round trip would not cover it.
    EXPECT_EQ(received->object()->size(), 33u);  // every member and "type"
    EXPECT_EQ(WireState::fromJSON(*received), state);
}

TEST(WireState, ReadsAReceivedBodyWithoutNormalising) {
    // A revision without a step is the schema's to allow and the engine's to
    // refuse to aim at; the reader takes it as it is.
    const WireJSONValue body = wireJSONFromText(R"({"type":"state","stateSeq":3,"deviceName":"P","beatIndex":-1,
        "surface":"home","isBlackScreen":false,"isBlackOverlay":false,"isMuted":false,"brightness":0,
        "colorGrading":{"contrast":0,"saturation":0,"brightness":0,"hueRotation":0,"temperature":0,"gamma":1,
        "whitePoint":0},"isVFXMode":false,"timelineRevision":"rev:1","textSizePercent":100,"takeState":"idle"})");
    ASSERT_TRUE(WireSchema::shared().validateFrame(body).has_value());
    const auto state = WireState::fromJSON(body);
    ASSERT_TRUE(state.has_value()) << state.error().text();
    EXPECT_EQ(state->timelineRevision, "rev:1");
    EXPECT_EQ(state->step, std::nullopt);
    EXPECT_EQ(state->brightness, 0);
    EXPECT_EQ(state->takeState, WireTakeState::idle);
    EXPECT_EQ(state->colorGrading, WireColorGrading::neutral);

    // Each bad body is a copy of the good one with one member spoiled, so the error has one cause.
    // Nested names in the path are joined with a dot.
    WireJSONValue badTake = body;
    badTake.object()->set("takeState", "paused");
    EXPECT_EQ(WireState::fromJSON(badTake).error(), (WireDecodingError{"takeState", "unknown value"}));
    WireJSONValue badGrading = body;
    badGrading.object()->find("colorGrading")->object()->erase("gamma");
    EXPECT_EQ(WireState::fromJSON(badGrading).error(), (WireDecodingError{"colorGrading.gamma", "missing"}));
}

// A number must be strictly greater than the last accepted one, with gaps allowed. Before the
// first call there is no last number, so 0 is accepted once and then refused as a repeat. The
// refused 3 leaves lastSeq at 5; storing it would let a stale 4 pass afterwards.
TEST(WireStateSequencer, AcceptsOnlyRisingSequenceNumbers) {
    WireStateSequencer sequencer;
    EXPECT_EQ(sequencer.lastSeq, std::nullopt);
    const struct {
        std::int64_t seq;
        bool accepted;
        std::int64_t lastSeq;
    } steps[] = {{0, true, 0}, {0, false, 0}, {5, true, 5}, {3, false, 5}, {6, true, 6}};
    for (const auto& step : steps) {
        EXPECT_EQ(sequencer.accept(step.seq), step.accepted) << step.seq;
        EXPECT_EQ(sequencer.lastSeq, step.lastSeq);
    }
}

TEST(WireTakeRecording, FrameRateTextFollowsTheLocale) {
    struct Case {
        double rate;
        const char* locale;
        const char* expected;
    };
    // The text keeps up to three decimals, rounds the rest and drops trailing zeros: 12345.6789
    // gives 12345.679 and 30.0004 gives 30. The decimal mark follows the locale, but digits are
    // not grouped, so 12345 in de_DE has no separator.
    const Case cases[] = {
        {23.976, "en_US", "23.976"}, {24, "en_US", "24"},       {25.5, "en_GB", "25.5"},
        {23.976, "de_DE", "23,976"}, {29.97, "fr_FR", "29,97"}, {12345.6789, "en_US", "12345.679"},
        {12345, "de_DE", "12345"},   {30.0004, "en_US", "30"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WireTakeRecording::frameRateText(c.rate, c.locale), c.expected) << c.rate << " " << c.locale;
    }
}

TEST(WireTakeRecording, FrameRateTextUsesTheCurrentLocale) {
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    const std::string german = WireTakeRecording::frameRateText(23.976);
    // The default locale is shared by the whole process, so it goes back before the comparison;
    // the German text is already held in its own string.
    icu::Locale::setDefault(previous, status);
    EXPECT_EQ(german, "23,976");
}

}  // namespace
}  // namespace vesk
