/*
 * Checks which phone and room states count as activity, and that the assertion turns that answer
 * into matched begin and end calls. The policy is tested first, as a plain function of a phone
 * list and a room. Then a real model is driven through the rig's engine: rows are added or
 * changed, the engine publishes, and a log shows what the model asked of its assertion. The last
 * test calls the assertion directly with operations that return empty tokens. Connection and
 * display are held separately, since a room can ask for the first but not the second.
 */
#include "RemoteSurfaceModel/Model/ControllerActivityAssertion.hpp"

#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/RemoteControllerSurfaceModelTestAccess.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using ModelAccess = RemoteControllerSurfaceModelTestAccess;

using testing::lanPhone;
using testing::snapshotOf;
using testing::SurfaceTestRig;

using ActivityLinkStatus = PhoneLinkStatus;

// Gives each status its own phone, p0, p1 and so on, with no reported state and no stable
// identity, so that the status is what sets the phones apart. An empty vector gives an empty list,
// which the room cases rely on.
PhoneSnapshotList activityPhonesWith(std::vector<ActivityLinkStatus> statuses) {
    std::vector<PhoneSnapshot> snapshots;
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        snapshots.push_back(snapshotOf(lanPhone("p" + std::to_string(i)), std::nullopt, std::nullopt, statuses[i]));
    }
    return PhoneSnapshotList::of(std::move(snapshots));
}

// Starts from the idle room and sets just three fields, so a case that differs from idle in one of
// them shows that field's effect alone.
RelayRoomSnapshot activityRoomIn(RelayRoomStatus status, std::optional<std::string> code = std::nullopt,
                                 bool ending = false) {
    RelayRoomSnapshot room = RelayRoomSnapshot::idle();
    room.status = std::move(status);
    room.code = std::move(code);
    room.isEnding = ending;
    return room;
}

TEST(ControllerActivityPolicy, WhichPhonesAndRoomsKeepTheComputerAwake) {
    struct PhoneCase {
        ActivityLinkStatus status;
        bool active;
    };
    // The split is not simply between connected and not connected: a phone that is still being set
    // up, has stopped answering or is reconnecting counts as linked, while one that is merely
    // available does not.
    const std::vector<PhoneCase> phones{
        {ActivityLinkStatus{ActivityLinkStatus::Connecting{}}, true},
        {ActivityLinkStatus{ActivityLinkStatus::Syncing{}}, true},
        {ActivityLinkStatus{ActivityLinkStatus::Connected{}}, true},
        {ActivityLinkStatus{ActivityLinkStatus::NotResponding{}}, true},
        {ActivityLinkStatus{ActivityLinkStatus::Reconnecting{}}, true},
        {ActivityLinkStatus{ActivityLinkStatus::Offline{std::nullopt}}, false},
        {ActivityLinkStatus{ActivityLinkStatus::Failed{"No"}}, false},
        {ActivityLinkStatus{ActivityLinkStatus::Available{}}, false},
        {ActivityLinkStatus{ActivityLinkStatus::Disconnected{}}, false},
        {ActivityLinkStatus{ActivityLinkStatus::IdentityConflict{}}, false},
    };
    const RelayRoomSnapshot idle = RelayRoomSnapshot::idle();
    for (const PhoneCase& c : phones) {
        // An offline phone stands first in the list, so a policy that looked only at the first
        // phone would fail. With {Offline, Connected} both answers are true, with {Offline,
        // Failed} both are false: one linked phone is enough.
        const PhoneSnapshotList list =
            activityPhonesWith({ActivityLinkStatus{ActivityLinkStatus::Offline{std::nullopt}}, c.status});
        // The room is idle here, so the phones alone decide.
        EXPECT_EQ(ControllerActivityPolicy::keepsConnected(list, idle), c.active) << c.status.value.index();
        EXPECT_EQ(ControllerActivityPolicy::keepsDisplayAwake(list), c.active) << c.status.value.index();
    }

    struct RoomCase {
        RelayRoomSnapshot room;
        bool keepsConnected;
    };
    // Status, code and ending each count on their own. Failed gives false without a code and true
    // with one, and an idle room gives true while it is ending.
    const std::vector<RoomCase> rooms{
        {idle, false},
        {activityRoomIn(RelayRoomStatus{RelayRoomStatus::Claiming{}}), true},
        {activityRoomIn(RelayRoomStatus{RelayRoomStatus::Connecting{}}), true},
        {activityRoomIn(RelayRoomStatus{RelayRoomStatus::Open{}}), true},
        {activityRoomIn(RelayRoomStatus{RelayRoomStatus::Reconnecting{1, ControllerInstant(3)}}), true},
        {activityRoomIn(RelayRoomStatus{RelayRoomStatus::Failed{"Gone"}}), false},
        // A leftover code alone keeps the computer awake.
        {activityRoomIn(RelayRoomStatus{RelayRoomStatus::Failed{"Gone"}}, "ABC-123"), true},
        {activityRoomIn(RelayRoomStatus{RelayRoomStatus::Idle{}}, std::nullopt, true), true},
        {activityRoomIn(RelayRoomStatus{RelayRoomStatus::Ended{}}), false},
    };
    // With no phones in the list, the result of keepsConnected can come only from the room.
    const PhoneSnapshotList none = activityPhonesWith({});
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        EXPECT_EQ(ControllerActivityPolicy::keepsConnected(none, rooms[i].room), rooms[i].keepsConnected) << i;
        // The room never keeps the display on.
        EXPECT_FALSE(ControllerActivityPolicy::keepsDisplayAwake(none)) << i;
    }
}

// Writes down every begin and end, in order.
struct ActivityAssertionLog {
    std::vector<std::string> calls;
    // The operations capture this, so the log must stay in place and outlive the assertion. The
    // test declares the log before the model, which means the model is destroyed first.
    std::shared_ptr<ControllerActivityAssertion> assertion() {
        return std::make_shared<ControllerActivityAssertion>(ControllerActivityAssertion::Operations{
            .begin = [this] { return note("begin"); },
            .end = [this](ControllerActivityAssertion::Token) { note("end"); },
            .beginDisplay = [this] { return note("beginDisplay"); },
            .endDisplay = [this](ControllerActivityAssertion::Token) { note("endDisplay"); },
        });
    }
    // Returns a token that is not null and holds the number of calls so far, 1 for the first. The
    // end operations also go through here and drop the token.
    ControllerActivityAssertion::Token note(std::string call) {
        calls.push_back(std::move(call));
        return std::make_shared<int>(static_cast<int>(calls.size()));
    }
};

TEST(ControllerActivityAssertion, TheModelHoldsEachActivityOnceWhileAPhoneIsLinked) {
    SurfaceTestRig rig;
    ActivityAssertionLog log;
    // Put together from the rig's parts by hand so that the log's assertion can be passed in as
    // the activity.
    const auto model = std::make_unique<RemoteControllerSurfaceModel>(RemoteControllerSurfaceModel::Parts{
        .core = rig.engine,
        .groupStore = std::make_shared<UserDefaultsRemoteControlGroupStore>(rig.defaults),
        .recipientDefaults = rig.defaults,
        .now = [&] { return rig.wallNow; },
        .scheduler = rig.scheduler,
        .liveMonitors = rig.monitors,
        .termination = rig.termination,
        .activity = log.assertion(),
    });
    // Building the model with no phone linked must not begin anything.
    EXPECT_TRUE(log.calls.empty());

    ControllerCoreTestAccess::addRow(*rig.engine, lanPhone("a"), ActivityLinkStatus{ActivityLinkStatus::Connected{}});
    rig.engine->publish();
    // The connection is begun before the display, and the comparison fixes that order as well as
    // the count.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"begin", "beginDisplay"}));
    EXPECT_TRUE(ModelAccess::activity(*model)->isHoldingConnection());

    // A phone that stops answering is still linked; a second phone changes nothing.
    ControllerCoreTestAccess::setStatus(*rig.engine, lanPhone("a"),
                                        ActivityLinkStatus{ActivityLinkStatus::NotResponding{}});
    ControllerCoreTestAccess::addRow(*rig.engine, lanPhone("b"), ActivityLinkStatus{ActivityLinkStatus::Connecting{}});
    rig.engine->publish();
    // Still the two begins from the first publish: no second begin for phone b, and no end while
    // phone a is not responding.
    EXPECT_EQ(log.calls.size(), 2u);

    // Both phones have to leave the linked states before anything ends. With a offline and b still
    // connecting, the policy would go on asking for both activities.
    ControllerCoreTestAccess::setStatus(*rig.engine, lanPhone("a"),
                                        ActivityLinkStatus{ActivityLinkStatus::Offline{std::nullopt}});
    ControllerCoreTestAccess::setStatus(*rig.engine, lanPhone("b"),
                                        ActivityLinkStatus{ActivityLinkStatus::Available{}});
    rig.engine->publish();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"begin", "beginDisplay", "end", "endDisplay"}));
    EXPECT_FALSE(ModelAccess::activity(*model)->isHoldingDisplay());
}

// Whether an activity is held must be remembered apart from its token. If an empty token were read
// as not held, the second true would begin again and the first false would skip the end.
TEST(ControllerActivityAssertion, ABeginThatGivesNothingStillCountsAsHeld) {
    int begins = 0;
    int ends = 0;
    ControllerActivityAssertion assertion({
        .begin = [&] { return ++begins, ControllerActivityAssertion::Token(); },
        .end = [&](ControllerActivityAssertion::Token) { ++ends; },
        .beginDisplay = [] { return ControllerActivityAssertion::Token(); },
        .endDisplay = [](ControllerActivityAssertion::Token) {},
    });
    assertion.setConnectionActivity(true);
    assertion.setConnectionActivity(true);
    EXPECT_EQ(begins, 1);
    // The first false ends the activity even though its token is empty; the second finds nothing
    // held, so ends stays at 1.
    assertion.setConnectionActivity(false);
    assertion.setConnectionActivity(false);
    EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace vesk
