#include "RemoteSurfaceModel/Model/RemotePressLog.hpp"

#include "support/ControllerTestInstants.hpp"
#include "support/WireCommandSamples.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

const PhoneID pressLogA{PhoneID::Route::lan, "A"};
const PhoneID pressLogB{PhoneID::Route::lan, "B"};

Uuid pressLogPress(std::uint8_t n) {
    Uuid::Bytes bytes{};
    bytes[15] = n;
    return Uuid(bytes);
}

// One command of `kind` per phone under `press`, ids "<tag>-<phone>".
void pressLogSend(CommandLedger& ledger, WireCommandKind kind, const Uuid& press, const std::string& tag,
                  const std::vector<PhoneID>& phones) {
    for (const PhoneID& phone : phones) {
        WireCommandRequest request = WireCommandRequest::make(testing::sampleCommand(kind));
        request.id = tag + "-" + phone.value;
        ledger.initForCommand(request, phone, press, at(1));
    }
}

void pressLogAnswer(CommandLedger& ledger, const std::string& id, const PhoneID& phone, WireOutcome outcome) {
    ledger.applyReceipt(WireReceipt{id, std::move(outcome)}, phone, at(2));
}

const WireOutcome pressLogApplied{WireOutcome::Applied{std::nullopt}};
const WireOutcome pressLogRefused{WireOutcome::Rejected{WireRejection::make(WireRejection::Code::busy, "Busy")}};

RemotePressLog::Names pressLogNames() {
    return {.labels = {{pressLogA, "Anna"}, {pressLogB, "Ben"}}, .offline = {}};
}

TEST(RemotePressLog, EachPressIsReportedUnderItsKindAndWord) {
    struct Case {
        const char* name;
        OperatorIntent intent;
        bool toggle;
        bool wasMixed;
        std::optional<std::string> verb;
    };
    for (const Case& c : std::vector<Case>{
             {"go", OperatorIntent::go(), false, false, "GO"},
             {"back", OperatorIntent::back(), false, false, "Back"},
             {"skip", OperatorIntent::skip(), false, false, "Skip"},
             {"restart", OperatorIntent::reset(), false, false, "Restart"},
             {"black out", OperatorIntent::blackScreen(true), false, false, "Black Out Screen"},
             {"show again", OperatorIntent::blackScreen(false), false, false, "Show Screen Again"},
             {"toggle over equal screens", OperatorIntent::blackScreen(true), true, false, "Black Out Screen"},
             {"toggle over mixed screens", OperatorIntent::blackScreen(true), true, true, "Toggle Black Out"},
             {"mixed without toggle", OperatorIntent::blackScreen(false), false, true, "Show Screen Again"},
             {"mute", OperatorIntent::mute(true), false, false, std::nullopt},
             {"take", OperatorIntent::recordTake(), false, false, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        const std::optional<RemotePressKind> kind = RemotePressLog::kindOf(c.intent, c.toggle, c.wasMixed);
        ASSERT_EQ(kind.has_value(), c.verb.has_value());
        if (kind) EXPECT_EQ(remotePressVerb(*kind), *c.verb);
    }
}

TEST(RemotePressLog, TransportFeedbackNeedsASceneUnlessRefusedAndBlackOutAlwaysStays) {
    struct Case {
        const char* name;
        RemotePressKind kind;
        WireCommandKind command;
        bool refused;
        bool anyScene;
        bool shown;
        bool kept;
    };
    for (const Case& c : std::vector<Case>{
             {"GO with a scene", RemotePressKind::go, WireCommandKind::go, false, true, true, false},
             {"GO without a scene", RemotePressKind::go, WireCommandKind::go, false, false, false, false},
             {"refused GO without a scene", RemotePressKind::go, WireCommandKind::go, true, false, true, true},
             {"Back without a scene", RemotePressKind::back, WireCommandKind::stepBack, false, false, false, false},
             {"refused Back", RemotePressKind::back, WireCommandKind::stepBack, true, false, true, true},
             {"black out without a scene", RemotePressKind::blackOut, WireCommandKind::blackScreen, false, false, true,
              true},
             {"toggle", RemotePressKind::toggleBlackOut, WireCommandKind::blackScreen, false, false, true, true},
         }) {
        SCOPED_TRACE(c.name);
        CommandLedger ledger;
        RemotePressLog log;
        const Uuid press = pressLogPress(1);
        pressLogSend(ledger, c.command, press, "P", {pressLogA, pressLogB});
        EXPECT_TRUE(log.record(c.kind, press, pressLogNames(), {}, ledger));
        pressLogAnswer(ledger, "P-A", pressLogA, pressLogApplied);
        pressLogAnswer(ledger, "P-B", pressLogB, c.refused ? pressLogRefused : pressLogApplied);
        EXPECT_TRUE(log.refresh(ledger));

        const auto shown = log.lastPresentation(ledger, [&] { return c.anyScene; });
        EXPECT_EQ(shown.has_value(), c.shown);
        EXPECT_EQ(log.keepsFeedback(ledger), c.kept);
        log.releaseFeedback();
        EXPECT_FALSE(log.lastPresentation(ledger, [] { return true; }).has_value());
    }
}

TEST(RemotePressLog, GoKeepsItsRecordsSettlesOnceAndEndsTheTakeLine) {
    CommandLedger ledger;
    RemotePressLog log;
    const Uuid take = pressLogPress(1);
    pressLogSend(ledger, WireCommandKind::recordTake, take, "T", {pressLogA});
    log.recordTake(OperatorIntent::recordTake(), take, {{pressLogA, "Anna"}}, {});
    ASSERT_TRUE(log.takePresentation(ledger, [](const PhoneID&) { return std::string("?"); }).has_value());
    log.recordTake(OperatorIntent::mute(true), pressLogPress(9), {}, {});
    EXPECT_EQ(log.takePress().value(), take) << "only a take command moves the take line";

    const Uuid go = pressLogPress(2);
    pressLogSend(ledger, WireCommandKind::go, go, "G", {pressLogA, pressLogB});
    log.record(RemotePressKind::go, go, pressLogNames(), {}, ledger);
    EXPECT_FALSE(log.takePress().value().has_value());
    EXPECT_FALSE(log.takePresentation(ledger, [](const PhoneID&) { return std::string("?"); }).has_value());
    EXPECT_EQ(log.goRecords().size(), 2u);
    EXPECT_FALSE(log.goSettled());

    pressLogAnswer(ledger, "G-A", pressLogA, pressLogApplied);
    EXPECT_TRUE(log.refresh(ledger));
    EXPECT_FALSE(log.goSettled());
    pressLogAnswer(ledger, "G-B", pressLogB, pressLogApplied);
    EXPECT_TRUE(log.refresh(ledger));
    EXPECT_TRUE(log.goSettled());
    EXPECT_FALSE(log.refresh(ledger)) << "a settled GO is not read again";
}

}  // namespace
}  // namespace vesk
