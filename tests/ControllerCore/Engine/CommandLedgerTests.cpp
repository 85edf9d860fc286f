/*
 * Exercises the ledger that follows each command from its first send to a receipt, a time-out or a
 * local refusal. Instants are passed in, so the tests step through time-outs, resend windows and
 * pruning without waiting. A sent command starts pending; applyReceipt or expireUnanswered settles
 * it, and one that timed out can still take a single late answer. Limits are mostly probed just
 * before and exactly at the boundary, and value snapshots taken around a call show that it changed
 * nothing.
 */
#include "ControllerCore/Engine/CommandLedger.hpp"
#include "support/WireCommandSamples.hpp"
#include "support/WireExtensionSamples.hpp"
#include "support/ControllerTestInstants.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Kind = WireCommandKind;
using State = CommandReceiptState;

// A phone is identified by route and device together: lanA and relayA share the id "A" but are
// different phones to the ledger, with separate records, receipts and link state.
const PhoneID lanA{PhoneID::Route::lan, "A"};
const PhoneID lanB{PhoneID::Route::lan, "B"};
const PhoneID relayA{PhoneID::Route::relay, "A"};
const PhoneID relayB{PhoneID::Route::relay, "B"};

// Different n give different presses, and equal n give the same one. The fixed first byte keeps
// the value from being all zero, even for n = 0.
Uuid pressNumber(std::uint8_t n) {
    Uuid::Bytes bytes{};
    bytes[15] = n;
    bytes[0] = 0xab;
    return Uuid(bytes);
}

// Overwrites the request's id with a readable one, so that a test can send a receipt for it and
// look the record up by name.
WireCommandRequest requestOf(Kind kind, std::string id) {
    WireCommandRequest request = WireCommandRequest::make(testing::sampleCommand(kind));
    request.id = std::move(id);
    return request;
}

// The kind matches the descriptor from testing::rigPan(); tests that need the other extension
// command overwrite it.
WireExtensionCommandRequest panRequest(std::string id) {
    return WireExtensionCommandRequest{
        .table = testing::rigTableName,
        .id = std::move(id),
        .command = {.kind = "rigPan", .payload = Bytes{}},
    };
}

// Changes only the answer lifetime, so a different time-out can come from nothing else in the
// descriptor.
WireVariantDescriptor panWithLifetime(double lifetime) {
    WireVariantDescriptor descriptor = testing::rigPan();
    descriptor.answerLifetime = lifetime;
    return descriptor;
}

// The position an applied go has to carry. The same position makes an applied setMute invalid.
const WireBeatPosition beat{.timelineRevision = "rev-1", .step = 3};

WireReceipt receipt(std::string id, WireOutcome outcome) {
    return WireReceipt{std::move(id), std::move(outcome)};
}
WireOutcome appliedAt(std::optional<WireBeatPosition> position) {
    return {WireOutcome::Applied{std::move(position)}};
}

// The ledger's records as values, for checking that an operation changed nothing.
std::vector<CommandRecord> snapshot(const CommandLedger& ledger) {
    std::vector<CommandRecord> result;
    // Copies the record behind each reference, so the comparison is made on field values and not
    // on handles.
    for (const CommandRecordRef& record : ledger.records()) result.push_back(*record);
    return result;
}

// Takes any list of record references and keeps its order, so comparisons check the order as well
// as the membership.
template <class Records>
std::vector<std::string> ids(const Records& records) {
    std::vector<std::string> result;
    for (const CommandRecordRef& record : records) result.push_back(record->id);
    return result;
}

// Accepts the three results that carry a record. For Duplicate, UnknownCommand or WrongPhone the
// last std::get throws, which fails the test. The reference leads into the record held by the
// result, so the result must stay alive while it is used.
const CommandRecord& settledRecord(const ReceiptResult& result) {
    if (const auto* settled = std::get_if<ReceiptResult::Settled>(&result.value)) return *settled->record;
    if (const auto* late = std::get_if<ReceiptResult::LateAnswer>(&result.value)) return *late->record;
    return *std::get<ReceiptResult::InvalidAnswer>(result.value).record;
}

TEST(CommandLedger, EachReceiptOutcomeSettlesTheRecordWithItsSentence) {
    // Says which result variant is expected; the record's state is compared separately.
    enum class Expect { settled, invalidAnswer };
    struct Case {
        const char* name;
        Kind kind;
        WireOutcome outcome;
        Expect expect;
        State state;
        const char* text;
    };
    // Whether an answer is acceptable depends on the kind: an applied go needs a position, an
    // applied setMute must not have one, and a setMute cannot be declined. An unacceptable answer
    // gives Unknown and not Rejected, because the command may have run. A refused text step shows
    // the phone's detail without the "Refused: " prefix.
    const Case cases[] = {
        {"go applied at a beat", Kind::go, appliedAt(beat), Expect::settled, {State::Applied{beat}}, "Done"},
        {"mute applied", Kind::setMute, appliedAt(std::nullopt), Expect::settled, {State::Applied{}}, "Done"},
        {"go declined",
         Kind::go,
         {WireOutcome::Declined{"b4", WireDecline::make(WireDecline::Code::unreachable, "No route to the beat")}},
         Expect::settled,
         {State::Declined{"b4", WireDecline::make(WireDecline::Code::unreachable, "No route to the beat")}},
         "Declined: No route to the beat"},
        {"mute refused busy",
         Kind::setMute,
         WireOutcome::rejected(WireRejection::Code::busy, "Recording"),
         Expect::settled,
         {State::Rejected{{CommandRejection::Phone{WireRejection::Code::busy}, "Recording"}}},
         "Refused: Recording"},
        {"text step refused shows the detail alone",
         Kind::adjustTextScale,
         WireOutcome::rejected(WireRejection::Code::invalidArgument, "Already at the largest size"),
         Expect::settled,
         {State::Rejected{
             {CommandRejection::Phone{WireRejection::Code::invalidArgument}, "Already at the largest size"}}},
         "Already at the largest size"},
        {"go applied without its position",
         Kind::go,
         appliedAt(std::nullopt),
         Expect::invalidAnswer,
         {State::Unknown{CommandUnknown::invalidAnswer}},
         "The device gave an invalid answer. It may or may not have run. Check the device."},
        {"mute applied with a position",
         Kind::setMute,
         appliedAt(beat),
         Expect::invalidAnswer,
         {State::Unknown{CommandUnknown::invalidAnswer}},
         "The device gave an invalid answer. It may or may not have run. Check the device."},
        {"mute declined",
         Kind::setMute,
         {WireOutcome::Declined{"b4", WireDecline::make(WireDecline::Code::unreachable, "x")}},
         Expect::invalidAnswer,
         {State::Unknown{CommandUnknown::invalidAnswer}},
         "The device gave an invalid answer. It may or may not have run. Check the device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLedger ledger;
        ledger.initForCommand(requestOf(c.kind, "C1"), lanA, pressNumber(1), at(10));
        // No receipt has arrived yet, so the record is pending and its text says so.
        EXPECT_EQ(ledger.record("C1")->get().outcomeText(), "Sending\u2026");

        const ReceiptResult result = ledger.applyReceipt(receipt("C1", c.outcome), lanA, at(10.5));
        // Both variants are checked, so a result of some third kind fails as well.
        EXPECT_EQ(std::holds_alternative<ReceiptResult::Settled>(result.value), c.expect == Expect::settled);
        EXPECT_EQ(std::holds_alternative<ReceiptResult::InvalidAnswer>(result.value),
                  c.expect == Expect::invalidAnswer);
        const CommandRecord& settled = settledRecord(result);
        EXPECT_EQ(settled.state, c.state);
        EXPECT_EQ(settled.settledAt, at(10.5));
        EXPECT_FALSE(settled.answeredLate);
        EXPECT_EQ(settled.outcomeText(), c.text);
        // The result and the ledger must agree: what the caller is handed is what a later lookup
        // finds.
        EXPECT_EQ(ledger.record("C1")->get(), settled);

        // A settled record, an invalid answer included, takes no second answer.
        const auto before = snapshot(ledger);
        EXPECT_EQ(ledger.applyReceipt(receipt("C1", appliedAt(beat)), lanA, at(11)),
                  ReceiptResult{ReceiptResult::Duplicate{}});
        // One of the two receipts has a position and the other has none, so for go and setMute
        // alike one of them would have been accepted by a pending record. Only the settled state
        // turns it away.
        EXPECT_EQ(ledger.applyReceipt(receipt("C1", appliedAt(std::nullopt)), lanA, at(11)),
                  ReceiptResult{ReceiptResult::Duplicate{}});
        EXPECT_EQ(snapshot(ledger), before);
    }
}

TEST(CommandLedger, UnmatchedForeignAndUnjudgeableReceiptsChangeNothing) {
    CommandLedger ledger;
    ledger.initForCommand(requestOf(Kind::setMute, "LAN-1"), lanA, pressNumber(1), at(1));
    ledger.initForCommand(requestOf(Kind::setMute, "RELAY-1"), relayB, pressNumber(1), at(1));
    // Refused before sending: its descriptor was never known, so no answer can be judged.
    ledger.initForExtension(panRequest("EXT-1"), std::nullopt, lanA, pressNumber(2), at(1), "Not supported");
    const auto before = snapshot(ledger);
    struct Case {
        const char* id;
        PhoneID deliveredBy;
        ReceiptResult expected;
    };
    // Ids are matched exactly, so "lan-1" does not find "LAN-1". A known id must also come from
    // the phone it was sent to, with both route and device equal. EXT-1 counts as a duplicate
    // because its refusal settled it when it was added.
    const Case cases[] = {
        {"NOPE", lanA, {ReceiptResult::UnknownCommand{}}},
        {"lan-1", lanA, {ReceiptResult::UnknownCommand{}}},
        // The same device over the relay is another link.
        {"LAN-1", relayA, {ReceiptResult::WrongPhone{}}},
        {"LAN-1", lanB, {ReceiptResult::WrongPhone{}}},
        {"RELAY-1", PhoneID{PhoneID::Route::lan, "B"}, {ReceiptResult::WrongPhone{}}},
        {"EXT-1", lanA, {ReceiptResult::Duplicate{}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ledger.applyReceipt(receipt(c.id, appliedAt(std::nullopt)), c.deliveredBy, at(2)), c.expected)
            << c.id << " from " << c.deliveredBy.description();
        // Compared after every case, so a receipt that was reported correctly but still touched a
        // record is caught at once.
        EXPECT_EQ(snapshot(ledger), before);
    }
}

TEST(CommandLedger, AnAnswerAfterTheTimeOutSettlesLateOnce) {
    CommandLedger ledger;
    ledger.initForCommand(requestOf(Kind::go, "GO"), lanA, pressNumber(1), at(10));
    ledger.initForCommand(requestOf(Kind::go, "GO-BAD"), lanA, pressNumber(1), at(10));
    // A go waits 2 seconds, so both records sent at 10 expire exactly at 12.
    ASSERT_EQ(ledger.expireUnanswered(at(12)).size(), 2u);

    const ReceiptResult late = ledger.applyReceipt(receipt("GO", appliedAt(beat)), lanA, at(13));
    ASSERT_TRUE(std::holds_alternative<ReceiptResult::LateAnswer>(late.value));
    // The late answer replaces the Unknown state and moves settledAt from the time-out at 12 to
    // the arrival at 13; answeredLate keeps the trace that the time-out came first.
    EXPECT_TRUE(settledRecord(late).answeredLate);
    EXPECT_EQ(settledRecord(late).settledAt, at(13));
    EXPECT_EQ(settledRecord(late).state, (State{State::Applied{beat}}));
    EXPECT_EQ(ledger.applyReceipt(receipt("GO", appliedAt(beat)), lanA, at(14)),
              ReceiptResult{ReceiptResult::Duplicate{}});

    // A late answer that is not acceptable makes the outcome invalid for good.
    const ReceiptResult invalid = ledger.applyReceipt(receipt("GO-BAD", appliedAt(std::nullopt)), lanA, at(13));
    ASSERT_TRUE(std::holds_alternative<ReceiptResult::InvalidAnswer>(invalid.value));
    // An invalid answer does not count as a late answer, although it too arrived after the
    // time-out. It still moves settledAt to 13 and closes the record to the valid receipt that
    // follows.
    EXPECT_FALSE(settledRecord(invalid).answeredLate);
    EXPECT_EQ(settledRecord(invalid).settledAt, at(13));
    EXPECT_EQ(ledger.applyReceipt(receipt("GO-BAD", appliedAt(beat)), lanA, at(14)),
              ReceiptResult{ReceiptResult::Duplicate{}});
}

TEST(CommandLedger, TimeOutsFollowTheKindCountedFromTheFirstSend) {
    // Kinds outside this set, other than the two take commands below, are expected to wait 20
    // seconds.
    const std::set<Kind> twoSeconds{Kind::go,         Kind::stepBack,       Kind::reset,         Kind::jump,
                                    Kind::skip,       Kind::blackScreen,    Kind::setBrightness, Kind::adjustTextScale,
                                    Kind::setVFXMode, Kind::setVFXSettings, Kind::keyboard,      Kind::touch,
                                    Kind::mapsPause,  Kind::mapsResume,     Kind::mapsSeek,      Kind::mapsSpeed};
    // Runs over the complete list of kinds, so a newly added kind is held to 20 seconds until it
    // is given its own place here.
    for (const Kind kind : allCases<Kind>()) {
        double timeout = 20;
        if (twoSeconds.contains(kind)) timeout = 2;
        if (kind == Kind::recordTake) timeout = 65;
        if (kind == Kind::finishTake) timeout = 185;
        SCOPED_TRACE(std::string(rawValue(kind)));

        CommandLedger ledger;
        ledger.initForCommand(requestOf(kind, "C"), lanA, pressNumber(1), at(10));
        // A resend never moves the time-out.
        ledger.noteResent({"C"}, at(11));
        // For finishTake, for example, the record is still pending at 194.999 and expires at 195.
        // For a two-second kind the limit is 12 and not 13, which shows that the resend at 11 did
        // not count.
        EXPECT_TRUE(ledger.expireUnanswered(at(10 + timeout - 0.001)).empty());
        const auto expired = ledger.expireUnanswered(at(10 + timeout));
        ASSERT_EQ(expired.size(), 1u);
        EXPECT_EQ(expired[0]->state, (State{State::Unknown{CommandUnknown::noAnswer}}));
        EXPECT_EQ(expired[0]->settledAt, at(10 + timeout));
        // Expiry reports a record once; later calls pass over it because it is already settled.
        EXPECT_TRUE(ledger.expireUnanswered(at(1000)).empty());
    }
}

TEST(CommandLedger, ChosenAndDescriptorLifetimesGetFiveSecondsMore) {
    struct Case {
        const char* name;
        double expiresAfter;
        bool extension;
        std::optional<double> lifetime;
        Kind kind = Kind::go;
    };
    // The expected time is the lifetime plus 5: 8 gives 13, 3 gives 8 and 10 gives 15. A lifetime
    // given with the command replaces the kind's own time-out, so this finishTake expires after 13
    // seconds and not 185.
    const Case cases[] = {
        {"go with its own lifetime", 13, false, 8},
        {"finishTake with its own lifetime", 13, false, 8, Kind::finishTake},
        {"extension lifetime 3", 8, true, 3},
        {"extension lifetime 10", 15, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLedger ledger;
        if (c.extension) {
            ledger.initForExtension(panRequest("C"), panWithLifetime(*c.lifetime), lanA, pressNumber(1), at(10));
        } else {
            // The empty argument before the lifetime is the timeline revision, which matters only
            // for resending a reset.
            ledger.initForCommand(requestOf(c.kind, "C"), lanA, pressNumber(1), at(10), std::nullopt, c.lifetime);
        }
        EXPECT_TRUE(ledger.expireUnanswered(at(10 + c.expiresAfter - 0.01)).empty());
        EXPECT_EQ(ledger.expireUnanswered(at(10 + c.expiresAfter)).size(), 1u);
    }
}

TEST(CommandLedger, TheUnknownReasonSaysWhyTheAnswerIsMissing) {
    struct Case {
        const char* name;
        PhoneID phone;
        bool linkDropped;
        // Refusals are applied in the listed order. One without a phone applies to pending relay
        // records in general; one with a phone applies to that relay phone alone.
        std::vector<std::pair<RelayRefusal, std::optional<PhoneID>>> refusals;
        CommandUnknown expected;
    };
    // The reasons have a rank. Phone offline beats relay busy whichever comes first, and a relay
    // reason beats a lost link. Records on the LAN route ignore relay refusals even when the
    // refusal names that very phone.
    const Case cases[] = {
        {"no answer", relayA, false, {}, CommandUnknown::noAnswer},
        {"link lost", lanA, true, {}, CommandUnknown::linkLost},
        {"relay busy", relayA, false, {{RelayRefusal::rateLimited, std::nullopt}}, CommandUnknown::relayBusy},
        {"offline stays offline",
         relayA,
         false,
         {{RelayRefusal::recipientOffline, relayA}, {RelayRefusal::rateLimited, std::nullopt}},
         CommandUnknown::relayPhoneOffline},
        {"busy then offline",
         relayA,
         false,
         {{RelayRefusal::rateLimited, relayA}, {RelayRefusal::recipientOffline, relayA}},
         CommandUnknown::relayPhoneOffline},
        {"relay reason over a lost link",
         relayA,
         true,
         {{RelayRefusal::rateLimited, relayA}},
         CommandUnknown::relayBusy},
        {"refusal for another relay phone",
         relayA,
         false,
         {{RelayRefusal::rateLimited, relayB}},
         CommandUnknown::noAnswer},
        {"a lan phone given matches nothing",
         lanA,
         false,
         {{RelayRefusal::rateLimited, lanA}},
         CommandUnknown::noAnswer},
        {"lan records take no relay refusal",
         lanA,
         false,
         {{RelayRefusal::rateLimited, std::nullopt}},
         CommandUnknown::noAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLedger ledger;
        ledger.initForCommand(requestOf(Kind::go, "C"), c.phone, pressNumber(1), at(0));
        // These marks only note a reason and do not settle anything: the record still expires at
        // 2, and only then is the noted reason turned into its state.
        if (c.linkDropped) ledger.markLinkDropped(c.phone);
        for (const auto& [refusal, phone] : c.refusals) ledger.markRelayRefusal(refusal, phone);
        const auto expired = ledger.expireUnanswered(at(2));
        ASSERT_EQ(expired.size(), 1u);
        EXPECT_EQ(expired[0]->state, (State{State::Unknown{c.expected}}));
    }
}

TEST(CommandLedger, SettledRecordsKeepTheirFlagsAndRefusals) {
    CommandLedger ledger;
    ledger.initForCommand(requestOf(Kind::setMute, "C"), relayA, pressNumber(1), at(0));
    ledger.applyReceipt(receipt("C", appliedAt(std::nullopt)), relayA, at(1));
    const auto before = snapshot(ledger);
    // Both calls would match this record by phone if it were pending. Its answer has already
    // arrived, so a later link or relay problem must not alter it.
    ledger.markLinkDropped(relayA);
    ledger.markRelayRefusal(RelayRefusal::recipientOffline);
    EXPECT_EQ(snapshot(ledger), before);
}

TEST(CommandLedger, ResendsGoOutOnlyInsideTheirWindowWithTheirSpacing) {
    struct Case {
        const char* name;
        Kind kind;
        bool linkDropped;
        bool ignoreSpacing;
        double now;
        bool resent;
    };
    // Each record was first sent at 10 and again at 10 (lastSentAt 10).
    const Case cases[] = {
        {"go too soon", Kind::go, false, false, 10.4, false},
        {"go spaced", Kind::go, false, false, 10.5, true},
        {"go at the window's end", Kind::go, false, false, 11.99, true},
        {"go past the window", Kind::go, false, false, 12, false},
        {"go at once when asked", Kind::go, false, true, 10.1, true},
        {"go after a dropped link", Kind::go, true, false, 11, true},
        {"touch after a dropped link", Kind::touch, true, true, 10.1, false},
        {"touch spaced", Kind::touch, false, false, 10.5, true},
        {"mute too soon", Kind::setMute, false, false, 13.9, false},
        {"mute spaced", Kind::setMute, false, false, 14, true},
        {"mute late in its window", Kind::setMute, true, false, 29.9, true},
        {"mute past its window", Kind::setMute, false, true, 30, false},
        {"clock before the first send", Kind::go, false, true, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLedger ledger;
        const WireCommandRequest request = requestOf(c.kind, "C");
        ledger.initForCommand(request, lanA, pressNumber(1), at(10));
        // Pending on another phone at the same time, so it would show up in the list if the
        // question were not limited to lanA.
        ledger.initForCommand(requestOf(c.kind, "OTHER"), lanB, pressNumber(1), at(10));
        if (c.linkDropped) ledger.markLinkDropped(lanA);
        const auto resend = ledger.commandRequestsToResend(lanA, c.ignoreSpacing, std::nullopt, at(c.now));
        // Compares whole requests, so a resend has to carry the same id and command as the first
        // send.
        EXPECT_EQ(resend, c.resent ? std::vector{request} : std::vector<WireCommandRequest>{});
    }
}

TEST(CommandLedger, ResendsFollowTheLastSendAndStopOnceSettled) {
    CommandLedger ledger;
    ledger.initForCommand(requestOf(Kind::go, "GO"), lanA, pressNumber(1), at(10));
    ledger.initForCommand(requestOf(Kind::setMute, "MUTE"), lanA, pressNumber(1), at(10));
    // An id that the ledger does not know is passed over without disturbing the others.
    ledger.noteResent({"GO", "UNKNOWN-ID"}, at(10.6));
    EXPECT_EQ(ledger.record("GO")->get().sendCount, 2);
    EXPECT_EQ(ledger.record("GO")->get().lastSentAt, at(10.6));
    // At 11 the first send is a full second ago but the last one, at 10.6, only 0.4, so the go is
    // held back. It is due again at 11.1, while the mute still waits for its 4 seconds.
    EXPECT_TRUE(ledger.commandRequestsToResend(lanA, false, std::nullopt, at(11)).empty());
    EXPECT_EQ(ledger.commandRequestsToResend(lanA, false, std::nullopt, at(11.1)).size(), 1u);
    // An older time never moves the last send back.
    ledger.noteResent({"GO"}, at(10.2));
    EXPECT_EQ(ledger.record("GO")->get().lastSentAt, at(10.6));
    // The send is still counted, even though its older time was not taken over.
    EXPECT_EQ(ledger.record("GO")->get().sendCount, 3);

    ledger.applyReceipt(receipt("GO", appliedAt(beat)), lanA, at(11.2));
    ledger.applyReceipt(receipt("MUTE", appliedAt(std::nullopt)), lanA, at(11.2));
    // Spacing is ignored and both windows are still open, so only the receipts can be holding
    // these requests back.
    EXPECT_TRUE(ledger.commandRequestsToResend(lanA, true, std::nullopt, at(11.3)).empty());
    const auto before = snapshot(ledger);
    // Noting a resend for settled records must leave the count and the time as they were.
    ledger.noteResent({"GO", "MUTE"}, at(11.4));
    EXPECT_EQ(snapshot(ledger), before);
}

TEST(CommandLedger, AResetGoesOutAgainOnlyForTheRevisionItWasAimedAt) {
    struct Case {
        std::optional<std::string> aimed;
        std::optional<std::string> current;
        bool resent;
    };
    // A reset is held back when the current revision is known and is not the one it was aimed at;
    // an unknown aim counts as different. When the current revision is unknown there is nothing to
    // compare with, and the reset goes out.
    const Case cases[] = {
        {"rev-1", "rev-1", true},      {"rev-1", "rev-2", false},          {std::nullopt, "rev-1", false},
        {"rev-1", std::nullopt, true}, {std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        CommandLedger ledger;
        ledger.initForCommand(requestOf(Kind::reset, "R"), lanA, pressNumber(1), at(0), c.aimed);
        // Another kind aimed elsewhere is not held back by the revision.
        ledger.initForCommand(requestOf(Kind::go, "G"), lanA, pressNumber(1), at(0), "rev-9");
        // Asked 1 second after the send with spacing ignored, so both kinds are inside their
        // window and only the revision can make a difference.
        const auto resend = ledger.commandRequestsToResend(lanA, true, c.current, at(1));
        std::vector<std::string> sent;
        for (const auto& request : resend) sent.push_back(request.id);
        const std::vector<std::string> expected =
            c.resent ? std::vector<std::string>{"R", "G"} : std::vector<std::string>{"G"};
        EXPECT_EQ(sent, expected) << c.aimed.value_or("-") << " / " << c.current.value_or("-");
    }
}

TEST(CommandLedger, ExtensionResendsFollowTheirDescriptor) {
    CommandLedger ledger;
    // Two commands with different descriptors, one refused before sending and one ordinary command
    // share the phone, so each answer below shows which of them the question leaves out.
    ledger.initForExtension(panRequest("PAN"), testing::rigPan(), lanA, pressNumber(1), at(10));
    WireExtensionCommandRequest feed = panRequest("FEED");
    feed.command.kind = "rigFeed";
    ledger.initForExtension(feed, testing::rigFeed(), lanA, pressNumber(1), at(10));
    ledger.initForExtension(panRequest("REFUSED"), testing::rigPan(), lanA, pressNumber(1), at(10), "Not now");
    ledger.initForCommand(requestOf(Kind::go, "GO"), lanA, pressNumber(1), at(10));

    // Asking does not record a send, and noteResent is not called here, so each question measures
    // from the first send at 10 and their order does not matter.
    const auto resentIDs = [&](bool ignoreSpacing, double now) {
        std::vector<std::string> result;
        for (const auto& request : ledger.extensionRequestsToResend(lanA, ignoreSpacing, at(now))) {
            result.push_back(request.id);
        }
        return result;
    };
    // PAN is due again after half a second, FEED is not. With spacing ignored both go out at 11.9;
    // at 12 the window of PAN is closed while FEED still has time, and by 30 that is over too.
    // REFUSED was never sent and does not appear.
    EXPECT_EQ(resentIDs(false, 10.5), std::vector<std::string>{"PAN"});
    EXPECT_EQ(resentIDs(true, 11.9), (std::vector<std::string>{"PAN", "FEED"}));
    EXPECT_EQ(resentIDs(false, 14), std::vector<std::string>{"FEED"});
    EXPECT_EQ(resentIDs(true, 12), std::vector<std::string>{"FEED"});
    EXPECT_TRUE(resentIDs(true, 30).empty());
    // The v1 question never hands out extension requests.
    EXPECT_EQ(ledger.commandRequestsToResend(lanA, true, std::nullopt, at(10.1)).size(), 1u);
}

TEST(CommandLedger, CapacityEvictsTheOldestSettledRecordElseTheOldest) {
    CommandLedger ledger;
    ledger.initForCommand(requestOf(Kind::go, "P-0"), lanA, pressNumber(1), at(0));
    // Settled from the moment it is added, and second in the ledger behind the pending P-0.
    ledger.initRefusedLocally(Kind::go, lanB, pressNumber(1), at(0), "No scene", false);
    // Adds 1022 records, which with the two above fills the ledger to its limit of 1024.
    for (int i = 2; i < 1024; ++i) {
        ledger.initForCommand(requestOf(Kind::setMute, "P-" + std::to_string(i)), i % 2 ? lanA : lanB, pressNumber(2),
                              at(1));
    }
    ASSERT_EQ(ledger.size(), 1024u);
    // The ledger makes up the id of a local refusal, so it is read back from the record's place.
    const std::string localID = ledger.records()[1]->id;

    ledger.initForCommand(requestOf(Kind::go, "P-1024"), lanA, pressNumber(3), at(2));
    EXPECT_EQ(ledger.size(), 1024u);
    // The refusal goes although P-0 is older: a settled record is given up before one that still
    // waits for an answer.
    EXPECT_FALSE(ledger.record(localID));
    EXPECT_EQ(ledger.records()[0]->id, "P-0");

    ledger.initForCommand(requestOf(Kind::go, "P-1025"), relayA, pressNumber(3), at(2));
    EXPECT_EQ(ledger.size(), 1024u);
    // Nothing settled is left, so the oldest pending record has to go. P-2 is then first, because
    // the refusal had the place between them.
    EXPECT_FALSE(ledger.record("P-0"));
    EXPECT_EQ(ledger.records()[0]->id, "P-2");

    // Every lookup still finds its record after the moves.
    for (const CommandRecordRef& record : ledger.records()) ASSERT_EQ(ledger.record(record->id), record);
    // The loop gave lanB the even numbers from 2 to 1022, which is 511 records; its refusal was
    // the one evicted.
    EXPECT_EQ(ledger.allRecordsForPhone(lanB).size(), 511u);
    EXPECT_EQ(ledger.latestRecord(relayA)->get().id, "P-1025");
    EXPECT_FALSE(ledger.latestRecord(relayB));
}

// Settling order is not ledger order, and pruned records must not be picked again.
TEST(CommandLedger, CapacityEvictsByLedgerOrderWhateverOrderRecordsSettledIn) {
    CommandLedger ledger;
    for (int i = 0; i < 1024; ++i) {
        ledger.initForCommand(requestOf(Kind::setMute, "P-" + std::to_string(i)), lanA, pressNumber(1), at(0));
    }
    // Settled at 0.1 and pruned at 400, P-7 leaves one free place and must not be chosen again for
    // eviction.
    ledger.applyReceipt(receipt("P-7", appliedAt(std::nullopt)), lanA, at(0.1));
    EXPECT_TRUE(ledger.pruneSettled(at(400)));
    ledger.applyReceipt(receipt("P-500", appliedAt(std::nullopt)), lanA, at(400));
    ledger.applyReceipt(receipt("P-300", appliedAt(std::nullopt)), lanA, at(400));
    // Takes the place left by P-7, so the ledger is full again without any eviction.
    ledger.initForCommand(requestOf(Kind::setMute, "N-1"), lanA, pressNumber(2), at(400));
    ASSERT_EQ(ledger.size(), 1024u);

    ledger.initForCommand(requestOf(Kind::setMute, "N-2"), lanA, pressNumber(2), at(400));
    // P-500 settled first, but P-300 stands earlier in the ledger and is therefore the first to
    // go.
    EXPECT_FALSE(ledger.record("P-300"));
    EXPECT_TRUE(ledger.record("P-500"));
    ledger.initForCommand(requestOf(Kind::setMute, "N-3"), lanA, pressNumber(2), at(400));
    EXPECT_FALSE(ledger.record("P-500"));
    // Nothing settled is left: the oldest goes.
    ledger.initForCommand(requestOf(Kind::setMute, "N-4"), lanA, pressNumber(2), at(400));
    EXPECT_FALSE(ledger.record("P-0"));
    EXPECT_EQ(ledger.records().front()->id, "P-1");
    EXPECT_EQ(ledger.records().back()->id, "N-4");
    EXPECT_EQ(ledger.size(), 1024u);
}

TEST(CommandLedger, AppendingAKnownIDReturnsTheStoredRecord) {
    CommandLedger ledger;
    const CommandRecordRef first = ledger.initForCommand(requestOf(Kind::go, "C"), lanA, pressNumber(1), at(0));
    // The kind, phone, press and time all differ, yet the id alone decides: the stored record
    // comes back unchanged and nothing is filed under lanB.
    const CommandRecordRef second = ledger.initForCommand(requestOf(Kind::setMute, "C"), lanB, pressNumber(2), at(5));
    EXPECT_EQ(second, first);
    EXPECT_EQ(ledger.size(), 1u);
    EXPECT_TRUE(ledger.allRecordsForPhone(lanB).empty());
}

TEST(CommandLedger, PruningKeepsPendingAndRecentlySettledRecords) {
    CommandLedger ledger;
    // A local refusal is settled at its own time, so "old" counts its age from 0 and "recent" from
    // 0.1.
    ledger.initRefusedLocally(Kind::go, lanA, pressNumber(1), at(0), "old", false);
    ledger.initForCommand(requestOf(Kind::go, "PENDING"), lanA, pressNumber(1), at(0));
    ledger.initRefusedLocally(Kind::go, lanA, pressNumber(1), at(0.1), "recent", false);
    ledger.initForCommand(requestOf(Kind::setMute, "SETTLED"), lanB, pressNumber(1), at(0));
    ledger.applyReceipt(receipt("SETTLED", appliedAt(std::nullopt)), lanB, at(0.1));

    // A settled record is kept for 300 seconds after it settled, and the return value says whether
    // anything was dropped. At 299.9 all four stay; at 300 only "old" has reached the limit.
    EXPECT_FALSE(ledger.pruneSettled(at(299.9)));
    EXPECT_EQ(ledger.size(), 4u);
    EXPECT_TRUE(ledger.pruneSettled(at(300)));
    // SETTLED was added at 0 but is still here, because its age counts from its receipt at 0.1.
    // The middle id is a generated one taken from the ledger itself, so the text below is what
    // identifies that record.
    EXPECT_EQ(ids(ledger.records()), (std::vector<std::string>{"PENDING", ledger.records()[1]->id, "SETTLED"}));
    EXPECT_EQ(ledger.records()[1]->state.text(), "Not sent: recent");
    EXPECT_TRUE(ledger.pruneSettled(at(300.1)));
    EXPECT_EQ(ids(ledger.records()), std::vector<std::string>{"PENDING"});
    // Pruning does not expire anything: a record without an answer stays pending, however old it
    // is, until expireUnanswered is called.
    EXPECT_FALSE(ledger.pruneSettled(at(10000)));
    EXPECT_EQ(ids(ledger.allRecordsForPhone(lanA)), std::vector<std::string>{"PENDING"});
    EXPECT_TRUE(ledger.allRecordsForPhone(lanB).empty());
    EXPECT_FALSE(ledger.record("SETTLED"));
}

// The engine takes a row's recent lists again only when one of its phones had
// a record added, settled or dropped; any other phone's change must not move it.
TEST(CommandLedger, APhoneChangesOnlyWithItsOwnRecords) {
    CommandLedger ledger;
    // Zero stands for a phone that has had no records yet.
    EXPECT_EQ(ledger.phoneChangedAt(lanA), 0u);
    ledger.initForCommand(requestOf(Kind::go, "GO-A"), lanA, pressNumber(1), at(0));
    ledger.initForCommand(requestOf(Kind::go, "GO-B"), lanB, pressNumber(1), at(0));
    const auto seen = [&] { return std::pair{ledger.phoneChangedAt(lanA), ledger.phoneChangedAt(lanB)}; };
    auto before = seen();
    EXPECT_GT(before.first, 0u);
    // The later change has the larger number even across phones, so the marks can be compared with
    // each other.
    EXPECT_GT(before.second, before.first);

    struct Step {
        const char* name;
        std::function<void()> change;
        bool movesA;
        bool movesB;
    };
    // The steps share one ledger and must run in this order. B settles at 0.1 and A expires at 60,
    // so at 350 B's record is past the 300 seconds while A's is only 290 old and stays.
    const Step steps[] = {
        {"B's receipt", [&] { ledger.applyReceipt(receipt("GO-B", appliedAt(std::nullopt)), lanB, at(0.1)); }, false,
         true},
        {"a receipt from the wrong phone", [&] { ledger.applyReceipt(receipt("GO-A", appliedAt(std::nullopt)), lanB, at(0.1)); },
         false, false},
        {"A's resend", [&] { ledger.noteResent({"GO-A"}, at(0.5)); }, true, false},
        {"A's answer expires", [&] { ledger.expireUnanswered(at(60)); }, true, false},
        {"B's settled record is pruned", [&] { ledger.pruneSettled(at(350)); }, false, true},
    };
    for (const Step& step : steps) {
        const std::uint64_t count = ledger.changeCount();
        step.change();
        const auto after = seen();
        EXPECT_EQ(after.first != before.first, step.movesA) << step.name;
        EXPECT_EQ(after.second != before.second, step.movesB) << step.name;
        // The ledger's overall count must move exactly when one of the two phones moves, so the
        // receipt from the wrong phone leaves it alone too.
        EXPECT_EQ(ledger.changeCount() != count, step.movesA || step.movesB) << step.name;
        // Each step is measured against the one before it and not against the start.
        before = after;
    }
}

TEST(CommandLedger, LocalRefusalsCountUpAcrossPressesAndPhones) {
    CommandLedger ledger;
    const Uuid first = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    const Uuid second = *Uuid::parse("ffffffff-0000-4000-8000-000000000001");
    // The last argument chooses the kind of rejection: false gives NotSent, true gives
    // NothingToDo.
    const CommandRecordRef one = ledger.initRefusedLocally(Kind::go, lanA, first, at(3), "No scene", false);
    const CommandRecordRef two =
        ledger.initRefusedLocally(std::nullopt, relayB, second, at(4), "Nothing to undo", true);
    // The id joins a running number to the press in capitals. The number belongs to the ledger, so
    // it goes on to 2 for another press on another phone and keeps two refusals of the same press
    // apart.
    EXPECT_EQ(one->id, "local-1-0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(two->id, "local-2-FFFFFFFF-0000-4000-8000-000000000001");
    EXPECT_EQ(ledger.localSequence(), 2);
    EXPECT_EQ(one->state, (State{State::Rejected{{CommandRejection::NotSent{}, "No scene"}}}));
    EXPECT_EQ(two->state, (State{State::Rejected{{CommandRejection::NothingToDo{}, "Nothing to undo"}}}));
    // Nothing was sent, so the count stays at 0, the record is settled at the time it was made,
    // and no request is kept that a resend could pick up.
    EXPECT_EQ(one->sendCount, 0);
    EXPECT_EQ(one->settledAt, at(3));
    EXPECT_FALSE(one->request);

    const CommandRecordRef ext =
        ledger.initForExtension(panRequest("EXT"), testing::rigPan(), lanA, first, at(5), "Not on this link");
    EXPECT_EQ(ext->state, (State{State::Rejected{{CommandRejection::NotSent{}, "Not on this link"}}}));
    EXPECT_FALSE(ext->extensionRequest);
    EXPECT_EQ(ext->extensionTable, testing::rigTableName);
    EXPECT_EQ(ext->extensionKind, "rigPan");
    EXPECT_EQ(ext->sendCount, 0);
    EXPECT_EQ(ledger.localSequence(), 2);
}

TEST(CommandLedger, RecentRecordsKeepTheLastNThatPassTheKindFilter) {
    CommandLedger ledger;
    const auto add = [&](Kind kind, const PhoneID& phone, const std::string& id) {
        ledger.initForCommand(requestOf(kind, id), phone, pressNumber(1), at(0));
    };
    for (int i = 1; i <= 7; ++i) add(Kind::go, lanA, "GO-" + std::to_string(i));
    add(Kind::streamStart, lanA, "STREAM");
    add(Kind::setMute, lanB, "MUTE-B");
    ledger.initForExtension(panRequest("PAN"), testing::rigPan(), lanA, pressNumber(1), at(0));
    // Refused without a descriptor, this record appears in none of the recent lists below, not
    // even when no kind is excluded. It does count among all records of the phone.
    ledger.initForExtension(panRequest("PAN-UNKNOWN"), std::nullopt, lanA, pressNumber(1), at(0), "Unknown");
    add(Kind::go, lanA, "GO-8");

    const std::set<Kind> notRecent{Kind::streamStart, Kind::streamStop, Kind::streamQuality, Kind::resync,
                                   Kind::setControlled};
    struct Case {
        const char* name;
        std::set<PhoneID> phones;
        std::set<Kind> excluded;
        std::size_t n;
        std::vector<std::string> expected;
    };
    // The filter comes before the count, so skipped records do not use up places: the last five
    // for lanA pass over PAN-UNKNOWN and STREAM and reach back to GO-5. Excluding kinds does not
    // touch the extension command PAN. Several phones give one list in ledger order.
    const Case cases[] = {
        {"last five of a phone", {lanA}, notRecent, 5, {"GO-5", "GO-6", "GO-7", "PAN", "GO-8"}},
        {"nothing excluded", {lanA}, {}, 3, {"STREAM", "PAN", "GO-8"}},
        {"two phones in ledger order", {lanA, lanB}, {Kind::go}, 5, {"STREAM", "MUTE-B", "PAN"}},
        {"go excluded on B", {lanB}, {Kind::go}, 5, {"MUTE-B"}},
        {"no phones", {}, {}, 5, {}},
        {"n = 0", {lanA}, {}, 0, {}},
        {"another route", {relayA}, {}, 5, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(ledger.recentRecords(c.phones, c.excluded, c.n)), c.expected) << c.name;
    }
    EXPECT_EQ(ids(ledger.recordsForPhone(lanB, {}, 5)), std::vector<std::string>{"MUTE-B"});
    // Unfiltered: eight go commands, STREAM, PAN and PAN-UNKNOWN.
    EXPECT_EQ(ledger.allRecordsForPhone(lanA).size(), 11u);
    EXPECT_EQ(ledger.latestRecord(lanA)->get().id, "GO-8");
}

TEST(CommandLedger, PressSummaryCountsItsRecordsByState) {
    CommandLedger ledger;
    const Uuid press = pressNumber(7);
    ledger.initForCommand(requestOf(Kind::go, "A"), lanA, press, at(0));
    ledger.initForCommand(requestOf(Kind::go, "B"), lanB, press, at(0));
    ledger.initForCommand(requestOf(Kind::go, "C"), relayA, press, at(0));
    // Belongs to another press, so it must not show up in any count, although it expires together
    // with C.
    ledger.initForCommand(requestOf(Kind::go, "OTHER"), relayB, pressNumber(8), at(0));
    ledger.initRefusedLocally(Kind::go, relayB, press, at(0), "Not controlled", false);
    ledger.applyReceipt(receipt("A", appliedAt(beat)), lanA, at(0.5));
    ledger.applyReceipt(
        receipt("B", {WireOutcome::Declined{"b", WireDecline::make(WireDecline::Code::unreachable, "x")}}), lanB,
        at(0.5));

    PressSummary summary = ledger.pressSummary(press);
    // A is applied, B declined, C still pending, and the local refusal counts as rejected even
    // though nothing was sent for it.
    EXPECT_EQ(summary.records.size(), 4u);
    EXPECT_EQ(summary.appliedCount(), 1u);
    EXPECT_EQ(summary.declinedCount(), 1u);
    EXPECT_EQ(summary.pendingCount(), 1u);
    EXPECT_EQ(summary.rejectedCount(), 1u);
    EXPECT_EQ(summary.unknownCount(), 0u);
    // C was sent at 0 and runs out at 2, so it moves from pending to unknown in the summary that
    // is taken anew.
    ledger.expireUnanswered(at(2));
    summary = ledger.pressSummary(press);
    EXPECT_EQ(summary.pendingCount(), 0u);
    EXPECT_EQ(summary.unknownCount(), 1u);
    // A press that the ledger has not seen gives an empty summary and not an error.
    EXPECT_TRUE(ledger.pressSummary(pressNumber(9)).records.empty());
}

TEST(CommandLedger, CopiesShareRecordsButNotChanges) {
    CommandLedger ledger;
    ledger.initForCommand(requestOf(Kind::go, "C"), lanA, pressNumber(1), at(0));
    // Copied while the command is pending. Settling must put a new record in the ledger's place
    // and not alter the shared one, or the copy would change under whoever is reading it.
    const CommandLedger published = ledger;
    ledger.applyReceipt(receipt("C", appliedAt(beat)), lanA, at(1));
    EXPECT_TRUE(published.record("C")->get().state.isPending());
    EXPECT_FALSE(ledger.record("C")->get().state.isPending());
}

}  // namespace
}  // namespace vesk
