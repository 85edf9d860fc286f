/*
 * Pins the operator-facing wording that a command's state turns into. A state renders its own
 * text, and a record combines that state with its command kind to choose the final outcome text,
 * so the tables check both layers. Two small helpers build the states and records, letting each
 * row name just what it varies. The same records are also asked whether a refusal means there was
 * nothing to do, and the last test covers the function that joins separate sentences into one
 * line.
 */
#include "ControllerCore/Engine/CommandRecord.hpp"
#include "ControllerCore/Engine/OperatorSentences.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Kind = WireCommandKind;
using State = CommandReceiptState;
using Code = WireRejection::Code;

// The inner braces build the Rejected alternative and the outer ones wrap it in a State. Both
// arguments are taken by value and moved on, so any rejection code alternative can be passed
// directly.
State rejectedBy(CommandRejection::Code code, std::string detail) {
    return {State::Rejected{CommandRejection{std::move(code), std::move(detail)}}};
}

// An empty kind is a valid input, labelled "extension" in the failure messages below. Fields not
// set here keep their defaults, so results can differ between rows only through kind and state.
CommandRecord recordOf(std::optional<Kind> kind, State state) {
    CommandRecord record;
    record.kind = kind;
    record.state = std::move(state);
    return record;
}

TEST(CommandOutcomeSentences, EachStateHasItsText) {
    struct Case {
        State state;
        const char* text;
    };
    // Applied appears with and without a beat position because the position must not alter "Done".
    // Phone refusals share the "Refused: " prefix whatever their code, while NothingToDo shows its
    // detail with no prefix.
    const Case cases[] = {
        {{State::Pending{}}, "Sending\u2026"},
        {{State::Applied{}}, "Done"},
        {{State::Applied{WireBeatPosition{.timelineRevision = "r", .step = 2}}}, "Done"},
        {{State::Declined{"b1", WireDecline::make(WireDecline::Code::requirementUnmet, "Needs a lens")}},
         "Declined: Needs a lens"},
        {rejectedBy(CommandRejection::NotSent{}, "The phone is not controlled"),
         "Not sent: The phone is not controlled"},
        {rejectedBy(CommandRejection::NothingToDo{}, "Already at the start"), "Already at the start"},
        {rejectedBy(CommandRejection::Phone{Code::busy}, "Recording a take"), "Refused: Recording a take"},
        {rejectedBy(CommandRejection::Phone{Code::failed}, "Camera error"), "Refused: Camera error"},
        {{State::Unknown{CommandUnknown::noAnswer}}, "No answer. It may or may not have run. Check the device."},
        {{State::Unknown{CommandUnknown::linkLost}},
         "Connection lost before an answer. It may or may not have run. Check the device."},
        {{State::Unknown{CommandUnknown::invalidAnswer}},
         "The device gave an invalid answer. It may or may not have run. Check the device."},
        {{State::Unknown{CommandUnknown::relayPhoneOffline}},
         "The relay could not reach the device. It may or may not have run. Check the device."},
        {{State::Unknown{CommandUnknown::relayBusy}},
         "The relay was busy and may not have passed it on. It may or may not have run. Check the device."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.state.text(), c.text);
        // The kind has to be one without special wording. With adjustTextScale the two Phone rows
        // would lose their "Refused: " prefix and no longer equal the state's own text.
        EXPECT_EQ(recordOf(Kind::go, c.state).outcomeText(), c.text);
        // No unanswered command reads as a failure.
        if (std::holds_alternative<State::Unknown>(c.state.value)) {
            EXPECT_TRUE(std::string(c.text).ends_with("It may or may not have run. Check the device."));
            // Searching for "ail" catches both "Failed" and "failed" without a case-insensitive
            // compare. It also matches words such as "unavailable", so new wording for unknown
            // outcomes has to avoid those too.
            EXPECT_EQ(std::string(c.text).find("ail"), std::string::npos) << c.text;
        }
    }
}

// The detail is a lower-case fragment without a full stop, ready to sit inside a longer sentence,
// unlike the capitalised state text. Reasons that don't involve the relay give an empty result.
TEST(CommandOutcomeSentences, OnlyTheTwoRelayReasonsHaveARelayDetail) {
    EXPECT_EQ(relayDetail(CommandUnknown::relayPhoneOffline), "the relay could not reach the device");
    EXPECT_EQ(relayDetail(CommandUnknown::relayBusy), "the relay was busy and may not have passed it on");
    EXPECT_FALSE(relayDetail(CommandUnknown::noAnswer));
    EXPECT_FALSE(relayDetail(CommandUnknown::linkLost));
    EXPECT_FALSE(relayDetail(CommandUnknown::invalidAnswer));
}

// Dropping the prefix takes both conditions together: the kind is adjustTextScale and the phone
// made the refusal. Changing the kind, or leaving it empty, brings "Refused: " back.
TEST(CommandOutcomeSentences, ATextStepRefusedByThePhoneShowsTheDetailAlone) {
    const State refused = rejectedBy(CommandRejection::Phone{Code::busy}, "Largest size");
    EXPECT_EQ(recordOf(Kind::adjustTextScale, refused).outcomeText(), "Largest size");
    EXPECT_EQ(recordOf(Kind::setBrightness, refused).outcomeText(), "Refused: Largest size");
    EXPECT_EQ(recordOf(std::nullopt, refused).outcomeText(), "Refused: Largest size");
    // The engine's own refusal of the same step keeps its prefix.
    EXPECT_EQ(recordOf(Kind::adjustTextScale, rejectedBy(CommandRejection::NotSent{}, "Not controlled")).outcomeText(),
              "Not sent: Not controlled");
}

TEST(CommandOutcomeSentences, NothingToDoRefusals) {
    struct Case {
        std::optional<Kind> kind;
        State state;
        bool nothingToDo;
    };
    // This one phone refusal is reused across kinds because its meaning depends on the command: it
    // counts as nothing to do for go, stepBack and skip, but not for jump, reset or a record
    // without a kind.
    const State nothingToControl = rejectedBy(CommandRejection::Phone{Code::nothingToControl}, "End of the rundown");
    const Case cases[] = {
        {Kind::go, rejectedBy(CommandRejection::NothingToDo{}, "x"), true},
        {std::nullopt, rejectedBy(CommandRejection::NothingToDo{}, "x"), true},
        {Kind::go, rejectedBy(CommandRejection::NotSent{}, "x"), false},
        {Kind::go, nothingToControl, true},
        {Kind::stepBack, nothingToControl, true},
        {Kind::skip, nothingToControl, true},
        {Kind::jump, nothingToControl, false},
        {Kind::reset, nothingToControl, false},
        {std::nullopt, nothingToControl, false},
        {Kind::go, rejectedBy(CommandRejection::Phone{Code::busy}, "x"), false},
        {Kind::go, {State::Applied{}}, false},
        {Kind::go, {State::Unknown{CommandUnknown::noAnswer}}, false},
    };
    for (const Case& c : cases) {
        // The kind is tested before it is dereferenced because some rows leave it empty.
        EXPECT_EQ(recordOf(c.kind, c.state).isNothingToDoRefusal(), c.nothingToDo)
            << (c.kind ? rawValue(*c.kind) : "extension") << " " << c.state.text();
    }
}

TEST(OperatorSentences, JoinsWithPunctuationOnlyBetweenSentences) {
    struct Case {
        std::vector<std::string> sentences;
        const char* joined;
    };
    // Empty entries vanish without leaving a separator. A full stop is added only when another
    // sentence follows and the previous one lacks closing punctuation, so {"Done", "", "Two",
    // "Three"} gives "Done. Two. Three" with nothing after "Three". The ellipsis counts as closing
    // punctuation although it takes several bytes in UTF-8, so comparing the last char alone would
    // not recognise it.
    const Case cases[] = {
        {{}, ""},
        {{"", ""}, ""},
        {{"One"}, "One"},
        {{"One", "Two"}, "One. Two"},
        {{"One.", "Two"}, "One. Two"},
        {{"One!", "Two"}, "One! Two"},
        {{"One?", "Two"}, "One? Two"},
        {{"Sending\u2026", "Two"}, "Sending\u2026 Two"},
        {{"", "One", "", "Two.", ""}, "One. Two."},
        {{"Done", "", "Two", "Three"}, "Done. Two. Three"},
    };
    for (const Case& c : cases) EXPECT_EQ(OperatorSentences::joinSentences(c.sentences), c.joined);
}

}  // namespace
}  // namespace vesk
