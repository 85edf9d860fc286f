/*
 * Drives the seek queue with made-up instants and checks which positions come out, for which phone
 * and when. A queued position becomes due one second after it was queued, and a phone must also be
 * a second past its last sent seek. A drag holds its position back until it is finished, which
 * starts a new one-second wait. Waiting entries and last send times are kept separately, so
 * clearing the former does not reset the spacing.
 */
#include "ControllerCore/Engine/MapsSeekCoordinator.hpp"
#include "support/ControllerTestInstants.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace {

using Seeks = std::vector<std::pair<PhoneID, double>>;

const PhoneID relayA{PhoneID::Route::relay, "a"};
const PhoneID relayB{PhoneID::Route::relay, "b"};

// The second call replaces the position and moves the due time from 11 to 11.2, so nothing leaves
// at 11.
TEST(MapsSeekCoordinator, OnlyTheLatestPositionGoesOutASecondLater) {
    MapsSeekCoordinator seeks;
    seeks.queueSeek(relayA, 0.3, at(10));
    seeks.queueSeek(relayA, 0.4, at(10.2));
    EXPECT_EQ(seeks.takeDueSeeks(at(11)), Seeks{});
    EXPECT_EQ(seeks.takeDueSeeks(at(11.2)), (Seeks{{relayA, 0.4}}));
    EXPECT_TRUE(seeks.pending.empty());
    EXPECT_EQ(seeks.takeDueSeeks(at(20)), Seeks{});
}

TEST(MapsSeekCoordinator, OneSeekPerSecondPerPhoneInPhoneOrder) {
    MapsSeekCoordinator seeks;
    // Seeding the send time separates the two limits: b is due at 10.2 but spaced only from 10.5.
    seeks.lastSent[relayB] = at(9.5);
    seeks.queueSeek(relayB, 0.2, at(9.2));
    seeks.queueSeek(relayA, 0.1, at(9.2));
    // b went out at 9.5, so at 10.2 only a is spaced far enough.
    EXPECT_EQ(seeks.takeDueSeeks(at(10.2)), (Seeks{{relayA, 0.1}}));
    EXPECT_EQ(seeks.takeDueSeeks(at(10.5)), (Seeks{{relayB, 0.2}}));

    // Queued at every tick, a phone still gets one seek a second.
    MapsSeekCoordinator busy;
    // Each queued seek is already due, so only spacing holds it back: 0.5 is refused, 1.0 goes
    // out, 1.5 is refused, and so on up to 9.0.
    busy.lastSent[relayA] = at(0);
    double lastOut = 0;
    for (double t = 0.5; t < 10; t += 0.5) {
        busy.queueSeek(relayA, t / 10, at(t - 1));  // already due
        if (!busy.takeDueSeeks(at(t)).empty()) {
            EXPECT_GE(t - lastOut, 1.0) << t;
            lastOut = t;
        }
    }
    // Without this bound the loop would also pass if no seek ever came out.
    EXPECT_GT(lastOut, 8.0);
}

TEST(MapsSeekCoordinator, DragsHoldThePosition) {
    MapsSeekCoordinator seeks;
    seeks.beginDrag(relayA, at(0));
    seeks.queueSeek(relayA, 0.2, at(0.1));
    seeks.queueSeek(relayA, 0.6, at(0.5));
    // The position queued at 0.5 is long overdue here, but the open drag blocks it.
    EXPECT_EQ(seeks.takeDueSeeks(at(5)), Seeks{});
    seeks.finishDrag(relayA, at(5));
    EXPECT_EQ(seeks.takeDueSeeks(at(5.9)), Seeks{});
    EXPECT_EQ(seeks.takeDueSeeks(at(6)), (Seeks{{relayA, 0.6}}));

    // A drag that gave no position sends nothing and leaves its entry.
    seeks.beginDrag(relayB, at(10));
    seeks.finishDrag(relayB, at(11));
    EXPECT_EQ(seeks.takeDueSeeks(at(20)), Seeks{});
    // The entry holds no position, no open drag, and a due time one second after the drag ended.
    EXPECT_EQ(seeks.pending.at(relayB), (MapsSeekCoordinator::Pending{std::nullopt, false, at(12)}));

    // Finishing a drag that never began does nothing.
    seeks.finishDrag(relayA, at(30));
    EXPECT_FALSE(seeks.pending.contains(relayA));
}

TEST(MapsSeekCoordinator, ProgressIsClampedAndNaNIgnored) {
    MapsSeekCoordinator seeks;
    seeks.queueSeek(relayA, 1.7, at(0));
    seeks.queueSeek(relayB, -0.1, at(0));
    EXPECT_EQ(seeks.takeDueSeeks(at(1)), (Seeks{{relayA, 1.0}, {relayB, 0.0}}));

    // The comparison of whole coordinators below shows that a non-finite position changes neither
    // the waiting 0.5 nor its due time.
    seeks.queueSeek(relayA, 0.5, at(3));
    const MapsSeekCoordinator before = seeks;
    seeks.queueSeek(relayA, std::numeric_limits<double>::quiet_NaN(), at(3.5));
    seeks.queueSeek(relayA, std::numeric_limits<double>::infinity(), at(3.5));
    EXPECT_EQ(seeks, before);
}

TEST(MapsSeekCoordinator, ANewPositionDropsTheQueuedSeekButNotTheDrag) {
    MapsSeekCoordinator seeks;
    seeks.queueSeek(relayA, 0.3, at(0));
    seeks.beginDrag(relayB, at(0));
    seeks.queueSeek(relayB, 0.6, at(0.2));
    seeks.positionChanged(relayA);
    seeks.positionChanged(relayB);
    seeks.positionChanged(PhoneID{PhoneID::Route::relay, "none"});
    EXPECT_FALSE(seeks.pending.contains(relayA));
    // The position is gone, but the drag stays open and the due time from the queueing at 0.2
    // remains.
    EXPECT_EQ(seeks.pending.at(relayB), (MapsSeekCoordinator::Pending{std::nullopt, true, at(1.2)}));

    // The drag sends only a position given after the change.
    seeks.finishDrag(relayB, at(2));
    EXPECT_EQ(seeks.takeDueSeeks(at(5)), Seeks{});
    seeks.beginDrag(relayB, at(6));
    seeks.queueSeek(relayB, 0.8, at(6));
    seeks.finishDrag(relayB, at(6));
    EXPECT_EQ(seeks.takeDueSeeks(at(7)), (Seeks{{relayB, 0.8}}));
}

TEST(MapsSeekCoordinator, DroppingKeepsTheSpacing) {
    MapsSeekCoordinator seeks;
    seeks.queueSeek(relayA, 0.3, at(0));
    EXPECT_EQ(seeks.takeDueSeeks(at(1)), (Seeks{{relayA, 0.3}}));
    seeks.queueSeek(relayA, 0.4, at(1.2));
    seeks.queueSeek(relayB, 0.4, at(1.2));
    seeks.dropPhone(relayA);
    EXPECT_FALSE(seeks.pending.contains(relayA));
    seeks.removeAll();
    EXPECT_TRUE(seeks.pending.empty());
    EXPECT_EQ(seeks.lastSent.at(relayA), at(1));

    // Queued at 0.5 this is due at 1.5, but the seek sent at 1 still holds it until 2.
    seeks.queueSeek(relayA, 0.5, at(0.5));
    EXPECT_EQ(seeks.takeDueSeeks(at(1.9)), Seeks{});
    EXPECT_EQ(seeks.takeDueSeeks(at(2)), (Seeks{{relayA, 0.5}}));
}

}  // namespace
}  // namespace vesk
