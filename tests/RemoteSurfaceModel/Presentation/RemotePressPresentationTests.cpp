#include "RemoteSurfaceModel/Presentation/RemotePressPresentation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

using Tone = RemotePressPresentation::Tone;

const Uuid pressPresentationPress = Uuid::random();

CommandRecord pressPresentationRecord(const std::string& phone, CommandReceiptState state) {
    return CommandRecord{.id = "cmd-" + phone,
                         .press = pressPresentationPress,
                         .phone = PhoneID{PhoneID::Route::lan, phone},
                         .kind = WireCommandKind::go,
                         .state = std::move(state)};
}

CommandReceiptState applied(bool skipped = false) {
    return {CommandReceiptState::Applied{WireBeatPosition{.timelineRevision = "r", .step = 2, .didSkip = skipped}}};
}
CommandReceiptState pending() {
    return {CommandReceiptState::Pending{}};
}
CommandReceiptState unknown(CommandUnknown reason) {
    return {CommandReceiptState::Unknown{reason}};
}
CommandReceiptState nothingToDo() {
    return {CommandReceiptState::Rejected{
        CommandRejection{.code = CommandRejection::NothingToDo{}, .detail = "Nothing to skip"}}};
}

RemotePressPresentation present(const std::vector<CommandRecord>& records, const std::string& verb,
                                const std::vector<std::string>& offline = {}) {
    PressSummary summary{.press = pressPresentationPress, .records = {}};
    for (const CommandRecord& record : records) summary.records.emplace_back(record);
    return RemotePressPresentation::make(
        summary, verb, offline, {}, [](const PhoneID& phone) { return "Phone " + phone.value; },
        [](RemotePressPresentation::Date) { return std::string("10:42"); });
}

TEST(RemotePressPresentation, CountsPartsAndTones) {
    const CommandRecord a = pressPresentationRecord("A", applied());
    const CommandRecord b = pressPresentationRecord("B", applied(true));
    const CommandRecord c = pressPresentationRecord("C", pending());

    const RemotePressPresentation mixed = present({a, b, c}, "GO");
    EXPECT_EQ(mixed.label, "GO: 1 done \u00b7 1 skipped \u00b7 1 sending \u00b7 10:42");
    EXPECT_EQ(mixed.headline, "GO \u00b7 10:42");
    EXPECT_EQ(mixed.tone, Tone::attention) << "a skip needs a look";
    EXPECT_EQ(mixed.lines, (std::vector<std::string>{"Phone A: " + a.outcomeText(), "Phone B: Skipped declined beat",
                                                     "Phone C: " + c.outcomeText()}));

    struct Case {
        const char* name;
        std::vector<CommandRecord> records;
        std::string label;
        Tone tone;
    };
    const CommandRecord refused = pressPresentationRecord("D", nothingToDo());
    for (const Case& t : {Case{"all applied", {a, a}, "Skip: 2 done \u00b7 10:42", Tone::ok},
                          Case{"all pending", {c, c}, "Skip: 2 sending \u00b7 10:42", Tone::pending},
                          Case{"nothing to do",
                               {refused},
                               "Skip: Phone D: " + refused.outcomeText() + " \u00b7 10:42",
                               Tone::neutral}}) {
        SCOPED_TRACE(t.name);
        const RemotePressPresentation result = present(t.records, "Skip");
        EXPECT_EQ(result.label, t.label);
        EXPECT_EQ(result.tone, t.tone);
    }
}

TEST(RemotePressPresentation, ProblemsComeBeforeOfflineDevicesAndRefusalsLast) {
    const RemotePressPresentation result = present(
        {pressPresentationRecord("A", nothingToDo()), pressPresentationRecord("B", unknown(CommandUnknown::noAnswer))},
        "Back", {"Phone Z"});
    const std::string refusal = "Phone A: " + pressPresentationRecord("A", nothingToDo()).outcomeText();
    const std::string silent =
        "Phone B: " + pressPresentationRecord("B", unknown(CommandUnknown::noAnswer)).outcomeText();
    EXPECT_EQ(result.label,
              "Back: " + silent + " \u00b7 Phone Z offline \u2014 Back not sent \u00b7 " + refusal + " \u00b7 10:42");
    EXPECT_EQ(result.tone, Tone::attention);
    EXPECT_EQ(result.lines, (std::vector<std::string>{refusal, silent, "Phone Z offline \u2014 Back not sent"}));
}

TEST(RemotePressPresentation, UnansweredGoIsNeverWordedAsAFailure) {
    // The GO may have run: pressing again could advance the device twice.
    struct Case {
        CommandUnknown reason;
        std::string line;
    };
    for (const Case& c :
         {Case{CommandUnknown::relayPhoneOffline,
               "GO may not have reached Hero phone (the relay could not reach the device) \u2014 check the device "
               "before pressing again"},
          Case{CommandUnknown::relayBusy,
               "GO may not have reached Hero phone (the relay was busy and may not have passed it on) \u2014 check "
               "the device before pressing again"},
          Case{CommandUnknown::noAnswer,
               "GO may not have reached Hero phone \u2014 check the device before pressing again"}}) {
        const CommandRecord record = pressPresentationRecord("H", unknown(c.reason));
        EXPECT_EQ(RemotePressPresentation::deviceLine(record, "Hero phone", "GO"), c.line);
        EXPECT_EQ(RemotePressPresentation::deviceLine(record, "Hero phone", "Back"),
                  "Hero phone: " + record.outcomeText());
    }
}

TEST(RemotePressPresentation, PressThatReachedNoDevice) {
    const RemotePressPresentation offline = present({}, "GO", {"A", "B"});
    EXPECT_EQ(
        offline.label,
        "GO reached no devices \u00b7 A offline \u2014 GO not sent \u00b7 B offline \u2014 GO not sent \u00b7 10:42");
    EXPECT_EQ(offline.tone, Tone::attention);
    EXPECT_EQ(offline.lines,
              (std::vector<std::string>{"A offline \u2014 GO not sent", "B offline \u2014 GO not sent"}));

    const RemotePressPresentation none = present({}, "GO");
    EXPECT_EQ(none.label, "GO reached no devices \u00b7 10:42");
    EXPECT_EQ(none.tone, Tone::attention);
    EXPECT_TRUE(none.lines.empty());
}

TEST(RemotePressPresentation, OperatorNamingFallsBackToTheDeviceText) {
    PressSummary summary{.press = pressPresentationPress, .records = {}};
    summary.records.emplace_back(pressPresentationRecord("A", applied(true)));
    summary.records.emplace_back(pressPresentationRecord("B", applied(true)));
    const RemotePressPresentation result =
        RemotePressPresentation::forOperatorPress(summary, "GO", {}, {}, {{PhoneID{PhoneID::Route::lan, "A"}, "Ana"}},
                                                  [](RemotePressPresentation::Date) { return std::string("10:42"); });
    EXPECT_EQ(result.lines, (std::vector<std::string>{"Ana: Skipped declined beat", "lan:B: Skipped declined beat"}));
}

}  // namespace
}  // namespace vesk
