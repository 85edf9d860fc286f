/*
 * Feeds hand-built phone states, rundowns and command records to the GO and back rules, the
 * caption texts and the trouble list, and compares the answers with fixed expectations. Small
 * builders make a valid state first, and wrappers then change one aspect of a copy, so a case
 * differs from its neighbour by a single fact. Beat ids are built from positions in both the
 * states and the rundowns, which is what lets a state's current and next beat be found in a
 * rundown. Command records share a press when they are built with the same press number.
 */
#include "ControllerCore/Engine/CommandLedger.hpp"
#include "ControllerCore/Engine/CueAvailability.hpp"
#include "ControllerCore/Engine/CuePressTrouble.hpp"
#include "ControllerCore/Engine/RemoteCueCaption.hpp"
#include "support/WireCommandSamples.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

// A phone standing on a beat of its scene.
WireState onBeat(std::int64_t index, std::optional<std::string> next, std::optional<bool> advanced = std::nullopt) {
    // The current id follows from the index, so 2 gives "beat-2", but the next id is taken as
    // passed. A case can therefore stand at the end of a scene or point at a beat that no rundown
    // holds.
    WireState state;
    state.deviceName = "Phone";
    state.beatIndex = index;
    state.currentBeatId = "beat-" + std::to_string(index);
    state.nextBeatId = std::move(next);
    state.hasAdvancedFromSceneStart = advanced;
    return state;
}

// Having no next beat is what closes GO here; the reported advance keeps back open.
WireState atEnd() {
    return onBeat(5, std::nullopt, true);
}

// The state comes in by value, so one base state can be reused for several take states without
// being changed.
WireState withTake(WireState state, WireTakeState take) {
    state.takeState = take;
    return state;
}

// The held beat is one past the index used by atEnd(), so a phone with no next beat still has
// something for GO to run.
WireState holdingDecline(WireState state) {
    state.heldDecline = WireHeldDecline::make("beat-6", 6, WireDecline::make(WireDecline::Code::unreachable, "x"));
    return state;
}

// Beat index, current beat and next beat all stay unset, which leaves neither GO nor back anything
// to work from.
WireState noScene() {
    WireState state;
    state.deviceName = "Phone";
    return state;
}

// The three questions are asked of the same list of phones, so each row also shows which facts
// affect one answer and leave the others alone.
TEST(CueAvailability, GoAndBackOverTheCheckedPhones) {
    const WireState end = atEnd();
    const WireState middle = onBeat(2, "beat-3", true);
    const WireState starting = withTake(middle, WireTakeState::starting);
    const WireState finishing = withTake(middle, WireTakeState::finishing);
    const WireState recording = withTake(middle, WireTakeState::recording);
    const WireState declined = holdingDecline(end);
    const WireState first = onBeat(0, "beat-1");
    const WireState notAdvanced = onBeat(3, "beat-4", false);
    const WireState advancedAtZero = onBeat(0, "beat-1", true);
    const WireState empty = noScene();
    struct Case {
        const char* name;
        std::vector<const WireState*> states;
        bool go;
        bool back;
        bool takeChanging;
    };
    // A null entry is a checked phone that has reported no state. Next to two ended phones it is
    // enough to turn GO on, whereas an empty list turns everything off. A take that is starting or
    // finishing vetoes GO for the whole list, even beside a ready or unreported phone, but leaves
    // back alone. For back, the phone's own word on having advanced outranks its index: index 3
    // with false gives no back, index 0 with true gives back, and the index decides only when
    // nothing is reported.
    const Case cases[] = {
        {"no phones", {}, false, false, false},
        {"one phone not reported among ended ones", {&end, nullptr, &end}, true, true, false},
        {"all at the end", {&end, &end}, false, true, false},
        {"a take starting holds everyone", {&middle, &starting}, false, true, true},
        {"a take finishing holds everyone", {&finishing, nullptr}, false, true, true},
        {"recording is no change", {&recording}, true, true, false},
        {"a held decline keeps GO", {&declined}, true, true, false},
        {"first beat, no advance reported", {&first}, true, false, false},
        {"reported not advanced beats the index", {&notAdvanced}, true, false, false},
        {"reported advanced at index 0", {&advancedAtZero}, true, true, false},
        {"no scene", {&empty}, false, false, false},
    };
    for (const Case& c : cases) {
        // Expectations rather than assertions let the remaining rows run after a mismatch, and the
        // row's name tells which one failed.
        EXPECT_EQ(CueAvailability::canGo(c.states), c.go) << c.name;
        EXPECT_EQ(CueAvailability::canGoBack(c.states), c.back) << c.name;
        EXPECT_EQ(CueAvailability::anyTakeChanging(c.states), c.takeChanging) << c.name;
    }
}

// Ids count up from "beat-0" by position, disabled beats included, so index N in a state and entry
// N in this list name the same beat.
PhoneRundown rundownOf(std::vector<std::pair<const char*, bool>> typesAndDisabled) {
    std::vector<WireBeatSummary> beats;
    for (std::size_t i = 0; i < typesAndDisabled.size(); ++i) {
        beats.push_back(WireBeatSummary{.id = "beat-" + std::to_string(i),
                                        .type = typesAndDisabled[i].first,
                                        .isDisabled = typesAndDisabled[i].second});
    }
    return PhoneRundown{.timelineRevision = "rev-1", .sceneName = "Scene", .beats = std::move(beats)};
}

// Going back reverses a step, and what it lands on depends on whether an enabled beat lies before
// the current one.
TEST(RemoteCueCaption, BackLandsPastDisabledBeats) {
    using Landing = RemoteCueCaption::BackLanding;
    const auto enabled = std::pair<const char*, bool>{"message", false};
    const auto disabled = std::pair<const char*, bool>{"message", true};
    struct Case {
        const char* name;
        WireState state;
        std::optional<PhoneRundown> rundown;
        Landing landing;
    };
    // With beats 0 to 2 disabled and the phone at index 3, nothing enabled lies before it, so back
    // reaches the start. Enabling beat 1 makes it a previous step. When beat 3 is disabled as
    // well, nothing is left to undo, yet a disabled current beat with enabled ones before it still
    // gives a previous step. Without a rundown, or with index 7 in a list of two, the index alone
    // decides.
    const Case cases[] = {
        {"no current beat", noScene(), std::nullopt, Landing::nothing},
        {"at the start", onBeat(0, "beat-1"), std::nullopt, Landing::nothing},
        {"not advanced by its own word", onBeat(3, "beat-4", false), std::nullopt, Landing::nothing},
        {"no rundown, advanced at 0", onBeat(0, "beat-1", true), std::nullopt, Landing::start},
        {"no rundown, later beat", onBeat(2, "beat-3"), std::nullopt, Landing::previousStep},
        {"index past the rundown", onBeat(7, "beat-8"), rundownOf({enabled, enabled}), Landing::previousStep},
        {"first three disabled", onBeat(3, "beat-4"), rundownOf({disabled, disabled, disabled, enabled, enabled}),
         Landing::start},
        {"beat 1 enabled", onBeat(3, "beat-4"), rundownOf({disabled, enabled, disabled, enabled, enabled}),
         Landing::previousStep},
        {"beats 0 to 3 disabled", onBeat(3, "beat-4"), rundownOf({disabled, disabled, disabled, disabled, enabled}),
         Landing::nothing},
        {"current disabled, earlier enabled", onBeat(2, "beat-3"), rundownOf({enabled, enabled, disabled}),
         Landing::previousStep},
    };
    for (const Case& c : cases) EXPECT_EQ(RemoteCueCaption::backLanding(c.state, c.rundown), c.landing) << c.name;
}

// The phone is on beat 0 in a messages thread and its next beat has type "back". The search starts
// after that beat, passes the disabled beat 2 and names beat 3.
TEST(RemoteCueCaption, SplitViewRunsOnToTheFirstEnabledBeatAfterABackBeat) {
    const auto rundown = rundownOf({{"message", false}, {"back", false}, {"message", true}, {"message", false}});
    WireState thread = onBeat(0, "beat-1");
    thread.surface = "messagesThread";
    EXPECT_EQ(RemoteCueCaption::nextStepCaption(thread, rundown), "beat-3");

    // Each of the four variants breaks one condition: another surface, a held decline, a next beat
    // that is not of type "back", and a next id absent from the rundown. Any one of them must
    // suppress the caption.
    WireState elsewhere = thread;
    elsewhere.surface = "home";
    WireState declined = holdingDecline(thread);
    WireState notBack = thread;
    notBack.nextBeatId = "beat-3";
    WireState unknownNext = thread;
    unknownNext.nextBeatId = "beat-9";
    for (const WireState* state : {&elsewhere, &declined, &notBack, &unknownNext}) {
        EXPECT_FALSE(RemoteCueCaption::nextStepCaption(*state, rundown));
    }
    EXPECT_FALSE(RemoteCueCaption::nextStepCaption(thread, std::nullopt));
    // The only beat after the back beat is disabled, so there is no step to run on to.
    EXPECT_FALSE(
        RemoteCueCaption::nextStepCaption(thread, rundownOf({{"message", false}, {"back", false}, {"x", true}})));
    EXPECT_EQ(RemoteCueCaption::splitViewSuffix("GO: Reply", "Beat 3"), "GO: Reply (split view may go on to Beat 3)");
}

CommandRecordRef cueRecord(WireCommandKind kind, const std::string& id, std::uint8_t press, double sentAt,
                           CommandReceiptState state) {
    // All bytes start at zero and only the last one carries the number, so equal numbers give
    // equal presses and different numbers give different ones.
    Uuid::Bytes bytes{};
    bytes[15] = press;
    CommandRecord record;
    record.id = id;
    record.press = Uuid(bytes);
    record.kind = kind;
    record.firstSentAt = ControllerInstant(sentAt);
    record.state = std::move(state);
    return CommandRecordRef(std::move(record));
}

// Wraps the code as an answer from the phone, which is kept apart from rejections such as
// NothingToDo and NotSent.
CommandReceiptState refusedBy(WireRejection::Code code) {
    return {CommandReceiptState::Rejected{{CommandRejection::Phone{code}, "x"}}};
}

// The newest cue press is number 2, sent at 5. The unanswered GO of press 1 is therefore ignored,
// although it has a trouble of its own.
TEST(CuePressTrouble, OnlyTroublesOfTheNewestCuePressCount) {
    using Kind = WireCommandKind;
    // The first two ids share "A" and differ only by route, so they count as separate phones.
    const PhoneID lan{PhoneID::Route::lan, "A"};
    const PhoneID relay{PhoneID::Route::relay, "A"};
    const PhoneID other{PhoneID::Route::lan, "B"};
    const CommandReceiptState applied{CommandReceiptState::Applied{}};
    const CommandReceiptState noAnswer{CommandReceiptState::Unknown{CommandUnknown::noAnswer}};

    const auto oldGo = cueRecord(Kind::go, "OLD", 1, 1, noAnswer);
    const auto goNothing = cueRecord(Kind::go, "GO-A", 2, 5, refusedBy(WireRejection::Code::nothingToControl));
    const auto goLost = cueRecord(Kind::go, "GO-B", 2, 5, {CommandReceiptState::Unknown{CommandUnknown::linkLost}});
    const auto goApplied = cueRecord(Kind::go, "GO-C", 2, 5, applied);
    const auto goBusy = cueRecord(Kind::go, "GO-D", 2, 5, refusedBy(WireRejection::Code::busy));
    const auto goDeclined =
        cueRecord(Kind::go, "GO-E", 2, 5,
                  {CommandReceiptState::Declined{"b", WireDecline::make(WireDecline::Code::unreachable, "x")}});
    const auto goLocal =
        cueRecord(Kind::go, "GO-F", 2, 5, {CommandReceiptState::Rejected{{CommandRejection::NothingToDo{}, "x"}}});
    const auto goNotSent =
        cueRecord(Kind::go, "GO-G", 2, 5, {CommandReceiptState::Rejected{{CommandRejection::NotSent{}, "x"}}});
    // Newer, but not a cue command: it does not make its press the latest.
    const auto mute = cueRecord(Kind::setMute, "MUTE", 3, 9, noAnswer);

    // GO-B is in the lists of both lan and relay but is expected once, under lan, which comes
    // first. Applied commands and GOs with nothing to control or to do drop out, while one phone
    // may still contribute two troubles, as other does.
    const auto troubles = CuePressTrouble::collect({
        {lan, {oldGo, goNothing, goLost, mute}},
        {relay, {goLost, goApplied, goBusy}},
        {other, {goDeclined, goLocal, goNotSent}},
    });
    const std::vector<CuePressTrouble> expected{
        {goLost, lan}, {goBusy, relay}, {goDeclined, other}, {goNotSent, other}};
    EXPECT_EQ(troubles, expected);

    // A jump answered with nothing to control is a real refusal.
    const auto jumpNothing = cueRecord(Kind::jump, "JUMP", 4, 12, refusedBy(WireRejection::Code::nothingToControl));
    // Skip gets the same refusal in the same press as the jump, but for skip it is not a trouble.
    const auto skipNothing = cueRecord(Kind::skip, "SKIP", 4, 12, refusedBy(WireRejection::Code::nothingToControl));
    EXPECT_EQ(CuePressTrouble::collect({{lan, {oldGo, jumpNothing, skipNothing}}}),
              (std::vector<CuePressTrouble>{{jumpNothing, lan}}));
    // With no cue command present there is no newest cue press, so even an unanswered mute yields
    // nothing.
    EXPECT_TRUE(CuePressTrouble::collect({{lan, {mute}}}).empty());
    EXPECT_TRUE(CuePressTrouble::collect({}).empty());
    // The newest press went well: nothing to show, even though an older one had trouble.
    EXPECT_TRUE(CuePressTrouble::collect({{lan, {oldGo, goApplied}}}).empty());
}

}  // namespace
}  // namespace vesk
