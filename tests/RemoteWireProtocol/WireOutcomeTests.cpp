/*
 * Covers the phone's answers to commands: which outcome fits which command kind, how an unfitting
 * answer is replaced, and how outcomes are written, read and compared. An answer passes through
 * WireReceipt::forRequest, which checks it against the request's kind, and then travels as a
 * commandReceipt frame. The small builders below supply the applied, rejected and declined
 * outcomes used throughout, and expectValidReceiptFrame takes a receipt through text, schema and
 * decoder.
 */
#include "RemoteWireProtocol/WireOutcome.hpp"
#include "RemoteWireProtocol/WireReceipt.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"
#include "support/WireCanonicalRoundTrip.hpp"
#include "support/WireCommandSamples.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

using Kind = WireCommandKind;
using Code = WireRejection::Code;

// didSkip is left unset, which is a different answer from false.
const WireBeatPosition position{.timelineRevision = "rev:1", .step = 8, .currentBeatId = "b2", .nextBeatId = "b3"};

// Without an argument the outcome has no position, which fits setBrightness but is an invalid
// answer to go.
WireOutcome applied(std::optional<WireBeatPosition> at = std::nullopt) {
    return {WireOutcome::Applied{std::move(at)}};
}
// The detail passes through WireRejection::make, so it is cleaned, and an empty one becomes the
// name of the code.
WireOutcome outcomeRejected(Code code, std::string_view detail) {
    return {WireOutcome::Rejected{WireRejection::make(code, detail)}};
}
WireOutcome declined() {
    return {WireOutcome::Declined{"b2", WireDecline::make(WireDecline::Code::unreachable, "No signal in the lift")}};
}

// A receipt as the phone sends it: the frame body written canonically and
// checked against the schema as a receiver does.
void expectValidReceiptFrame(const WireReceipt& receipt) {
    // The schema is given the value parsed back from text, not this one, so a fault in writing
    // shows up as well. A failed ASSERT leaves only this helper; the calling test carries on.
    const WireJSONValue frame =
        WireJSONObject{{"type", "commandReceipt"}, {"id", receipt.commandID}, {"outcome", receipt.outcome.toJSON()}};
    const std::optional<WireJSONValue> received = testing::canonicalRoundTrip(frame);
    ASSERT_TRUE(received.has_value());
    const auto type = WireSchema::shared().validateFrame(*received);
    ASSERT_TRUE(type.has_value()) << type.error().text();
    EXPECT_EQ(WireOutcome::fromJSON(*received->object()->find("outcome")), receipt.outcome);
}

TEST(WireRejection, DetailsAreCleanedAndFallBackToTheCodeName) {
    struct Case {
        Code code;
        std::string detail;
        std::string expected;
    };
    std::string long201(199, 'x');
    long201 += "\xC3\xA9";  // the last character would end at byte 201
    // Details are limited to 200 bytes and cut between characters: 199 letters and a two-byte
    // character make 201, so the whole character goes and 199 bytes remain. Details left empty by
    // cleaning take the name of the code.
    const Case cases[] = {
        {Code::invalidArgument, "   ", "invalidArgument"},
        {Code::unsupported, "\n\x01\xE2\x80\xAE", "unsupported"},
        {Code::busy, "", "busy"},
        {Code::failed, "  Lens\ncap on ", "Lens cap on"},
        {Code::noScene, std::string(300, 'a'), std::string(200, 'a')},
        {Code::staleTarget, long201, std::string(199, 'x')},
    };
    for (const Case& c : cases) {
        const WireRejection rejection = WireRejection::make(c.code, c.detail);
        EXPECT_EQ(rejection.code, c.code);
        EXPECT_EQ(rejection.detail, c.expected);
    }
    // Declines follow the same cleaning rule but fall back to names from their own set of codes.
    EXPECT_EQ(WireDecline::make(WireDecline::Code::requirementUnmet, " \t").detail, "requirementUnmet");
    EXPECT_EQ(WireDecline::make(WireDecline::Code::unreachable, "").detail, "unreachable");

    EXPECT_EQ(WireRejection::busy().code, Code::busy);
    EXPECT_EQ(WireRejection::busy().detail, "Phone busy \xE2\x80\x94 try again");
    // Comparing addresses checks that each call returns a reference to the same object.
    EXPECT_EQ(&WireRejection::busy(), &WireRejection::busy());
}

TEST(WireOutcome, PermittedAnswers) {
    struct Case {
        WireOutcome outcome;
        Kind kind;
        bool permitted;
    };
    // Kinds that move the beat, such as go and reset, need a position with applied, and a kind
    // such as setBrightness must not have one. Declined fits go and skip but not jump, although
    // jump is also about beats.
    const Case cases[] = {
        {applied(), Kind::go, false},
        {applied(position), Kind::go, true},
        {applied(position), Kind::setBrightness, false},
        {applied(), Kind::setBrightness, true},
        {applied(position), Kind::reset, true},
        {applied(), Kind::stepBack, false},
        {declined(), Kind::go, true},
        {declined(), Kind::skip, true},
        {declined(), Kind::jump, false},
        {declined(), Kind::stepBack, false},
        {declined(), Kind::reset, false},
        {declined(), Kind::setMute, false},
        {outcomeRejected(Code::staleTarget, "Old"), Kind::jump, true},
        {outcomeRejected(Code::busy, ""), Kind::setControlled, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.outcome.permittedForKind(c.kind), c.permitted)
            << rawValue(c.outcome.kind()) << (c.outcome == applied() ? " (no position)" : "") << " for "
            << rawValue(c.kind);
    }
    // Going through all kinds brings a new one under this check by itself; if it may be declined,
    // mayDecline has to be extended.
    for (Kind kind : allCases<Kind>()) {
        const bool mayDecline = kind == Kind::go || kind == Kind::skip;
        const std::set<WireOutcomeKind> expected =
            mayDecline ? std::set{WireOutcomeKind::applied, WireOutcomeKind::rejected, WireOutcomeKind::declined}
                       : std::set{WireOutcomeKind::applied, WireOutcomeKind::rejected};
        EXPECT_EQ(permittedOutcomes(kind), expected) << rawValue(kind);
    }
}

TEST(WireReceipt, ForRequestReplacesAnAnswerThatDoesNotFit) {
    const WireCommandRequest jump = WireCommandRequest::make(testing::sampleCommand(Kind::jump));
    const WireReceipt refused = WireReceipt::forRequest(jump, declined());
    // The replacement keeps the command's ID, so the sender can still match the receipt to its
    // request.
    EXPECT_EQ(refused.commandID, jump.id);
    EXPECT_EQ(refused.outcome,
              outcomeRejected(Code::failed, "The phone gave an invalid answer to jump; check the phone"));
    expectValidReceiptFrame(refused);

    const WireCommandRequest go = WireCommandRequest::make(testing::sampleCommand(Kind::go));
    // An answer that fits is passed on unchanged, while applied without a position is replaced for
    // go.
    EXPECT_EQ(WireReceipt::forRequest(go, declined()), (WireReceipt{go.id, declined()}));
    EXPECT_EQ(WireReceipt::forRequest(go, applied()).outcome,
              outcomeRejected(Code::failed, "The phone gave an invalid answer to go; check the phone"));

    // Every kind's invalid-answer text fits the wire.
    for (Kind kind : allCases<Kind>()) {
        const WireCommandRequest request = WireCommandRequest::make(testing::sampleCommand(kind));
        // Picks the applied form that the kind does not permit: no position where one is needed, a
        // position where none belongs. As the input is always applied, a rejected receipt proves
        // that the replacement took place.
        const WireOutcome wrong = movesBeat(kind) ? applied() : applied(position);
        const WireReceipt receipt = WireReceipt::forRequest(request, wrong);
        ASSERT_EQ(receipt.outcome.kind(), WireOutcomeKind::rejected) << rawValue(kind);
        // The replacement text contains the name of the kind, so its length varies and each one
        // has to pass the schema.
        expectValidReceiptFrame(receipt);
    }
}

TEST(WireOutcome, JSONForms) {
    struct Case {
        WireOutcome outcome;
        const char* text;
    };
    WireBeatPosition skipped = position;
    skipped.didSkip = false;
    // Keys are expected in sorted order. Optional members that are unset are left out, while step
    // 0 and a false didSkip are real values and must be written.
    const Case cases[] = {
        {applied(), R"({"kind":"applied"})"},
        {applied(WireBeatPosition{.timelineRevision = "r", .step = 0}),
         R"({"kind":"applied","position":{"step":0,"timelineRevision":"r"}})"},
        {applied(skipped),
         R"({"kind":"applied","position":{"currentBeatId":"b2","didSkip":false,"nextBeatId":"b3","step":8,)"
         R"("timelineRevision":"rev:1"}})"},
        {outcomeRejected(Code::nothingToControl, "Nothing here"),
         R"({"kind":"rejected","reason":{"code":"nothingToControl","detail":"Nothing here"}})"},
        {declined(),
         R"({"beatId":"b2","kind":"declined","reason":{"code":"unreachable","detail":"No signal in the lift"}})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testing::canonicalText(c.outcome.toJSON()), c.text);
        EXPECT_EQ(WireOutcome::fromJSON(c.outcome.toJSON()), c.outcome) << c.text;
        expectValidReceiptFrame(WireReceipt{"cmd-1", c.outcome});
    }
    // An absent didSkip and a false one are different answers.
    EXPECT_NE(applied(skipped), applied(position));
}

TEST(WireOutcome, ReadingRefusesMalformedOutcomes) {
    // "busy" is a rejection code but not a decline code, so the same reason that suits a rejected
    // outcome is an unknown value in a declined one.
    const WireJSONValue reason = WireJSONObject{{"code", "busy"}, {"detail", "x"}};
    struct Case {
        WireJSONValue json;
        WireDecodingError expected;
    };
    // Errors give the dotted path to the innermost bad member. The declined row without beatId
    // also has an unsuitable reason code, yet beatId is reported, which fixes the order of
    // reading. Codes are case-sensitive: "Busy" is unknown.
    const Case cases[] = {
        {WireJSONObject{}, {"kind", "missing"}},
        {WireJSONObject{{"kind", "ignored"}}, {"kind", "unknown value"}},
        {WireJSONObject{{"kind", "rejected"}}, {"reason", "missing"}},
        {WireJSONObject{{"kind", "rejected"}, {"reason", "busy"}}, {"reason", "expected object"}},
        {WireJSONObject{{"kind", "rejected"}, {"reason", WireJSONObject{{"code", "Busy"}, {"detail", "x"}}}},
         {"reason.code", "unknown value"}},
        {WireJSONObject{{"kind", "declined"}, {"reason", reason}}, {"beatId", "missing"}},
        {WireJSONObject{{"kind", "declined"}, {"beatId", "b"}, {"reason", reason}}, {"reason.code", "unknown value"}},
        {WireJSONObject{{"kind", "applied"}, {"position", WireJSONObject{{"step", 1}}}},
         {"position.timelineRevision", "missing"}},
    };
    for (const Case& c : cases) {
        const auto decoded = WireOutcome::fromJSON(c.json);
        ASSERT_FALSE(decoded.has_value()) << c.expected.text();
        EXPECT_EQ(decoded.error(), c.expected) << decoded.error().text();
    }
}

TEST(WireReceipt, Equality) {
    // The first pair differs only in the command ID, the second only in the position, so each part
    // must count towards equality.
    EXPECT_NE((WireReceipt{"a", applied()}), (WireReceipt{"b", applied()}));
    EXPECT_NE((WireReceipt{"a", applied()}), (WireReceipt{"a", applied(position)}));
    // Details compare as text: a precomposed é equals e with a combining acute.
    EXPECT_EQ(outcomeRejected(Code::failed, "Caf\xC3\xA9"), outcomeRejected(Code::failed, "Cafe\xCC\x81"));
    EXPECT_NE(outcomeRejected(Code::failed, "Cafe"), outcomeRejected(Code::failed, "Caf\xC3\xA9"));
    EXPECT_NE(outcomeRejected(Code::failed, "x"), outcomeRejected(Code::busy, "x"));
    // These bytes are not valid UTF-8 and are set directly, without the cleaning in make. A
    // comparison that turned each invalid byte into the same replacement character would wrongly
    // find the two equal.
    EXPECT_NE((WireOutcome{WireOutcome::Rejected{WireRejection{Code::failed, "\xFF"}}}),
              (WireOutcome{WireOutcome::Rejected{WireRejection{Code::failed, "\xFE"}}}));
}

}  // namespace
}  // namespace vesk
