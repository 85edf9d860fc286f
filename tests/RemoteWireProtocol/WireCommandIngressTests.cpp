/*
 * Drives the ingress functions through whole command lives: a request is decided, applied at most
 * once per attempt, then completed, abandoned or expired. A WireCommandDeduplicator made inside
 * the test is the one thing that carries state from call to call, so the order of the calls is the
 * story being tested. Once an id has a stored answer, later requests with that id get the same
 * receipt, whatever cue they bring. Phone time is passed in as a number, which lets a test step
 * over minutes without waiting. Extension commands take the same path through their own functions,
 * guided by a variant descriptor.
 */
#include "RemoteWireProtocol/WireCommandIngress.hpp"
#include "support/WireCommandSamples.hpp"
#include "support/WireExtensionSamples.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>

namespace vesk {
namespace {

namespace Ingress = WireCommandIngress;
using Decision = Ingress::Decision;
using Kind = WireCommandKind;
using Code = WireRejection::Code;

// Used when the age of a press cannot be worked out, because the request has no cue timing or the
// phone clock is unknown. An age that is known but too high gets cueExpired instead. Both are
// compared as whole texts, so a changed character fails the tests.
constexpr const char* clockPending = "Clock synchronization is pending — press again shortly";
constexpr const char* cueExpired = "Cue expired — press again";

// A press 0.1 s before the phone's clock reading `at`, on a clock 100 s ahead.
WireCueTiming pressedBefore(double at, double age = 0.1, double uncertainty = 0.05) {
    // The phone places a press at pressedAt + phoneOffset. For pressedBefore(50) that is -50.1 +
    // 100 = 49.9, which is 0.1 s before the reading of 50.
    return {.pressedAt = at - age - 100, .phoneOffset = 100, .uncertainty = uncertainty};
}

WireCommandRequest request(std::string id, Kind kind, std::optional<WireCueTiming> cueTiming = std::nullopt) {
    return {.id = std::move(id), .command = testing::sampleCommand(kind), .cueTiming = cueTiming};
}

Ingress::Now at(double seconds) {
    return Ingress::Now::phoneClock(seconds);
}

WireOutcome ingressRejected(Code code, std::string_view detail) {
    return {WireOutcome::Rejected{WireRejection::make(code, detail)}};
}

Decision reply(std::string id, WireOutcome outcome) {
    return {Decision::Reply{{std::move(id), std::move(outcome)}}};
}

// The text names the lifetime in whole seconds, so the lifetimes compared through it must be whole
// numbers too.
std::string ingressNoResultText(int seconds) {
    return "No result within " + std::to_string(seconds) + " s; it may or may not have run. Check the phone.";
}

const WireBeatPosition position{.timelineRevision = "rev:1", .step = 8, .currentBeatId = "beat-2"};

// The number in {"GO-1", 1} is the attempt, and an answer must name the attempt it belongs to. The
// first decide opens attempt 1, a repeat at 50.2 finds it still open, and complete at 50.3 closes
// it with a receipt.
TEST(WireCommandIngress, ARepeatedGoGetsTheIdenticalReceipt) {
    WireCommandDeduplicator dedup;
    const WireCommandRequest go = request("GO-1", Kind::go, pressedBefore(50));
    const Decision first = Ingress::decide(go, dedup, at(50));
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    ASSERT_EQ(first, (Decision{Decision::Apply{{"GO-1", 1}, go}}));
    EXPECT_EQ(Ingress::decide(go, dedup, at(50.2)), (Decision{Decision::InFlight{"GO-1"}}));

    const auto receipt = Ingress::complete({"GO-1", 1}, go, {WireOutcome::Applied{position}}, dedup, at(50.3));
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(*receipt, (WireReceipt{"GO-1", {WireOutcome::Applied{position}}}));
    // Sent again after the cue went stale: the answer stands, nothing runs.
    EXPECT_EQ(Ingress::decide(go, dedup, at(80)), Decision{Decision::Reply{*receipt}});
    // The attempt was closed at 50.3, so a second completion yields no receipt to send and leaves
    // the stored one as it was.
    EXPECT_EQ(Ingress::complete({"GO-1", 1}, go, {WireOutcome::Applied{position}}, dedup, at(81)), std::nullopt);
}

// A go has to report where the show now stands, so Applied without a position does not fit it. The
// rejection takes its place both in the receipt returned and in the table, which is why the repeat
// at 6 gets the same text.
TEST(WireCommandIngress, AnOutcomeThatDoesNotFitTheCommandIsStoredAsTheInvalidAnswer) {
    WireCommandDeduplicator dedup;
    const WireCommandRequest go = request("GO-2", Kind::go, pressedBefore(5));
    ASSERT_TRUE(std::holds_alternative<Decision::Apply>(Ingress::decide(go, dedup, at(5)).value));
    const auto receipt = Ingress::complete({"GO-2", 1}, go, {WireOutcome::Applied{}}, dedup, at(5));
    const WireOutcome invalid =
        ingressRejected(Code::failed, "The phone gave an invalid answer to go; check the phone");
    EXPECT_EQ(receipt, (WireReceipt{"GO-2", invalid}));
    EXPECT_EQ(Ingress::decide(go, dedup, at(6)), reply("GO-2", invalid));
}

// Lifetimes count from the decision that applied the command. For go, a repeat at 14 s is still in
// flight, while at exactly 15 s the attempt is overdue. The repeat itself settles it: decide gives
// the no-result answer without a prior call to expireOverdue.
TEST(WireCommandIngress, LongRunningKindsGetTheirOwnLifetimes) {
    struct Case {
        Kind kind;
        double lifetime;
    };
    for (const Case& c : {Case{Kind::go, 15}, Case{Kind::recordTake, 60}, Case{Kind::finishTake, 180},
                          Case{Kind::reset, 180}, Case{Kind::setMute, 15}}) {
        SCOPED_TRACE(std::string(rawValue(c.kind)));
        WireCommandDeduplicator dedup;
        const WireCommandRequest sent = request("R", c.kind, pressedBefore(0));
        ASSERT_TRUE(std::holds_alternative<Decision::Apply>(Ingress::decide(sent, dedup, at(0)).value));
        EXPECT_EQ(Ingress::decide(sent, dedup, at(c.lifetime - 1)), (Decision{Decision::InFlight{"R"}}));
        const Decision late = Ingress::decide(sent, dedup, at(c.lifetime));
        EXPECT_EQ(late, reply("R", ingressRejected(Code::failed, ingressNoResultText(static_cast<int>(c.lifetime)))));
        // The real answer that comes after is not sent.
        EXPECT_EQ(Ingress::complete({"R", 1}, sent, {WireOutcome::Applied{}}, dedup, at(c.lifetime + 1)), std::nullopt);
    }
}

// Cue-timed kinds are refused when the press is older than 2 s plus its uncertainty, with the
// uncertainty counted up to 0.5 s at most. An uncertainty of 0.25 therefore allows 2.25 s, and one
// of 5 allows 2.5 s rather than 7. Durable kinds such as setMute skip the check and apply even
// with a cue 60 s old or with no phone clock.
TEST(WireCommandIngress, JudgesTheCueOfCueTimedKindsOnly) {
    struct Case {
        const char* name;
        Kind kind;
        std::optional<WireCueTiming> cueTiming;
        Ingress::Now now;
        const char* refusal;  // none when it applies
    };
    const auto date = std::chrono::system_clock::now();
    // Ages such as 2.25 and 2.5 have exact binary forms, so the rows on the limit test the
    // comparison itself and not rounding.
    const Case cases[] = {
        {"no cue timing", Kind::go, std::nullopt, at(10), clockPending},
        {"no phone clock", Kind::go, pressedBefore(10), Ingress::Now::wallClock(date), clockPending},
        {"fresh", Kind::blackScreen, pressedBefore(10, 1.0), at(10), nullptr},
        {"at the limit", Kind::go, pressedBefore(10, 2.25, 0.25), at(10), nullptr},
        {"past the limit", Kind::go, pressedBefore(10, 2.5, 0.25), at(10), cueExpired},
        {"uncertainty capped, inside", Kind::skip, pressedBefore(10, 2.5, 5), at(10), nullptr},
        {"uncertainty capped, past", Kind::skip, pressedBefore(10, 2.51, 5), at(10), cueExpired},
        // An age that cannot be worked out is never taken as fresh.
        {"uncertainty not a number", Kind::go, pressedBefore(10, 0.1, std::nan("")), at(10), cueExpired},
        {"durable, stale", Kind::setMute, pressedBefore(10, 60), at(10), nullptr},
        {"durable, no phone clock", Kind::setMute, std::nullopt, Ingress::Now::wallClock(date), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new table for each row lets the id "C" start at attempt 1 every time.
        WireCommandDeduplicator dedup;
        const WireCommandRequest sent = request("C", c.kind, c.cueTiming);
        const Decision decision = Ingress::decide(sent, dedup, c.now);
        if (!c.refusal) {
            EXPECT_EQ(decision, (Decision{Decision::Apply{{"C", 1}, sent}}));
            continue;
        }
        EXPECT_EQ(decision, reply("C", ingressRejected(Code::failed, c.refusal)));
        // The refusal is the id's answer from now on, even with a fresh cue.
        const WireCommandRequest again = request("C", c.kind, pressedBefore(10));
        EXPECT_EQ(Ingress::decide(again, dedup, c.now), decision);
    }
}

// Abandoning ends an attempt without storing an answer, so the id may run again under the next
// number. The newest cue alone does not decide this: the press resent at 22 is only 0.1 s old, yet
// it is refused as expired, while the one at 21.9 was given attempt 2.
TEST(WireCommandIngress, AnAbandonedCommandRunsAgainWhileItsCueIsYoung) {
    WireCommandDeduplicator dedup;
    ASSERT_TRUE(std::holds_alternative<Decision::Apply>(
        Ingress::decide(request("G", Kind::go, pressedBefore(20)), dedup, at(20)).value));
    Ingress::abandon({"G", 1}, dedup, at(20.5));
    const WireCommandRequest resent = request("G", Kind::go, pressedBefore(21.9));
    EXPECT_EQ(Ingress::decide(resent, dedup, at(21.9)), (Decision{Decision::Apply{{"G", 2}, resent}}));
    Ingress::abandon({"G", 2}, dedup, at(21.95));
    EXPECT_EQ(Ingress::decide(request("G", Kind::go, pressedBefore(22)), dedup, at(22)),
              reply("G", ingressRejected(Code::failed, cueExpired)));

    // With no cue to go stale, an abandoned mute may run again 230 s later. It gets number 2 and
    // not 1, so the id was still remembered.
    const WireCommandRequest mute = request("M", Kind::setMute);
    ASSERT_TRUE(std::holds_alternative<Decision::Apply>(Ingress::decide(mute, dedup, at(20)).value));
    Ingress::abandon({"M", 1}, dedup, at(20));
    EXPECT_EQ(Ingress::decide(mute, dedup, at(250)), (Decision{Decision::Apply{{"M", 2}, mute}}));
}

// A request that fails to decode is still answered if its id could be read. Unknown kinds and
// frame types become unsupported, while a known command with a bad value becomes invalidArgument
// and quotes the path and problem. The answer is stored, so the repeat at 4 matches the one at 3.
TEST(WireCommandIngress, AnswersUndecodableRequestsThatNameTheirId) {
    struct Case {
        const char* path;
        const char* problem;
        Code code;
        const char* detail;
        bool isExtension;
    };
    const Case cases[] = {
        {"commandRequest.command.kind", "unknown variant", Code::unsupported, "This phone does not know that command",
         false},
        {"frame", "unknown type", Code::unsupported, "This phone does not know that command", true},
        {"extCommandRequest", "unknown variant", Code::unsupported, "This phone does not know that command", true},
        {"commandRequest.command.level", "out of range", Code::invalidArgument,
         "This phone could not use that command (commandRequest.command.level: out of range)", false},
        {"extCommandRequest.payload.angle", "out of range", Code::invalidArgument,
         "This phone could not use that command (extCommandRequest.payload.angle: out of range)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WireCommandDeduplicator dedup;
        const WireError error = WireError::Schema{{c.path, c.problem}, "BAD-1"};
        const auto decision = Ingress::decideUndecodable(error, dedup, at(3));
        EXPECT_EQ(decision, reply("BAD-1", ingressRejected(c.code, c.detail)));
        EXPECT_EQ(dedup.isExtension("BAD-1"), c.isExtension);
        EXPECT_EQ(Ingress::decideUndecodable(error, dedup, at(4)), decision);
    }

    WireCommandDeduplicator dedup;
    // Neither of these errors carries an id, so there is nobody to address a receipt to and no
    // entry is made.
    EXPECT_EQ(Ingress::decideUndecodable(WireError::FrameTooLarge{40000}, dedup, at(0)), std::nullopt);
    EXPECT_EQ(Ingress::decideUndecodable(WireError::Schema{{"frame", "unknown type"}, std::nullopt}, dedup, at(0)),
              std::nullopt);
    EXPECT_EQ(dedup.count(), 0);

    // A full table answers busy and remembers nothing.
    WireCommandDeduplicator full(1, 15, 300);
    // The table has room for one id and "A" takes it. Storing the busy answer would tie "B" to
    // that refusal; leaving it out lets "B" be judged anew later.
    ASSERT_TRUE(
        std::holds_alternative<Decision::Apply>(Ingress::decide(request("A", Kind::setMute), full, at(0)).value));
    EXPECT_EQ(Ingress::decideUndecodable(WireError::Schema{{"frame", "unknown type"}, "B"}, full, at(0)),
              (Decision{Decision::Reply{{"B", {WireOutcome::Rejected{WireRejection::busy()}}}}}));
    EXPECT_EQ(full.count(), 1);
}

// The ids go in as b, then a, and the receipts come back as a, then b, so the result does not
// depend on arrival order. At 15 s both are exactly on their limit and already count as overdue.
TEST(WireCommandIngress, ExpiresOverdueAttemptsAsReceiptsInIdOrder) {
    WireCommandDeduplicator dedup;
    for (const char* id : {"b", "a"}) {
        ASSERT_TRUE(std::holds_alternative<Decision::Apply>(
            Ingress::decide(request(id, Kind::setDisplayName), dedup, at(0)).value));
    }
    const std::vector<WireReceipt> expired = Ingress::expireOverdue(dedup, at(15));
    const WireOutcome noResult = ingressRejected(Code::failed, ingressNoResultText(15));
    EXPECT_EQ(expired, (std::vector<WireReceipt>{{"a", noResult}, {"b", noResult}}));
}

WireExtensionCommandRequest extensionRequest(std::string id, std::optional<WireCueTiming> cueTiming) {
    return {.table = testing::rigTableName,
            .id = std::move(id),
            .command = *WireExtensionCommand::fromJSON(WireJSONObject{{"kind", "rigPan"}, {"angle", 10}}),
            .cueTiming = cueTiming};
}

TEST(WireCommandIngress, ExtensionCommandsUseTheirVariantsExpiryAndLifetime) {
    using ExtensionDecision = Ingress::ExtensionDecision;
    const WireVariantDescriptor cue = testing::rigPan();  // cue expiry, answer lifetime 10 s
    const WireVariantDescriptor durable = testing::rigFeed();
    WireCommandDeduplicator dedup;

    const WireExtensionCommandRequest untimed = extensionRequest("E-1", std::nullopt);
    EXPECT_EQ(Ingress::decideExtension(untimed, durable, dedup, 0),
              (ExtensionDecision{ExtensionDecision::Apply{{"E-1", 1}, untimed}}));
    EXPECT_TRUE(dedup.isExtension("E-1"));

    // Extension commands have a single refusal text for a missing cue and a stale one, where
    // built-in kinds have two. The refusal also sticks to E-2 when it returns with a fresh cue.
    const WireExtensionCommandRequest untimedCue = extensionRequest("E-2", std::nullopt);
    const ExtensionDecision refused = Ingress::decideExtension(untimedCue, cue, dedup, 0);
    const WireOutcome refusal =
        ingressRejected(Code::failed, "Cue expired or clock synchronization is pending — press again");
    EXPECT_EQ(refused, (ExtensionDecision{Decision::Reply{{"E-2", refusal}}}));
    EXPECT_EQ(Ingress::decideExtension(extensionRequest("E-2", pressedBefore(1)), cue, dedup, 1), refused);
    EXPECT_EQ(Ingress::decideExtension(extensionRequest("E-3", pressedBefore(1, 2.6)), cue, dedup, 1),
              (ExtensionDecision{Decision::Reply{{"E-3", refusal}}}));

    const WireExtensionCommandRequest timed = extensionRequest("E-4", pressedBefore(1));
    ASSERT_EQ(Ingress::decideExtension(timed, cue, dedup, 1),
              (ExtensionDecision{ExtensionDecision::Apply{{"E-4", 1}, timed}}));
    // E-4 was applied at 1, so it falls due at 11 and is still open at 10.9. The repeat's cue is
    // about 10 s old by then, but an open attempt is reported before any cue is judged.
    EXPECT_EQ(Ingress::decideExtension(timed, cue, dedup, 10.9), (ExtensionDecision{Decision::InFlight{"E-4"}}));
    // E-4 runs out of its variant's 10 s; the durable E-1 has 30 s.
    EXPECT_EQ(Ingress::expireOverdue(dedup, at(11)),
              (std::vector<WireReceipt>{{"E-4", ingressRejected(Code::failed, ingressNoResultText(10))}}));
}

// The variant does not permit this declined outcome, so completeExtension swaps it for a
// rejection, as complete does for built-in kinds. That rejection is final: a later outcome for
// attempt 1 yields nothing, and repeats get the stored receipt.
TEST(WireCommandIngress, CompletingAnExtensionCommandChecksTheOutcomeAgainstItsVariant) {
    const WireVariantDescriptor cue = testing::rigPan();
    WireCommandDeduplicator dedup;
    const WireExtensionCommandRequest timed = extensionRequest("E-5", pressedBefore(1));
    ASSERT_FALSE(std::holds_alternative<Decision::Reply>(Ingress::decideExtension(timed, cue, dedup, 1).value));

    const WireOutcome declined{WireOutcome::Declined{"beat", WireDecline::make(WireDecline::Code::unreachable, "x")}};
    const auto receipt = Ingress::completeExtension({"E-5", 1}, timed, cue, declined, 1.5, dedup);
    const WireOutcome invalid = ingressRejected(Code::failed, "The phone gave an invalid answer; check the phone");
    EXPECT_EQ(receipt, (WireReceipt{"E-5", invalid}));
    EXPECT_EQ(Ingress::completeExtension({"E-5", 1}, timed, cue, {WireOutcome::Applied{}}, 1.6, dedup), std::nullopt);
    EXPECT_EQ(Ingress::decideExtension(timed, cue, dedup, 2), (Ingress::ExtensionDecision{Decision::Reply{*receipt}}));
}

}  // namespace
}  // namespace vesk
