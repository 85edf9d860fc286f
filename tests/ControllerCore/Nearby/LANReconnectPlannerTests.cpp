/*
 * Runs LANReconnectPlanner through sequences of advertisements, dials, failures, live links and
 * holds, and checks which phones it wants dialled and when. Time is passed into the calls as plain
 * seconds, so nothing sleeps and each result is exact. The planner keeps one entry for a phone id,
 * and the events recorded change its failure count, due time and hold. A phone comes out of
 * dueDials when it is advertised, not held, not being dialled or linked, and its due time has been
 * reached.
 */
#include "ControllerCore/Nearby/LANReconnectPlanner.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Strings = std::vector<std::string>;
using Planner = LANReconnectPlanner;

ControllerInstant at(double seconds) {
    return ControllerInstant(seconds);
}

// Gives the whole Hold instead of the Failed inside it, so that it can be compared with what hold
// returns.
Planner::Hold failedHold(const std::string& reason) {
    return Planner::Failed{reason};
}

TEST(LANReconnectPlanner, BackoffTable) {
    struct Case {
        std::int64_t failures;
        double seconds;
    };
    // The wait equals the count from 1 to 3 and stays at 3 above that; zero and negative counts
    // give no wait. Both ends of the integer range are included so that the calculation cannot
    // depend on the count being small.
    for (const auto& c :
         {Case{std::numeric_limits<std::int64_t>::min(), 0}, Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{2, 2},
          Case{3, 3}, Case{4, 3}, Case{100, 3}, Case{std::numeric_limits<std::int64_t>::max(), 3}}) {
        EXPECT_EQ(Planner::backoff(c.failures), c.seconds) << c.failures;
    }
}

TEST(LANReconnectPlanner, RetriesAfterOneTwoThenThreeSeconds) {
    Planner planner;
    planner.updateAdvertised({"P"}, at(10));
    EXPECT_EQ(planner.dueDials(at(10)), Strings{"P"});
    // Asked for an earlier time after a later one: the answer depends on the time given, and
    // asking changes nothing.
    EXPECT_EQ(planner.dueDials(at(9.5)), Strings{});

    double now = 10;
    for (double wait : {1.0, 2.0, 3.0, 3.0, 3.0}) {
        planner.recordDialStarted("P");
        EXPECT_EQ(planner.dueDials(at(now + 100)), Strings{}) << "a dial in progress is never due";
        // The dial takes a quarter of a second, which shows that the wait runs from the failure
        // and not from the start of the dial. The first round fails at 10.25 and is due at 11.25.
        now += 0.25;
        planner.recordFailure("P", true, "refused", at(now));
        EXPECT_EQ(planner.nextDialAt("P"), at(now + wait));
        // The due time itself counts as due; a millisecond before it does not.
        EXPECT_EQ(planner.dueDials(at(now + wait - 0.001)), Strings{});
        EXPECT_EQ(planner.dueDials(at(now + wait)), Strings{"P"});
        now += wait;
    }
    EXPECT_EQ(planner.failures("P"), 5);
    EXPECT_FALSE(planner.hold("P"));
}

TEST(LANReconnectPlanner, LosingALiveLinkRestartsTheCount) {
    Planner planner;
    planner.updateAdvertised({"P"}, at(0));
    for (int i = 0; i < 3; ++i) {
        planner.recordDialStarted("P");
        planner.recordFailure("P", true, "refused", at(i));
    }
    planner.recordDialStarted("P");
    planner.recordLinkUp("P");
    // The three earlier failures are forgotten once the link is up, and a linked phone is not due
    // however late it is asked.
    EXPECT_EQ(planner.failures("P"), 0);
    EXPECT_EQ(planner.dueDials(at(100)), Strings{});

    // Losing a link is recorded as a failure with no dial started before it. It counts as the
    // first one, so the wait is one second: 50 + 1 = 51.
    planner.recordFailure("P", true, "link lost", at(50));
    EXPECT_EQ(planner.failures("P"), 1);
    EXPECT_EQ(planner.nextDialAt("P"), at(51));
}

TEST(LANReconnectPlanner, FailureWithoutRetryHoldsUntilReleased) {
    Planner planner;
    planner.updateAdvertised({"P"}, at(0));
    planner.recordDialStarted("P");
    planner.recordFailure("P", true, "refused", at(1));
    planner.recordDialStarted("P");
    planner.recordFailure("P", false, "first reason", at(3));
    // A second final failure does not overwrite the first reason, which is the one that explains
    // why the phone is held.
    planner.recordFailure("P", false, "second reason", at(4));
    EXPECT_EQ(planner.hold("P"), failedHold("first reason"));
    EXPECT_EQ(planner.failures("P"), 1) << "a hold leaves the count alone";
    EXPECT_FALSE(planner.nextDialAt("P"));

    // Advertised again with a due time, but still held.
    planner.updateAdvertised({}, at(5));
    planner.updateAdvertised({"P"}, at(6));
    EXPECT_EQ(planner.nextDialAt("P"), at(6));
    // Neither kind of retry lifts a hold. Only releaseHold does, and it also sets the count back
    // to zero.
    planner.retryAllNow(at(7));
    planner.retryNow("P", at(7));
    EXPECT_EQ(planner.dueDials(at(100)), Strings{});

    planner.releaseHold("P", at(8));
    EXPECT_FALSE(planner.hold("P"));
    EXPECT_EQ(planner.failures("P"), 0);
    EXPECT_EQ(planner.dueDials(at(8)), Strings{"P"});
}

TEST(LANReconnectPlanner, RetryingAHeldPhoneKeepsItsHold) {
    Planner planner;
    planner.updateAdvertised({"P"}, at(0));
    planner.placeHold("P", Planner::OperatorDisconnected{});
    // This failure would allow a retry, but the operator's hold stays and keeps the phone from
    // being dialled.
    planner.recordFailure("P", true, "refused", at(1));
    EXPECT_EQ(planner.hold("P"), Planner::Hold{Planner::OperatorDisconnected{}});
    EXPECT_EQ(planner.dueDials(at(100)), Strings{}) << planner.nextDialAt("P")->description();
}

TEST(LANReconnectPlanner, ReleasingAHoldLeavesABusyPhonesDueTimeAlone) {
    Planner planner;
    planner.updateAdvertised({"L", "D"}, at(0));
    planner.recordDialStarted("L");
    planner.recordLinkUp("L");
    planner.recordDialStarted("D");
    // L has a live link and D a dial in progress. A due time set by the release would plan a
    // second dial to a phone that is already busy.
    for (const auto* id : {"L", "D"}) {
        planner.placeHold(id, failedHold("held"));
        planner.releaseHold(id, at(5));
        EXPECT_FALSE(planner.nextDialAt(id)) << id;
        EXPECT_FALSE(planner.hold(id)) << id;
    }
    // Releasing a phone never seen before stores it; unadvertised, it is not dialled.
    planner.releaseHold("N", at(6));
    EXPECT_EQ(planner.nextDialAt("N"), at(6));
    EXPECT_EQ(planner.dueDials(at(6)), Strings{});
}

TEST(LANReconnectPlanner, AdvertisementComingAndGoing) {
    Planner planner;
    planner.updateAdvertised({"idle", "busy"}, at(0));
    planner.recordDialStarted("busy");

    planner.updateAdvertised({}, at(1));
    EXPECT_FALSE(planner.advertised("idle"));
    // A phone that is no longer advertised loses its due time, so it cannot come due while it is
    // away.
    EXPECT_FALSE(planner.nextDialAt("idle"));
    EXPECT_EQ(planner.entry("busy")->dialing, true) << "a dial outlives the advertisement";

    // The dial fails while the phone is not advertised: counted, but not planned.
    planner.recordFailure("busy", true, "refused", at(2));
    EXPECT_EQ(planner.failures("busy"), 1);
    EXPECT_FALSE(planner.nextDialAt("busy"));

    planner.updateAdvertised({"idle", "busy"}, at(3));
    EXPECT_EQ(planner.dueDials(at(3)), (Strings{"busy", "idle"}));
    // Already advertised: a repeated report changes nothing.
    planner.updateAdvertised({"idle", "busy"}, at(9));
    // Still 3 and not 9. If each repeated report moved the due time, frequent reports could keep a
    // phone from ever being dialled.
    EXPECT_EQ(planner.nextDialAt("idle"), at(3));
}

TEST(LANReconnectPlanner, DueDialsComeInAscendingIdOrder) {
    Planner planner;
    planner.updateAdvertised({"B1", "A2", "a0", "A10"}, at(0));
    // Ids are compared character by character and not as numbers, so A10 comes before A2, and
    // capitals come before small letters.
    EXPECT_EQ(planner.dueDials(at(0)), (Strings{"A10", "A2", "B1", "a0"}));
}

TEST(LANReconnectPlanner, RetryAllNowShortensTheWaitAndCapsTheCount) {
    Planner planner;
    planner.updateAdvertised({"P", "Q", "H"}, at(0));
    // Three failures, all at 10, give a wait of three seconds and a due time of 13.
    for (int i = 0; i < 3; ++i) {
        planner.recordDialStarted("P");
        planner.recordFailure("P", true, "refused", at(10));
    }
    ASSERT_EQ(planner.nextDialAt("P"), at(13));
    planner.recordDialStarted("H");
    planner.recordFailure("H", false, "held", at(10));
    planner.recordDialStarted("Q");
    planner.recordLinkUp("Q");

    planner.retryAllNow(at(11));
    // H is held and Q is linked, so P alone is brought forward.
    EXPECT_EQ(planner.dueDials(at(11)), Strings{"P"});
    EXPECT_EQ(planner.failures("P"), 1);
    EXPECT_FALSE(planner.nextDialAt("Q")) << "a linked phone is not planned";

    planner.recordDialStarted("P");
    planner.recordFailure("P", true, "refused", at(12));
    // The count was lowered from 3 to 1, so this failure is the second and waits two seconds: 12 +
    // 2 = 14. Without the cap it would be the fourth and wait until 15.
    EXPECT_EQ(planner.nextDialAt("P"), at(14));
}

TEST(LANReconnectPlanner, RetryNowTouchesOneKnownPhoneOnly) {
    Planner planner;
    planner.retryNow("ghost", at(0));
    // A retry for an unknown id must not create an entry.
    EXPECT_FALSE(planner.entry("ghost"));

    planner.updateAdvertised({"P", "Q"}, at(0));
    // Both phones fail twice at 1 and are due at 3. At 2 only the one that was retried may come
    // up.
    for (const auto* id : {"P", "Q"}) {
        planner.recordDialStarted(id);
        planner.recordFailure(id, true, "refused", at(1));
        planner.recordDialStarted(id);
        planner.recordFailure(id, true, "refused", at(1));
    }
    planner.retryNow("P", at(2));
    EXPECT_EQ(planner.dueDials(at(2)), Strings{"P"});
    EXPECT_EQ(planner.failures("Q"), 2);
}

TEST(LANReconnectPlanner, FailureOfAnUnknownPhone) {
    Planner planner;
    planner.recordFailure("R", true, "refused", at(1));
    // Comparing with a default entry that has one field changed shows that nothing else was set.
    // There is no due time in particular, because the phone is not advertised.
    Planner::Entry counted;
    counted.failures = 1;
    EXPECT_EQ(planner.entry("R"), counted);
    planner.recordFailure("S", false, "gone", at(1));
    Planner::Entry held;
    held.hold = failedHold("gone");
    EXPECT_EQ(planner.entry("S"), held);
}

TEST(LANReconnectPlanner, EntryThatSaysNothingIsDropped) {
    Planner planner;
    planner.updateAdvertised({"P"}, at(0));
    planner.updateAdvertised({}, at(1));
    // With no advertisement, failure or hold left, the entry holds nothing worth remembering and
    // is removed.
    EXPECT_EQ(planner.entryCount(), 0u);
    // Gone and back: as new, due at once.
    planner.updateAdvertised({"P"}, at(2));
    EXPECT_EQ(planner.dueDials(at(2)), Strings{"P"});

    planner.store("Q", Planner::Entry{});
    EXPECT_FALSE(planner.entry("Q"));
}

TEST(LANReconnectPlanner, IdleEntriesAreBoundedLeastRecentlyChangedFirst) {
    Planner planner;
    // A real phone that failed and left, and one the operator disconnected.
    planner.updateAdvertised({"real", "kept"}, at(0));
    planner.recordDialStarted("real");
    planner.recordFailure("real", false, "rejected", at(1));
    planner.placeHold("kept", Planner::OperatorDisconnected{});
    planner.updateAdvertised({}, at(2));

    // A flood of devices that answer a dial with failure and leave.
    const auto flood = [&](const std::string& prefix, std::size_t count, double now) {
        // Each update names only the live phone and the current device, so the device before it
        // becomes idle. All share one instant, so which entry is oldest follows from the order of
        // the calls and not from the time.
        for (std::size_t i = 0; i < count; ++i) {
            const auto id = prefix + std::to_string(i);
            planner.updateAdvertised({"live", id}, at(now));
            planner.recordDialStarted(id);
            planner.recordFailure(id, true, "refused", at(now));
        }
        planner.updateAdvertised({"live"}, at(now));
    };
    // One less than the bound, because the entry for the failed phone takes the remaining place.
    flood("x", Planner::retainedIdleEntries - 1, 3);
    EXPECT_EQ(planner.hold("real"), failedHold("rejected")) << "still within the bound";

    flood("y", 1000, 4);
    // A hold placed by the operator is not counted against the bound and is not pushed out, unlike
    // a hold left by a failure.
    EXPECT_EQ(planner.entryCount(), Planner::retainedIdleEntries + 2) << "the bound, the kept hold and the live phone";
    EXPECT_FALSE(planner.entry("real"));
    EXPECT_FALSE(planner.entry("x0"));
    // The ids follow from a bound of 256: of y0 to y999 the last 256 remain, which begin at y744.
    // Changing the bound means changing these ids.
    EXPECT_FALSE(planner.entry("y743"));
    EXPECT_EQ(planner.failures("y744"), 1);
    EXPECT_EQ(planner.failures("y999"), 1);
    EXPECT_EQ(planner.hold("kept"), Planner::Hold{Planner::OperatorDisconnected{}});
    EXPECT_TRUE(planner.advertised("live"));
}

TEST(LANReconnectPlanner, StoredEntriesCountAsAdvertisedOrNotForTheNextUpdate) {
    Planner planner;
    planner.updateAdvertised({"A"}, at(0));
    Planner::Entry stored;
    stored.advertised = true;
    stored.failures = 2;
    // Stored directly, without having been in any advertisement update, so the planner has to take
    // the flag from the entry itself.
    planner.store("S", stored);
    auto hidden = *planner.entry("A");
    hidden.advertised = false;
    planner.store("A", hidden);

    // The next update sees S as advertised and A as not: S goes, A comes back due now.
    planner.updateAdvertised({"A"}, at(5));
    EXPECT_FALSE(planner.advertised("S"));
    // The count of failures keeps the entry alive after the advertisement is gone.
    EXPECT_EQ(planner.failures("S"), 2);
    EXPECT_EQ(planner.nextDialAt("S"), std::nullopt);
    EXPECT_TRUE(planner.advertised("A"));
    EXPECT_EQ(planner.dueDials(at(5)), Strings{"A"});
}

TEST(LANReconnectPlanner, EngineAdjustmentsAreStored) {
    Planner planner;
    planner.updateAdvertised({"P"}, at(0));
    auto entry = *planner.entry("P");
    entry.failures = std::numeric_limits<std::int64_t>::max();
    planner.store("P", entry);
    planner.recordFailure("P", true, "refused", at(1));
    EXPECT_EQ(planner.failures("P"), std::numeric_limits<std::int64_t>::max()) << "the count saturates";
    // The saturated count still gives the longest wait: 1 + 3 = 4.
    EXPECT_EQ(planner.nextDialAt("P"), at(4));
}

}  // namespace
}  // namespace vesk
