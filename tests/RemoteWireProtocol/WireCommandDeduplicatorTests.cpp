/*
 * Drives the deduplicator through the life of a command id, with the clock passed in as plain
 * seconds so that the edges of time limits can be hit exactly. Admitting an id hands out a
 * numbered attempt, and resolving that attempt as answered or abandoned decides whether a repeat
 * gets the stored outcome or runs again. Attempts that outlive their lifetime are answered with a
 * no-result failure, and settled ids are forgotten after a retention period. The tests also cover
 * the capacity limit, its warning, out-of-range settings and calendar dates.
 */
#include "RemoteWireProtocol/WireCommandDeduplicator.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace vesk {
namespace {

using Dedup = WireCommandDeduplicator;
using Admission = Dedup::Admission;
using Disposition = Dedup::Disposition;

const WireOutcome appliedOutcome{WireOutcome::Applied{}};

// The id and attempt number form the token that resolve() and isPending() take, so comparing with
// this also checks the numbering, which starts at 1.
Admission apply(std::string id, std::int64_t attempt) {
    return {Admission::Apply{{std::move(id), attempt}}};
}
Admission duplicate(WireOutcome outcome) {
    return {Admission::Duplicate{std::move(outcome)}};
}
const Admission inFlight{Admission::InFlight{}};

Disposition answered(WireOutcome outcome) {
    return {Disposition::Answered{std::move(outcome)}};
}
const Disposition abandoned{Disposition::Abandoned{}};

WireOutcome failed(std::string_view detail) {
    return {WireOutcome::Rejected{WireRejection::make(WireRejection::Code::failed, detail)}};
}
const WireOutcome busy{WireOutcome::Rejected{WireRejection::busy()}};

// Repeats the message word for word, because outcomes are compared with their detail text.
// Changing the wording in the deduplicator means changing it here.
std::string noResultText(int seconds) {
    return "No result within " + std::to_string(seconds) + " s; it may or may not have run. Check the phone.";
}

// Admits the id at the time and answers it at once.
void settleAt(Dedup& dedup, const std::string& id, double now) {
    const auto token = dedup.admit(id, false, std::nullopt, std::nullopt, now).token();
    // A fatal assertion in a helper leaves the helper, not the calling test. It is still needed,
    // because the next line dereferences the token.
    ASSERT_TRUE(token.has_value()) << id;
    dedup.resolve(*token, answered(appliedOutcome), now);
}

TEST(WireCommandDeduplicator, RunsAnIdOnceAndAnswersRepeatsWithTheStoredOutcome) {
    Dedup dedup;
    // The arguments are the id, the extension flag, the cue window, the attempt's lifetime and the
    // current time.
    EXPECT_EQ(dedup.admit("A", false, 2.0, std::nullopt, 0), apply("A", 1));
    EXPECT_EQ(dedup.admit("A", false, 2.0, std::nullopt, 0.5), inFlight);
    EXPECT_TRUE(dedup.isPending({"A", 1}));

    dedup.resolve({"A", 1}, answered(appliedOutcome), 1);
    // The two-second cue window is long over at 100, but an answered id returns its stored outcome
    // and not a cue expiry.
    EXPECT_EQ(dedup.admit("A", false, 2.0, std::nullopt, 100), duplicate(appliedOutcome));
    EXPECT_EQ(dedup.disposition("A"), answered(appliedOutcome));

    // A settled attempt is settled once: later resolutions change nothing.
    dedup.resolve({"A", 1}, answered(failed("late")), 2);
    dedup.resolve({"A", 2}, abandoned, 2);
    EXPECT_EQ(dedup.disposition("A"), answered(appliedOutcome));
    EXPECT_EQ(dedup.disposition("B"), std::nullopt);
}

TEST(WireCommandDeduplicator, AnAttemptThatOutlivesItsLifetimeIsAnsweredNoResult) {
    Dedup dedup;
    ASSERT_EQ(dedup.admit("A", false, std::nullopt, std::nullopt, 0), apply("A", 1));
    EXPECT_EQ(dedup.admit("A", false, std::nullopt, std::nullopt, 14.9), inFlight);
    // The limit is inclusive: 0 + 15 is already too late at 15. Admission itself settles the
    // overdue attempt, without a call to expireOverdue().
    EXPECT_EQ(dedup.admit("A", false, std::nullopt, std::nullopt, 15), duplicate(failed(noResultText(15))));
    EXPECT_FALSE(dedup.isPending({"A", 1}));

    // A lifetime of its own, printed in whole seconds.
    ASSERT_EQ(dedup.admit("T", false, std::nullopt, 60.9, 0), apply("T", 1));
    EXPECT_EQ(dedup.admit("T", false, std::nullopt, std::nullopt, 60.8), inFlight);
    // The lifetime of 60.9 is compared as given but printed cut down to 60. The repeats pass no
    // lifetime, and the one from the first admission still holds.
    EXPECT_EQ(dedup.admit("T", false, std::nullopt, std::nullopt, 60.9), duplicate(failed(noResultText(60))));
    EXPECT_EQ(dedup.defaultNoResultOutcome(), failed(noResultText(15)));
}

TEST(WireCommandDeduplicator, AnAbandonedIdRunsAgainUnlessItsCueWindowHasPassed) {
    Dedup dedup;
    ASSERT_EQ(dedup.admit("cue", false, 2.0, std::nullopt, 10), apply("cue", 1));
    dedup.resolve({"cue", 1}, abandoned, 10.5);
    EXPECT_EQ(dedup.admit("cue", false, 2.0, 30.0, 11.9), apply("cue", 2));
    dedup.resolve({"cue", 2}, abandoned, 11.95);
    // The window counts from the first admission, not the latest.
    EXPECT_EQ(dedup.admit("cue", false, 2.0, std::nullopt, 12), duplicate(failed("Cue expired — press again")));

    ASSERT_EQ(dedup.admit("durable", true, std::nullopt, 40.0, 0), apply("durable", 1));
    dedup.resolve({"durable", 1}, abandoned, 1);
    // With no cue window an abandoned id can run again even after 249 seconds. The lifetime of 5
    // offered here is ignored: the first one, 40, is counted from this admission and ends at 290.
    EXPECT_EQ(dedup.admit("durable", false, std::nullopt, 5.0, 250), apply("durable", 2));
    // The new attempt keeps the id's extension flag and first lifetime.
    EXPECT_TRUE(dedup.isExtension("durable"));
    EXPECT_EQ(dedup.admit("durable", false, std::nullopt, std::nullopt, 289.9), inFlight);
    EXPECT_EQ(dedup.admit("durable", false, std::nullopt, std::nullopt, 290), duplicate(failed(noResultText(40))));
    // The superseded attempt's token no longer settles anything.
    EXPECT_FALSE(dedup.isPending({"durable", 1}));
}

TEST(WireCommandDeduplicator, AFullTableRefusesNewIdsUntilSettledOnesAreForgotten) {
    // The settings are the capacity, the in-flight lifetime and the retention of settled ids.
    Dedup dedup(1, 15, 300);
    ASSERT_EQ(dedup.admit("first", false, std::nullopt, std::nullopt, 0), apply("first", 1));
    EXPECT_TRUE(dedup.isFull());
    EXPECT_EQ(dedup.admit("second", false, std::nullopt, std::nullopt, 1), Admission{Admission::Refused{busy}});
    // A refused id leaves no entry behind, so it can be admitted as attempt 1 once there is room.
    EXPECT_EQ(dedup.count(), 1);
    // Known ids are still answered.
    EXPECT_EQ(dedup.admit("first", false, std::nullopt, std::nullopt, 1), inFlight);

    dedup.resolve({"first", 1}, answered(appliedOutcome), 2);
    EXPECT_EQ(dedup.admit("second", false, std::nullopt, std::nullopt, 301.9), Admission{Admission::Refused{busy}});
    // Settled at 2 and kept for 300, "first" is forgotten at 302. The admission makes that room
    // itself; prune() is not called.
    EXPECT_EQ(dedup.admit("second", false, std::nullopt, std::nullopt, 302), apply("second", 1));
    EXPECT_EQ(dedup.disposition("first"), std::nullopt);
}

TEST(WireCommandDeduplicator, SettingsOutsideTheirRangesAreBounded) {
    // A capacity of 0 becomes 1, while a negative lifetime and a NaN retention both become 0.
    const Dedup zero(0, -1, std::nan(""));
    EXPECT_EQ(zero.capacity(), 1);
    EXPECT_EQ(zero.inFlightLifetime(), 0);
    EXPECT_EQ(zero.settledRetention(), 0);

    // Unbounded lifetimes stay numbers that compare and print.
    Dedup endless(10, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(endless.inFlightLifetime(), Dedup::longestLifetime);
    ASSERT_EQ(endless.admit("A", false, std::nullopt, std::numeric_limits<double>::infinity(), 0), apply("A", 1));
    EXPECT_EQ(endless.admit("A", false, std::nullopt, std::nullopt, 1e8), inFlight);
    // An infinite lifetime is bounded before printing, so the message shows 1000000000, which
    // still fits an int.
    EXPECT_EQ(Dedup::noResultOutcome(std::numeric_limits<double>::infinity()), failed(noResultText(1000000000)));

    // A lifetime of 0 runs out at once; a NaN one is stored as 0.
    ASSERT_EQ(endless.admit("B", false, std::nullopt, std::nan(""), 5), apply("B", 1));
    EXPECT_EQ(endless.admit("B", false, std::nullopt, std::nullopt, 5), duplicate(failed(noResultText(0))));
}

TEST(WireCommandDeduplicator, ForgetsASettledIdAfterTheRetentionCountedFromItsLatestSettlement) {
    Dedup dedup(100, 15, 300);
    settleAt(dedup, "A", 0);
    dedup.prune(299);
    EXPECT_TRUE(dedup.disposition("A").has_value());
    dedup.prune(300);
    EXPECT_FALSE(dedup.disposition("A").has_value());

    // Abandoned at 0, admitted again at 100 and answered at 150: the queue
    // item of the first settlement does not forget it.
    ASSERT_EQ(dedup.admit("B", false, std::nullopt, std::nullopt, 0), apply("B", 1));
    dedup.resolve({"B", 1}, abandoned, 0);
    ASSERT_EQ(dedup.admit("B", false, std::nullopt, std::nullopt, 100), apply("B", 2));
    // The first settlement, at 0, falls due for forgetting now, while attempt 2 is pending.
    dedup.prune(300);
    EXPECT_TRUE(dedup.isPending({"B", 2})) << "a pending entry is never forgotten";
    // Accepted although the attempt's 15 seconds ended at 115: no admission or expireOverdue()
    // call has settled it in the meantime. Retention now runs from 150 to 450.
    dedup.resolve({"B", 2}, answered(appliedOutcome), 150);
    dedup.prune(449);
    EXPECT_EQ(dedup.disposition("B"), answered(appliedOutcome));
    dedup.prune(450);
    EXPECT_FALSE(dedup.disposition("B").has_value());
}

TEST(WireCommandDeduplicator, ForgetsInSettlementOrderAcrossQueueCompaction) {
    Dedup dedup(10000, 15, 10);
    for (int i = 0; i < 2000; ++i) settleAt(dedup, "old-" + std::to_string(i), 0);
    for (int i = 0; i < 1000; ++i) settleAt(dedup, "new-" + std::to_string(i), 5);
    ASSERT_EQ(dedup.admit("again", false, std::nullopt, std::nullopt, 5), apply("again", 1));
    dedup.resolve({"again", 1}, abandoned, 5);

    // Consumes the 2000 old items, more than half the queue: it is compacted.
    dedup.prune(10);
    // What remains is the 1000 ids settled at 5 plus "again", which was abandoned at 5.
    EXPECT_EQ(dedup.count(), 1001);
    EXPECT_FALSE(dedup.disposition("old-1999").has_value());
    EXPECT_TRUE(dedup.disposition("new-0").has_value());

    ASSERT_EQ(dedup.admit("again", false, std::nullopt, std::nullopt, 12), apply("again", 2));
    dedup.resolve({"again", 2}, answered(appliedOutcome), 12);
    // The ids settled at 5 are due at 15. So is the first settlement of "again", but its later one
    // at 12 keeps it until 22.
    dedup.prune(15);
    EXPECT_EQ(dedup.count(), 1);
    EXPECT_EQ(dedup.disposition("again"), answered(appliedOutcome));
    dedup.prune(22);
    EXPECT_EQ(dedup.count(), 0);
}

TEST(WireCommandDeduplicator, ExpiresOverdueAttemptsInIdOrder) {
    Dedup dedup;
    ASSERT_EQ(dedup.admit("b", false, std::nullopt, std::nullopt, 0), apply("b", 1));
    ASSERT_EQ(dedup.admit("a", false, std::nullopt, 60.0, 0), apply("a", 1));
    ASSERT_EQ(dedup.admit("c", false, std::nullopt, std::nullopt, 10), apply("c", 1));

    EXPECT_TRUE(dedup.expireOverdue(14).empty());
    const auto first = dedup.expireOverdue(15);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].first, "b");

    // c ran out at 25 and a at 60, yet a comes first: the result is ordered by id and not by
    // deadline.
    const auto rest = dedup.expireOverdue(60);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0], std::make_pair(std::string("a"), failed(noResultText(60))));
    EXPECT_EQ(rest[1], std::make_pair(std::string("c"), failed(noResultText(15))));
    // Expiry stores its outcome, so a later repeat gets the same answer.
    EXPECT_EQ(dedup.admit("a", false, std::nullopt, std::nullopt, 61), duplicate(failed(noResultText(60))));
}

TEST(WireCommandDeduplicator, WarnsAboutCapacityOnceInItsLife) {
    Dedup dedup(10, 15, 100);
    for (int i = 0; i < 7; ++i) settleAt(dedup, std::to_string(i), 0);
    EXPECT_FALSE(dedup.shouldWarnAboutCapacity());
    settleAt(dedup, "7", 0);
    // The eighth of ten entries is the first to bring the warning. Asking also uses it up, which
    // is why the same question is false two lines below.
    EXPECT_TRUE(dedup.shouldWarnAboutCapacity());
    EXPECT_TRUE(dedup.hasWarnedAboutCapacity());
    EXPECT_FALSE(dedup.shouldWarnAboutCapacity());
    dedup.prune(100);
    ASSERT_EQ(dedup.count(), 0);
    // Nine entries are past the earlier threshold, but emptying the table does not bring the
    // warning back.
    for (int i = 0; i < 9; ++i) settleAt(dedup, "again-" + std::to_string(i), 200);
    EXPECT_FALSE(dedup.shouldWarnAboutCapacity());
}

TEST(WireCommandDeduplicator, DatesCountFromTheStartOf2001) {
    using namespace std::chrono;
    const sys_days reference{year{2001} / January / 1};
    EXPECT_EQ(Dedup::secondsSinceReferenceDate(reference), 0);
    EXPECT_EQ(Dedup::secondsSinceReferenceDate(reference - days{1}), -86400);

    Dedup dedup;
    // Calendar times and plain seconds share one scale: admitted at 100 seconds past the
    // reference, the attempt is in flight at 114.5 and overdue at 115.
    ASSERT_EQ(dedup.admit("A", false, std::nullopt, std::nullopt, reference + seconds{100}), apply("A", 1));
    EXPECT_EQ(dedup.admit("A", false, std::nullopt, std::nullopt, 114.5), inFlight);
    EXPECT_EQ(dedup.expireOverdue(reference + seconds{115}).size(), 1u);
}

TEST(WireCommandDeduplicator, EqualityLeavesTheSettledQueueOut) {
    Dedup pruned(5, 15, 10);
    settleAt(pruned, "gone", 0);
    pruned.prune(20);
    Dedup fresh(5, 15, 10);
    // One object has settled and forgotten an id and the other has had none, yet they must compare
    // equal; an entry still held makes them differ.
    EXPECT_EQ(pruned, fresh);
    settleAt(fresh, "kept", 20);
    EXPECT_NE(pruned, fresh);
}

}  // namespace
}  // namespace vesk
