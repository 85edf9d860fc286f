/*
 * Checks how an operator's wish, a phone's reported state and its rundown turn into either a wire
 * command or one reason for refusal. Most cases start from one idle phone, alter a copy of its
 * state and run through a shared table checker, which also compares the command's kind with the
 * kind the intent announces. Several rows break two conditions at once, because the order of the
 * checks decides which reason the operator sees. Other tests cover clamping, name cleaning,
 * equality, the refusal texts and the lookup of beats in a rundown.
 */
#include "ControllerCore/Engine/OperatorIntent.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace {

// Non-finite inputs pass ordinary range comparisons in surprising ways, so the tables try them on
// their own.
constexpr double intentInfinity = std::numeric_limits<double>::infinity();
constexpr double intentNaN = std::numeric_limits<double>::quiet_NaN();

// A phone with scene "rev-1" at step 4: beat b2 current, b3 next, idle take.
WireState idlePhone() {
    // Every field that a command depends on is filled in, so clearing a single one is enough to
    // reach the matching refusal.
    return WireState{
        .stateSeq = 1,
        .deviceName = "Hero",
        .timelineRevision = "rev-1",
        .step = 4,
        .beatIndex = 1,
        .currentBeatId = "b2",
        .nextBeatId = "b3",
        .surface = "messages",
        .takeState = WireTakeState::idle,
        .recordFrameRate = 24,
        .keyboardClicks = true,
        .maps = WireMapsTelemetry::make(false, 0.5, 1),
    };
}

// The callable edits a fresh copy by reference, so cases cannot affect each other through a shared
// state.
template <typename Change>
WireState phone(Change change) {
    WireState state = idlePhone();
    change(state);
    return state;
}

// The default revision matches idlePhone(); passing another one makes the rundown stale for that
// phone. The list holds a disabled beat and the id "twice" two times, first enabled and then
// disabled, so a lookup that took the last match would give a different answer.
PhoneRundown rundown(std::string revision = "rev-1") {
    return PhoneRundown{
        std::move(revision),
        "Scene",
        {WireBeatSummary{"b1", "message"}, WireBeatSummary{"b2", "call"},
         WireBeatSummary{"off", "message", std::nullopt, std::nullopt, true}, WireBeatSummary{"twice", "message"},
         WireBeatSummary{"twice", "message", std::nullopt, std::nullopt, true}}};
}

// Step 4 and "rev-1" repeat what idlePhone() reports, so a test needs to name only the beat. A
// command that left out the step or the revision would not compare equal.
WireBeatTarget aim(std::string beat, std::int64_t step = 4) {
    return WireBeatTarget{.expectedBeatId = std::move(beat), .expectedStep = step, .timelineRevision = "rev-1"};
}

using Result = Expected<WireCommand, IntentRefusal>;
// Both helpers return the same Expected type, which lets a success and a refusal share one column
// of the tables.
Result sent(WireCommand::Payload payload) {
    return WireCommand{std::move(payload)};
}
Result refused(IntentRefusal refusal) {
    return Unexpected(refusal);
}

// An unset state stands for a phone that has not reported yet, and an unset rundown for one whose
// beat list has not arrived.
struct Case {
    const char* name;
    OperatorIntent intent;
    std::optional<WireState> state;
    std::optional<PhoneRundown> rundown;
    Result expected;
};

// Comparing the whole result checks the payload as well as success, so a command with a wrong
// target fails just as a wrong refusal does.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const Result result = c.intent.makeCommand(c.state, c.rundown);
        EXPECT_EQ(result, c.expected) << c.name;
        // A refusal carries no command, so there is a kind to compare only on success.
        if (result) {
            EXPECT_EQ(result->kind(), c.intent.commandKind()) << c.name;
        }
    }
}

TEST(OperatorIntent, BeatCommandsAimAtReportedPositions) {
    // Only the step is missing here; the scene stays loaded. Commands aimed at a beat must refuse
    // this, while reset, which names just the revision, still goes out.
    const auto noStep = phone([](WireState& s) { s.step.reset(); });
    // Scene and step are both cleared, and the expected answer is the missing scene. This fixes
    // the order: the scene is checked before the step.
    const auto noScene = phone([](WireState& s) {
        s.timelineRevision.reset();
        s.step.reset();
    });
    // The next beat is cleared, so the only source for the target "b3" is the held decline. GO and
    // skip both aim at it.
    const auto held = phone([](WireState& s) {
        s.nextBeatId.reset();
        s.heldDecline = WireHeldDecline::make("b3", 2, WireDecline::make(WireDecline::Code::requirementUnmet, "x"));
    });
    // GO aims at the beat to come, "b3", whereas back aims at the current one, "b2", because that
    // is the beat to be undone. A jump also needs a rundown of the phone's own revision before it
    // looks up the id, and then checks the disabled flag of the first match: "twice" is accepted
    // although its second entry is disabled.
    check({
        {"go to next", OperatorIntent::go(), idlePhone(), {}, sent(WireCommand::Go{aim("b3")})},
        {"go without state", OperatorIntent::go(), std::nullopt, {}, refused(IntentRefusal::waitingForState)},
        {"go to the held beat at scene end", OperatorIntent::go(), held, {}, sent(WireCommand::Go{aim("b3")})},
        {"go at scene end",
         OperatorIntent::go(),
         phone([](WireState& s) { s.nextBeatId.reset(); }),
         {},
         refused(IntentRefusal::endOfScene)},
        {"go while the take starts, no scene",
         OperatorIntent::go(),
         phone([](WireState& s) {
             // The scene is missing and a take is starting, and the take wins, so GO must look at
             // the take state before the scene.
             s.timelineRevision.reset();
             s.takeState = WireTakeState::starting;
         }),
         {},
         refused(IntentRefusal::takeStarting)},
        {"go without scene", OperatorIntent::go(), noScene, {}, refused(IntentRefusal::noScene)},
        {"go without step", OperatorIntent::go(), noStep, {}, refused(IntentRefusal::missingStep)},
        {"back", OperatorIntent::back(), idlePhone(), {}, sent(WireCommand::StepBack{aim("b2")})},
        {"back without step", OperatorIntent::back(), noStep, {}, refused(IntentRefusal::missingStep)},
        {"back without current beat",
         OperatorIntent::back(),
         phone([](WireState& s) { s.currentBeatId.reset(); }),
         {},
         refused(IntentRefusal::nothingToUndo)},
        {"skip held", OperatorIntent::skip(), held, {}, sent(WireCommand::Skip{aim("b3")})},
        {"skip nothing held", OperatorIntent::skip(), idlePhone(), {}, refused(IntentRefusal::nothingHeld)},
        {"skip without step", OperatorIntent::skip(), noStep, {}, refused(IntentRefusal::missingStep)},
        {"skip without scene", OperatorIntent::skip(), noScene, {}, refused(IntentRefusal::noScene)},
        {"jump", OperatorIntent::jump("b1"), idlePhone(), rundown(), sent(WireCommand::Jump{aim("b1")})},
        {"jump without step", OperatorIntent::jump("b1"), noStep, rundown(), refused(IntentRefusal::missingStep)},
        {"jump without rundown",
         OperatorIntent::jump("b1"),
         idlePhone(),
         {},
         refused(IntentRefusal::rundownNotCurrent)},
        {"jump into another revision's rundown", OperatorIntent::jump("b1"), idlePhone(), rundown("rev-0"),
         refused(IntentRefusal::rundownNotCurrent)},
        {"jump to a missing beat", OperatorIntent::jump("zz"), idlePhone(), rundown(),
         refused(IntentRefusal::beatNotInRundown)},
        {"jump to a disabled beat", OperatorIntent::jump("off"), idlePhone(), rundown(),
         refused(IntentRefusal::beatDisabled)},
        {"jump judged by the first of two", OperatorIntent::jump("twice"), idlePhone(), rundown(),
         sent(WireCommand::Jump{aim("twice")})},
        {"reset without step", OperatorIntent::reset(), noStep, {}, sent(WireCommand::Reset{"rev-1"})},
        {"reset without scene", OperatorIntent::reset(), noScene, {}, refused(IntentRefusal::noScene)},
        {"reset without state", OperatorIntent::reset(), std::nullopt, {}, refused(IntentRefusal::waitingForState)},
    });
}

TEST(OperatorIntent, TakesFrameRatesSwitchesAndSpeed) {
    // Finishing needs the recording state and the take id together. One row below has the state
    // without the id and is refused.
    const auto recording = phone([](WireState& s) {
        s.takeState = WireTakeState::recording;
        s.takeID = "take-7";
    });
    // The take id is all that finishing sends, so it works without a scene. Recording is refused
    // for the scene, even though the running take would be a reason too.
    const auto noSceneRecording = phone([](WireState& s) {
        s.timelineRevision.reset();
        s.takeState = WireTakeState::recording;
        s.takeID = "take-7";
    });
    // Frame rates are matched exactly, not rounded to a near one: 23.976 passes, but 23.98 and
    // 24.0001 are refused. Speeds are treated more gently, with 100 brought down to 16 and 0.01 up
    // to 0.1, yet NaN and infinity are refused because there is no sensible end to clamp them to.
    // The NaN row without a route speed shows that the route is checked before the number. A phone
    // that does not report its frame rate or keyboard clicks cannot have them changed.
    check({
        {"record", OperatorIntent::recordTake(), idlePhone(), {}, sent(WireCommand::RecordTake{"rev-1"})},
        {"record without scene, scene first",
         OperatorIntent::recordTake(),
         noSceneRecording,
         {},
         refused(IntentRefusal::noScene)},
        {"record while recording", OperatorIntent::recordTake(), recording, {}, refused(IntentRefusal::takeNotReady)},
        {"record with no take state",
         OperatorIntent::recordTake(),
         phone([](WireState& s) { s.takeState.reset(); }),
         {},
         refused(IntentRefusal::takeNotReady)},
        {"finish", OperatorIntent::finishTake(), recording, {}, sent(WireCommand::FinishTake{"take-7"})},
        {"finish without scene",
         OperatorIntent::finishTake(),
         noSceneRecording,
         {},
         sent(WireCommand::FinishTake{"take-7"})},
        {"finish while idle", OperatorIntent::finishTake(), idlePhone(), {}, refused(IntentRefusal::takeNotRecording)},
        {"finish without take id",
         OperatorIntent::finishTake(),
         phone([](WireState& s) { s.takeState = WireTakeState::recording; }),
         {},
         refused(IntentRefusal::takeNotRecording)},
        {"frame rate 24",
         OperatorIntent::setRecordFrameRate(24),
         idlePhone(),
         {},
         sent(WireCommand::SetRecordFrameRate{24})},
        {"frame rate 23.976",
         OperatorIntent::setRecordFrameRate(23.976),
         idlePhone(),
         {},
         sent(WireCommand::SetRecordFrameRate{23.976})},
        {"frame rate 23.98",
         OperatorIntent::setRecordFrameRate(23.98),
         idlePhone(),
         {},
         refused(IntentRefusal::frameRateUnavailable)},
        {"frame rate 24.0001",
         OperatorIntent::setRecordFrameRate(24.0001),
         idlePhone(),
         {},
         refused(IntentRefusal::frameRateUnavailable)},
        {"frame rate NaN",
         OperatorIntent::setRecordFrameRate(intentNaN),
         idlePhone(),
         {},
         refused(IntentRefusal::frameRateUnavailable)},
        {"frame rate while recording",
         OperatorIntent::setRecordFrameRate(24),
         recording,
         {},
         refused(IntentRefusal::takeNotReady)},
        {"frame rate not reported",
         OperatorIntent::setRecordFrameRate(24),
         phone([](WireState& s) { s.recordFrameRate.reset(); }),
         {},
         refused(IntentRefusal::frameRateUnavailable)},
        {"frame rate without state",
         OperatorIntent::setRecordFrameRate(24),
         std::nullopt,
         {},
         refused(IntentRefusal::waitingForState)},
        {"clicks", OperatorIntent::keyboardClicks(false), idlePhone(), {}, sent(WireCommand::SetKeyboardClicks{false})},
        {"clicks unknown to the player",
         OperatorIntent::keyboardClicks(true),
         phone([](WireState& s) { s.keyboardClicks.reset(); }),
         {},
         refused(IntentRefusal::keyboardClicksUnavailable)},
        {"speed 100", OperatorIntent::mapsSpeed(100), idlePhone(), {}, sent(WireCommand::MapsSpeed{16})},
        {"speed 0.01", OperatorIntent::mapsSpeed(0.01), idlePhone(), {}, sent(WireCommand::MapsSpeed{0.1})},
        {"speed 2", OperatorIntent::mapsSpeed(2), idlePhone(), {}, sent(WireCommand::MapsSpeed{2})},
        {"speed NaN", OperatorIntent::mapsSpeed(intentNaN), idlePhone(), {}, refused(IntentRefusal::invalidSpeed)},
        {"speed infinite", OperatorIntent::mapsSpeed(intentInfinity), idlePhone(), {}, refused(IntentRefusal::invalidSpeed)},
        {"speed NaN, no route speed",
         OperatorIntent::mapsSpeed(intentNaN),
         phone([](WireState& s) { s.maps = WireMapsTelemetry::make(false, 0.5); }),
         {},
         refused(IntentRefusal::noRouteSpeed)},
        {"speed, no route",
         OperatorIntent::mapsSpeed(2),
         phone([](WireState& s) { s.maps.reset(); }),
         {},
         refused(IntentRefusal::noRouteSpeed)},
        {"speed without state",
         OperatorIntent::mapsSpeed(2),
         std::nullopt,
         {},
         refused(IntentRefusal::waitingForState)},
    });
}

// The state is unset in every row, so these intents must build their command without consulting
// the phone. Despite the test's name, one row is refused: a cancelled gesture has nothing to send.
TEST(OperatorIntent, StatelessIntentsAreClampedNeverRefused) {
    const WireGesture swipe{WireGesture::Ended{WirePoint::make(0.1, 0.2), WirePoint::make(0.3, 0.4)}};
    // The factory's result is dereferenced at once, so it must hold a value for this input.
    const WireKeyboardEvent key = *WireKeyboardEvent::make("a", WireKeyModifiers::shift, true);
    const WireVFXSettings vfx{};
    // The fields are assigned directly, which goes round the factory's clamping and leaves values
    // that the intent itself has to bring into range.
    WireColorGrading wild = WireColorGrading::neutral;
    wild.contrast = 50;
    wild.gamma = intentNaN;
    wild.hueRotation = -intentInfinity;
    // The same extreme values go through the factory here, so the grading row requires the intent
    // to end up with the factory's result. This comparison works only because NaN is replaced,
    // since a NaN left in a field would never equal itself.
    const WireColorGrading tamed = WireColorGrading::make(50, 0, 0, -intentInfinity, 0, intentNaN, 0);
    // Finite values stop at the nearest bound, so brightness 1.7 becomes 1 and -0.2 becomes 0.
    // Infinity is not treated as a large number: brightness turns it into 0, and a NaN seek also
    // becomes 0. Text steps stay within -4 and 4. The three stream values have separate bounds, so
    // 0, 0, 0 gives 160, 1, 1 and 5000, 120, 500 gives 3840, 60, 100.
    check({
        {"brightness 1.7", OperatorIntent::brightness(1.7), std::nullopt, {}, sent(WireCommand::SetBrightness{1})},
        {"brightness -0.2", OperatorIntent::brightness(-0.2), std::nullopt, {}, sent(WireCommand::SetBrightness{0})},
        {"brightness intentInfinity", OperatorIntent::brightness(intentInfinity), std::nullopt, {}, sent(WireCommand::SetBrightness{0})},
        {"brightness 0.4", OperatorIntent::brightness(0.4), std::nullopt, {}, sent(WireCommand::SetBrightness{0.4})},
        {"seek NaN", OperatorIntent::mapsSeek(intentNaN), std::nullopt, {}, sent(WireCommand::MapsSeek{0})},
        {"seek 1.5", OperatorIntent::mapsSeek(1.5), std::nullopt, {}, sent(WireCommand::MapsSeek{1})},
        {"seek 0.3", OperatorIntent::mapsSeek(0.3), std::nullopt, {}, sent(WireCommand::MapsSeek{0.3})},
        {"text -9", OperatorIntent::textScale(-9), std::nullopt, {}, sent(WireCommand::AdjustTextScale{-4})},
        {"text 9", OperatorIntent::textScale(9), std::nullopt, {}, sent(WireCommand::AdjustTextScale{4})},
        {"text 2", OperatorIntent::textScale(2), std::nullopt, {}, sent(WireCommand::AdjustTextScale{2})},
        {"stream low",
         OperatorIntent::streamQuality(0, 0, 0),
         std::nullopt,
         {},
         sent(WireCommand::StreamQuality{160, 1, 1})},
        {"stream high",
         OperatorIntent::streamQuality(5000, 120, 500),
         std::nullopt,
         {},
         sent(WireCommand::StreamQuality{3840, 60, 100})},
        {"grading", OperatorIntent::colorGrading(wild), std::nullopt, {}, sent(WireCommand::SetColorGrading{tamed})},
        {"black", OperatorIntent::blackScreen(true), std::nullopt, {}, sent(WireCommand::BlackScreen{true})},
        {"mute", OperatorIntent::mute(true), std::nullopt, {}, sent(WireCommand::SetMute{true})},
        {"vfx", OperatorIntent::vfxMode(false), std::nullopt, {}, sent(WireCommand::SetVFXMode{false})},
        {"vfx settings", OperatorIntent::vfxSettings(vfx), std::nullopt, {}, sent(WireCommand::SetVFXSettings{vfx})},
        {"keyboard", OperatorIntent::keyboard(key), std::nullopt, {}, sent(WireCommand::Keyboard{key})},
        {"touch", OperatorIntent::touch(swipe), std::nullopt, {}, sent(WireCommand::Touch{swipe})},
        {"touch cancelled",
         OperatorIntent::touch(WireGesture{WireGesture::Cancelled{}}),
         std::nullopt,
         {},
         refused(IntentRefusal::cancelledGesture)},
        {"resync", OperatorIntent::resync(), std::nullopt, {}, sent(WireCommand::Resync{})},
        {"stream start", OperatorIntent::streamStart(), std::nullopt, {}, sent(WireCommand::StreamStart{})},
        {"stream stop", OperatorIntent::streamStop(), std::nullopt, {}, sent(WireCommand::StreamStop{})},
        {"maps pause", OperatorIntent::mapsPause(), std::nullopt, {}, sent(WireCommand::MapsPause{})},
        {"maps resume", OperatorIntent::mapsResume(), std::nullopt, {}, sent(WireCommand::MapsResume{})},
    });
    EXPECT_EQ(tamed.contrast, 1) << "the clamping initialiser brings contrast into range";
    // NaN becomes 1 for gamma, not the 0 that brightness and seek fall back to.
    EXPECT_EQ(tamed.gamma, 1);
}

// A name is limited to 64 bytes, not 64 characters, and the limit must not split a multi-byte
// character.
TEST(OperatorIntent, RenameTrimsCleansAndCutsAtCharacters) {
    const std::string e = "\xC3\xA9";               // é, two bytes
    // A plain byte cut at 64 would keep the first half of the last character and produce invalid
    // UTF-8.
    std::string long63 = std::string(63, 'x') + e;  // 65 bytes: the é does not fit
    // Cutting can expose new trailing spaces, so trimming has to happen again afterwards. In the
    // last row 60 letters and 3 spaces make 63 bytes, the first two-byte character would reach 65
    // and is dropped, and the spaces then go too, leaving 60. Trimming also covers multi-byte
    // spaces at both ends. A name with nothing left after cleaning is refused rather than sent
    // empty.
    check({
        {"plain",
         OperatorIntent::rename("  Hero phone \n"),
         std::nullopt,
         {},
         sent(WireCommand::SetDisplayName{"Hero phone"})},
        {"blank", OperatorIntent::rename(" \n\t\r\n "), std::nullopt, {}, refused(IntentRefusal::invalidName)},
        {"empty", OperatorIntent::rename(""), std::nullopt, {}, refused(IntentRefusal::invalidName)},
        {"unicode spaces",
         OperatorIntent::rename("\xE2\x80\x83\xC2\x85Hero\xE3\x80\x80"),
         std::nullopt,
         {},
         sent(WireCommand::SetDisplayName{"Hero"})},
        {"controls only",
         OperatorIntent::rename("\x01\x02\x7F"),
         std::nullopt,
         {},
         refused(IntentRefusal::invalidName)},
        {"cut within 64 bytes",
         OperatorIntent::rename(long63),
         std::nullopt,
         {},
         sent(WireCommand::SetDisplayName{std::string(63, 'x')})},
        {"cut then trimmed",
         OperatorIntent::rename(std::string(60, 'y') + "   " + e + e),
         std::nullopt,
         {},
         sent(WireCommand::SetDisplayName{std::string(60, 'y')})},
    });
}

// Two intents are equal only if they are the same kind of intent and carry equal payloads.
TEST(OperatorIntent, EqualityIsByCaseAndPayload) {
    EXPECT_EQ(OperatorIntent::brightness(0.4), OperatorIntent::brightness(0.4));
    EXPECT_NE(OperatorIntent::brightness(0.4), OperatorIntent::brightness(0.5));
    // NaN differs from itself under floating-point rules, and the intent keeps the raw value
    // instead of clamping it on creation. Code that looks for a repeated intent by equality will
    // not find this one.
    EXPECT_NE(OperatorIntent::brightness(intentNaN), OperatorIntent::brightness(intentNaN));
    // Both carry 0.4, so only the kind of intent can tell them apart.
    EXPECT_NE(OperatorIntent::mapsSeek(0.4), OperatorIntent::brightness(0.4));
    EXPECT_EQ(OperatorIntent::jump("b"), OperatorIntent::jump("b"));
    EXPECT_NE(OperatorIntent::go(), OperatorIntent::back());
    // The wire names differ from the operator's words for these two, which makes the mapping worth
    // pinning down.
    EXPECT_EQ(OperatorIntent::back().commandKind(), WireCommandKind::stepBack);
    EXPECT_EQ(OperatorIntent::rename("x").commandKind(), WireCommandKind::setDisplayName);
}

// The list fixes the order of the refusals as well as their wording, so inserting, moving or
// rewording one means changing this table too.
TEST(IntentRefusal, EveryCaseInOrderWithItsSentence) {
    const std::pair<IntentRefusal, std::string_view> expected[] = {
        {IntentRefusal::notConnected, "Device not connected"},
        {IntentRefusal::waitingForState, "Waiting for this device's state"},
        {IntentRefusal::noScene, "No scene is loaded on this device"},
        {IntentRefusal::missingStep, "This device's state has no step to aim at; update VeskPlayer on the device"},
        {IntentRefusal::endOfScene, "End of scene: nothing left to run"},
        {IntentRefusal::nothingToUndo, "Nothing to go back to"},
        {IntentRefusal::nothingHeld, "Skip passes a declined beat, and this device is not holding one"},
        {IntentRefusal::rundownNotCurrent, "Waiting for a matching current rundown from this device"},
        {IntentRefusal::beatNotInRundown, "This cue is not in the device's current rundown"},
        {IntentRefusal::beatDisabled, "This cue is disabled"},
        {IntentRefusal::cancelledGesture, "The gesture was cancelled"},
        {IntentRefusal::invalidName, "Enter a name"},
        {IntentRefusal::noRouteSpeed, "No Maps route is moving on this device"},
        {IntentRefusal::invalidSpeed, "That is not a speed"},
        {IntentRefusal::takeNotReady, "This device is not ready to record a take"},
        {IntentRefusal::takeNotRecording, "This device has no recording take to finish"},
        {IntentRefusal::takeStarting, "Recording is starting on this device; wait before GO"},
        {IntentRefusal::frameRateUnavailable, "This device cannot change its take frame rate from the remote"},
        {IntentRefusal::keyboardClicksUnavailable,
         "This device's VeskPlayer has no Keyboard Clicks switch; update VeskPlayer"},
        {IntentRefusal::notEncodable, "The command could not be encoded"},
    };
    // This must be an assertion that stops the test: the loop runs over the engine's list, and a
    // longer one would index past the end of the local array.
    ASSERT_EQ(allIntentRefusals.size(), std::size(expected));
    for (std::size_t i = 0; i < allIntentRefusals.size(); ++i) {
        EXPECT_EQ(allIntentRefusals[i], expected[i].first) << i;
        EXPECT_EQ(text(allIntentRefusals[i]), expected[i].second) << i;
    }
}

// Indexes count every entry, including disabled ones, so the result can be used directly on the
// beat list.
TEST(PhoneRundown, FindsTheFirstBeatWithTheId) {
    const PhoneRundown r = rundown();
    EXPECT_EQ(r.indexOfBeat("b2"), 1u);
    // Entries 3 and 4 share this id, and the earlier one is returned, the same choice the jump
    // rows rely on.
    EXPECT_EQ(r.indexOfBeat("twice"), 3u);
    EXPECT_EQ(r.indexOfBeat("nope"), std::nullopt);
    // The free function works on a bare list, and an empty one gives no index instead of 0.
    EXPECT_EQ(beatIndexInList({}, "b1"), std::nullopt);
    EXPECT_EQ(r, rundown());
    // The beats and scene name are identical, so the revision alone is enough to make two rundowns
    // differ.
    EXPECT_NE(r, rundown("rev-2"));
}

}  // namespace
}  // namespace vesk
