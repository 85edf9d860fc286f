/*
 * Pins down the command vocabulary by example: the names and groups of the kinds, the JSON keys
 * each command writes, the errors its decoder gives, and when a cue counts as stale. Most tests
 * walk over all 28 kinds and take a ready command for each from the shared samples. A command is
 * written with toJSON and read back with fromJSON, and whole requests also pass the schema. No
 * state is shared between the tests, so they can run in any order.
 */
#include "Foundation/Uuid.hpp"
#include "RemoteWireProtocol/WireCommand.hpp"
#include "RemoteWireProtocol/WireCommandRequest.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"
#include "support/WireCanonicalRoundTrip.hpp"
#include "support/WireCommandSamples.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Kind = WireCommandKind;

// The value must be an object, since the result of object() is dereferenced unchecked. A set makes
// the comparison independent of the order in which keys were written.
std::set<std::string> keysOf(const WireJSONValue& value) {
    std::set<std::string> keys;
    for (const auto& member : *value.object()) keys.insert(member.key);
    return keys;
}

TEST(WireCommandKind, WireNamesAreExactAndRoundTrip) {
    const auto kinds = allCases<Kind>();
    ASSERT_EQ(kinds.size(), 28u);
    EXPECT_EQ(kinds.front(), Kind::go);
    EXPECT_EQ(kinds.back(), Kind::setControlled);
    for (Kind kind : kinds) EXPECT_EQ(fromRawValue<Kind>(rawValue(kind)), kind) << rawValue(kind);
    EXPECT_EQ(rawValue(Kind::setVFXSettings), "setVFXSettings");
    // Lookup is strict: a different case or a trailing space already makes a name unknown.
    // "extCommand" is refused too, so it is not one of these kinds.
    for (const char* text : {"Go", "go ", "", "setvfxmode", "extCommand"}) {
        EXPECT_EQ(fromRawValue<Kind>(text), std::nullopt) << text;
    }
}

// The groups nest. The 6 input and route kinds are all taps, and the 10 taps all belong to the 18
// cue-timed kinds. The 8 cue-timed kinds that are not taps are the 5 that move the beat plus
// recordTake, finishTake and blackScreen. The other 10 kinds stay valid however late they arrive.
TEST(WireCommandKind, Classifications) {
    const std::set<Kind> cue = {
        Kind::go,         Kind::stepBack,       Kind::reset,       Kind::jump,          Kind::skip,
        Kind::recordTake, Kind::finishTake,     Kind::blackScreen, Kind::setBrightness, Kind::adjustTextScale,
        Kind::setVFXMode, Kind::setVFXSettings, Kind::keyboard,    Kind::touch,         Kind::mapsPause,
        Kind::mapsResume, Kind::mapsSeek,       Kind::mapsSpeed};
    const std::set<Kind> taps = {Kind::setBrightness, Kind::adjustTextScale, Kind::setVFXMode, Kind::setVFXSettings,
                                 Kind::keyboard,      Kind::touch,           Kind::mapsPause,  Kind::mapsResume,
                                 Kind::mapsSeek,      Kind::mapsSpeed};
    const std::set<Kind> inputOrRoute = {Kind::keyboard,   Kind::touch,    Kind::mapsPause,
                                         Kind::mapsResume, Kind::mapsSeek, Kind::mapsSpeed};
    const std::set<Kind> moving = {Kind::go, Kind::stepBack, Kind::reset, Kind::jump, Kind::skip};
    ASSERT_EQ(cue.size(), 18u);
    for (Kind kind : allCases<Kind>()) {
        SCOPED_TRACE(std::string(rawValue(kind)));
        // Both directions are checked for each kind, so a kind wrongly added to a group fails just
        // like one left out.
        EXPECT_EQ(requiresCueTiming(kind), cue.contains(kind));
        EXPECT_EQ(isTap(kind), taps.contains(kind));
        EXPECT_EQ(isInputOrRoute(kind), inputOrRoute.contains(kind));
        EXPECT_EQ(movesBeat(kind), moving.contains(kind));
        // Every tap goes stale with its cue.
        EXPECT_TRUE(!isTap(kind) || requiresCueTiming(kind));
    }
    // Only some kinds have an allowance, and reset has none here. Callers have to handle the empty
    // result.
    EXPECT_EQ(processingAllowance(Kind::recordTake), 60);
    EXPECT_EQ(processingAllowance(Kind::finishTake), 180);
    EXPECT_EQ(processingAllowance(Kind::reset), std::nullopt);
}

// The key sets are compared whole, so an extra key fails as well as a missing one. Reading the
// JSON back then shows that those keys are enough to rebuild the command.
TEST(WireCommand, EachKindWritesExactlyItsPayloadKeys) {
    const std::set<std::string> target = {"kind", "expectedBeatId", "expectedStep", "timelineRevision"};
    const std::vector<std::pair<Kind, std::set<std::string>>> cases = {
        {Kind::go, target},
        {Kind::stepBack, target},
        {Kind::jump, target},
        {Kind::skip, target},
        {Kind::reset, {"kind", "timelineRevision"}},
        {Kind::recordTake, {"kind", "timelineRevision"}},
        {Kind::finishTake, {"kind", "takeID"}},
        {Kind::setRecordFrameRate, {"kind", "frameRate"}},
        {Kind::blackScreen, {"kind", "enabled"}},
        {Kind::setBrightness, {"kind", "level"}},
        {Kind::setMute, {"kind", "muted"}},
        {Kind::setKeyboardClicks, {"kind", "enabled"}},
        {Kind::setColorGrading, {"kind", "grading"}},
        {Kind::adjustTextScale, {"kind", "delta"}},
        {Kind::setVFXMode, {"kind", "enabled"}},
        {Kind::setVFXSettings, {"kind", "settings"}},
        {Kind::keyboard, {"kind", "event"}},
        {Kind::touch, {"kind", "gesture"}},
        {Kind::streamQuality, {"kind", "width", "fps", "quality"}},
        {Kind::mapsSeek, {"kind", "progress"}},
        {Kind::mapsSpeed, {"kind", "multiplier"}},
        {Kind::setDisplayName, {"kind", "name"}},
        {Kind::setControlled, {"kind", "controlled"}},
        {Kind::resync, {"kind"}},
        {Kind::streamStart, {"kind"}},
        {Kind::streamStop, {"kind"}},
        {Kind::mapsPause, {"kind"}},
        {Kind::mapsResume, {"kind"}},
    };
    // A new kind without a row in the table stops the test here instead of going unchecked.
    ASSERT_EQ(cases.size(), allCases<Kind>().size());
    for (const auto& [kind, keys] : cases) {
        const WireCommand command = testing::sampleCommand(kind);
        SCOPED_TRACE(std::string(rawValue(kind)));
        EXPECT_EQ(command.kind(), kind);
        const WireJSONValue json = command.toJSON();
        EXPECT_EQ(keysOf(json), keys);
        EXPECT_EQ(*json.object()->find("kind"), WireJSONValue(rawValue(kind)));
        EXPECT_EQ(WireCommand::fromJSON(json), command);
    }
    // Canonical text sorts the keys, which puts fps before kind although the sets above list kind
    // first, and it has no spaces.
    EXPECT_EQ(testing::canonicalText(testing::sampleCommand(Kind::streamQuality).toJSON()),
              R"({"fps":10,"kind":"streamQuality","quality":35,"width":540})");
}

// Every request the builder makes, with the cue timing and maps target the
// engine attaches, is a valid frame whose command reads back equal.
TEST(WireCommandRequest, EveryKindBuildsASchemaValidFrame) {
    // The negative offset stands for a phone clock behind the controller's. 0.004 has no exact
    // binary form, so it reads back equal only if enough digits are written.
    const WireCueTiming cue{.pressedAt = 12.25, .phoneOffset = -3600.5, .uncertainty = 0.004};
    const WireMapsTarget maps{.timelineRevision = "rev:1", .step = 7};
    for (Kind kind : allCases<Kind>()) {
        SCOPED_TRACE(std::string(rawValue(kind)));
        // Cue timing goes only to kinds that require it. The maps target goes to the input and
        // route kinds minus keyboard and touch, which leaves mapsPause, mapsResume, mapsSeek and
        // mapsSpeed.
        const WireCommandRequest request = WireCommandRequest::make(
            testing::sampleCommand(kind), requiresCueTiming(kind) ? std::optional(cue) : std::nullopt,
            isInputOrRoute(kind) && kind != Kind::keyboard && kind != Kind::touch ? std::optional(maps) : std::nullopt);
        const std::optional<WireJSONValue> received =
            testing::canonicalRoundTrip(testing::commandRequestFrame(request));
        ASSERT_TRUE(received.has_value());
        const auto type = WireSchema::shared().validateFrame(*received);
        ASSERT_TRUE(type.has_value()) << type.error().text();
        EXPECT_EQ(*type, "commandRequest");
        const WireJSONObject& frame = *received->object();
        EXPECT_EQ(WireCommand::fromJSON(*frame.find("command")), request.command);
        if (request.cueTiming) {
            EXPECT_EQ(WireCueTiming::fromJSON(*frame.find("cueTiming")), cue);
        } else {
            // An absent option has to leave its key out altogether; a key holding null would fail
            // here.
            EXPECT_FALSE(frame.contains("cueTiming"));
        }
        if (request.mapsTarget) {
            EXPECT_EQ(WireMapsTarget::fromJSON(*frame.find("mapsTarget")), maps);
        } else {
            EXPECT_FALSE(frame.contains("mapsTarget"));
        }
    }
}

TEST(WireCommandRequest, FreshIdsAreUpperCaseUUIDs) {
    const WireCommandRequest first = WireCommandRequest::make({WireCommand::Resync{}});
    const WireCommandRequest second = WireCommandRequest::make({WireCommand::Resync{}});
    EXPECT_EQ(first.id.size(), 36u);
    EXPECT_NE(first.id, second.id);
    // Parsing the id and writing it again in upper case must give back the same 36 characters,
    // which checks form and letter case in one step.
    const std::optional<Uuid> parsed = Uuid::parse(first.id);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->upperText(), first.id);

    // The copy keeps the same id, so the inequality shows that comparing requests looks at more
    // than the id.
    WireCommandRequest withTarget = first;
    withTarget.mapsTarget = WireMapsTarget{"rev:1", 0};
    EXPECT_NE(withTarget, first);
}

TEST(WireCommand, DecoderReadsOnlyTheKeysOfItsKind) {
    // The surplus level is ignored, since it is no key of setMute.
    EXPECT_EQ(WireCommand::fromJSON(WireJSONObject{{"kind", "setMute"}, {"muted", true}, {"level", 0.5}}),
              (WireCommand{WireCommand::SetMute{true}}));
    struct Case {
        WireJSONValue json;
        WireDecodingError expected;
    };
    // Each error names the field and the problem. Nothing is converted on the way: the text "10"
    // is not taken as 10, and 1.5 is not rounded to a step. Errors inside a nested object put its
    // key in front, as in grading.contrast, so the sender can find the field.
    const Case cases[] = {
        {WireJSONObject{{"kind", "setMute"}}, {"muted", "missing"}},
        {WireJSONObject{{"muted", true}}, {"kind", "missing"}},
        {WireJSONObject{{"kind", 3}}, {"kind", "expected string"}},
        {WireJSONObject{{"kind", "Go"}}, {"kind", "unknown value"}},
        {WireJSONObject{{"kind", "go"}, {"expectedBeatId", "b"}, {"expectedStep", 1.5}, {"timelineRevision", "r"}},
         {"expectedStep", "expected integer"}},
        {WireJSONObject{{"kind", "setColorGrading"}, {"grading", WireJSONObject{}}}, {"grading.contrast", "missing"}},
        {WireJSONObject{{"kind", "touch"}, {"gesture", WireJSONObject{{"phase", "ended"}}}},
         {"gesture.start", "missing"}},
        {WireJSONObject{{"kind", "streamQuality"}, {"width", 540}, {"fps", "10"}, {"quality", 35}},
         {"fps", "expected integer"}},
        {WireJSONValue("go"), {"", "expected object"}},
    };
    for (const Case& c : cases) {
        const auto decoded = WireCommand::fromJSON(c.json);
        ASSERT_FALSE(decoded.has_value()) << c.expected.text();
        EXPECT_EQ(decoded.error(), c.expected) << decoded.error().text();
    }
}

TEST(WireCommand, BeatTargetsTouchesAndEquality) {
    for (Kind kind : allCases<Kind>()) {
        const bool hasTarget = kind == Kind::go || kind == Kind::stepBack || kind == Kind::jump || kind == Kind::skip;
        EXPECT_EQ(testing::sampleCommand(kind).beatTarget().has_value(), hasTarget) << rawValue(kind);
    }
    EXPECT_EQ(testing::sampleCommand(Kind::skip).beatTarget()->expectedStep, 7);

    // A cancelled gesture cannot become a touch command, so callers of makeTouch must check for an
    // empty result. An ended one is wrapped unchanged.
    EXPECT_EQ(WireCommand::makeTouch(WireGesture{WireGesture::Cancelled{}}), std::nullopt);
    const WireGesture swipe{WireGesture::Ended{WirePoint{0, 0}, WirePoint{1, 1}}};
    EXPECT_EQ(WireCommand::makeTouch(swipe), (WireCommand{WireCommand::Touch{swipe}}));

    // Numbers are compared as doubles, so a command holding NaN is not even equal to itself, and a
    // search for it by equality would never succeed.
    const WireCommand nanLevel{WireCommand::SetBrightness{std::numeric_limits<double>::quiet_NaN()}};
    EXPECT_NE(nanLevel, nanLevel);
    // Both hold the single value true, so only the type of the payload tells them apart.
    EXPECT_NE((WireCommand{WireCommand::BlackScreen{true}}), (WireCommand{WireCommand::SetVFXMode{true}}));
}

// The limit is 2 s plus the uncertainty, capped at 0.5 s, and an age exactly on it is still fresh.
// An uncertainty of 0.3 gives 2.3, so 2.2 passes and 2.4 does not; 0.9 is cut to 0.5 and gives
// 2.5. A negative age, where the press seems to lie ahead of the phone's clock, counts as fresh.
TEST(WireCueTiming, FreshnessBoundaries) {
    struct Case {
        double uncertainty;
        double age;
        bool stale;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0.3, 2.2, false},      {0.3, 2.4, true}, {0.9, 2.4, false}, {0.9, 2.6, true}, {0.5, 2.5, false},
        {0.5, 2.5000001, true}, {0, 2.0, false},  {0, -5, false},    {nan, 0, true},
    };
    // The press is 100 s into the controller's clock and the phone runs 1000 s
    // ahead, so the phone sees it at 1100 s.
    for (const Case& c : cases) {
        const WireCueTiming cue{.pressedAt = 100, .phoneOffset = 1000, .uncertainty = c.uncertainty};
        EXPECT_EQ(cue.isStale(1100 + c.age), c.stale) << "uncertainty " << c.uncertainty << ", age " << c.age;
    }
    // A press time that is not a number makes the age NaN, and any ordered comparison with NaN is
    // false. The check must therefore ask whether the cue is within the limit, not whether it is
    // past it.
    EXPECT_TRUE((WireCueTiming{.pressedAt = nan, .phoneOffset = 0, .uncertainty = 0}).isStale(0));
}

}  // namespace
}  // namespace vesk
