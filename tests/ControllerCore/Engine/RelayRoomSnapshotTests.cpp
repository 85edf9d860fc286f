#include "ControllerCore/Engine/RelayRoomSnapshot.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using Date = RelayRoomSnapshot::Date;

Date snapshotTestDate(double seconds) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

RelayRoomSnapshot::ClientView snapshotTestOpenRoom() {
    return RelayRoomSnapshot::ClientView{.status = {RelayRoomStatus::Open{}},
                                         .code = "ABCDEF012345",
                                         .pendingJoins = {{"late", ControllerInstant(9)},
                                                          {"early", ControllerInstant(2)},
                                                          {"also-early", ControllerInstant(2)}},
                                         .isEnding = false};
}

TEST(RelayRoomSnapshot, BuildsFromTheClientAndTheClaim) {
    const RelayRoomSnapshot::ClaimState claim{.createdAt = snapshotTestDate(1000),
                                              .lastActivityAt = snapshotTestDate(2000),
                                              .unsaved = true,
                                              .unreadable = true,
                                              .platform = "linux"};
    const RelayRoomSnapshot snapshot = RelayRoomSnapshot::build(snapshotTestOpenRoom(), claim);
    EXPECT_EQ(snapshot.code, "ABCDEF012345");
    EXPECT_EQ(snapshot.joinRequests, (std::vector<std::string>{"also-early", "early", "late"}));
    EXPECT_EQ(snapshot.createdAt, snapshotTestDate(1000));
    EXPECT_EQ(snapshot.expiresAt, snapshotTestDate(2000 + 57600)) << "idle end before the day is out";
    EXPECT_TRUE(snapshot.expiryIsIdle);
    EXPECT_EQ(snapshot.claimNotice,
              "This computer could not save the relay room in its keychain. The room works now, but if "
              "VeskController quits, every device will need a new room code.");

    // No claim: no dates and no save warning, whatever the engine still holds.
    RelayRoomSnapshot::ClientView claiming{.status = {RelayRoomStatus::Claiming{}}};
    const RelayRoomSnapshot unclaimed = RelayRoomSnapshot::build(claiming, claim);
    EXPECT_FALSE(unclaimed.createdAt.has_value());
    EXPECT_FALSE(unclaimed.expiresAt.has_value());
    EXPECT_FALSE(unclaimed.expiryIsIdle);
    EXPECT_FALSE(unclaimed.claimNotice.has_value());

    // No client: idle, with the read notice only when the saved claim was unreadable.
    EXPECT_EQ(RelayRoomSnapshot::build(std::nullopt, RelayRoomSnapshot::ClaimState{.platform = "linux"}),
              RelayRoomSnapshot::idle());
    EXPECT_EQ(RelayRoomSnapshot::build(std::nullopt, claim).claimNotice,
              "This computer could not read the saved relay room from its keychain, so it was not reopened. Create "
              "a new room and have the devices join it.");
}

TEST(RelayRoomSnapshot, NoticesFollowStatusAndEnding) {
    const std::string shortEnding = "Ending room\u2026";
    const std::string longEnding =
        "Ending room\u2026 The relay cannot be reached, so devices are still in the room. It ends when the "
        "connection returns.";
    struct Case {
        RelayRoomStatus status;
        bool ending;
        std::optional<std::string> notice;
    };
    const std::vector<Case> cases{
        {{RelayRoomStatus::Open{}}, false, std::nullopt},
        {{RelayRoomStatus::Idle{}}, false, std::nullopt},
        {{RelayRoomStatus::Reconnecting{2, ControllerInstant(4)}}, false, "Relay connection lost. Reconnecting\u2026"},
        {{RelayRoomStatus::Failed{"The relay refused the room (403)."}}, false,
         "Couldn't open the room. Check the internet connection and try again."},
        {{RelayRoomStatus::Failed{"Could not reach the relay: timed out"}}, false,
         "Could not reach the relay: timed out"},
        {{RelayRoomStatus::Claiming{}}, true, shortEnding},
        {{RelayRoomStatus::Connecting{}}, true, shortEnding},
        {{RelayRoomStatus::Open{}}, true, shortEnding},
        {{RelayRoomStatus::Idle{}}, true, longEnding},
        {{RelayRoomStatus::Ended{}}, true, longEnding},
        {{RelayRoomStatus::Reconnecting{1, ControllerInstant(0)}}, true, longEnding},
        {{RelayRoomStatus::Failed{"x"}}, true, longEnding},
    };
    for (const Case& c : cases) {
        RelayRoomSnapshot snapshot;
        snapshot.status = c.status;
        snapshot.isEnding = c.ending;
        EXPECT_EQ(snapshot.statusNotice(), c.notice) << (c.notice ? *c.notice : "none");
        EXPECT_EQ(snapshot.endingNotice().has_value(), c.ending);
    }
}

TEST(RelayRoomSnapshot, ExpiryLineOnlyForAClaimedRoomThatIsNotEnding) {
    const RelayExpiryCalendar calendar{"en_US", "UTC"};
    RelayRoomSnapshot snapshot =
        RelayRoomSnapshot::build(snapshotTestOpenRoom(), RelayRoomSnapshot::ClaimState{.createdAt = snapshotTestDate(0),
                                                                           .platform = "linux"});
    ASSERT_TRUE(snapshot.expiryLine(snapshotTestDate(86400 - 600), calendar).has_value());
    EXPECT_TRUE(snapshot.expiryLine(snapshotTestDate(86400 - 600), calendar)->isWarning);
    snapshot.isEnding = true;
    EXPECT_FALSE(snapshot.expiryLine(snapshotTestDate(0), calendar).has_value());
    snapshot.isEnding = false;
    snapshot.code.reset();
    EXPECT_FALSE(snapshot.expiryLine(snapshotTestDate(0), calendar).has_value());
}

}  // namespace
}  // namespace vesk
