/*
 * Checks how a relay room snapshot is turned into status text, link state and starting state, and
 * how the surface model treats devices and recipients around such a room. The first test calls the
 * reading functions on plain snapshots and then publishes one through the engine to see the model
 * give the same answer. The others set up engine rows or sync peers into a model, act on it, and
 * look at its recipients, its stored ids or its error. Device IDs are the route and the phone's
 * own ID, such as "lan:a" or "relay:r".
 */
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/Model/RemoteRecipientStore.hpp"
#include "RemoteSurfaceModel/Model/RemoteRelayRoomReading.hpp"

#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/RemoteControllerSurfaceModelTestAccess.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using ModelAccess = RemoteControllerSurfaceModelTestAccess;

using testing::lanPhone;
using testing::relayPhone;
using testing::snapshotOf;
using testing::stateNamed;
using testing::SurfaceTestRig;

using RoomStatus = RelayRoomStatus;
using RoomLink = PhoneLinkStatus;

// Starts from the idle snapshot and replaces four fields, so whatever else a room carries stays as
// it is when idle.
RelayRoomSnapshot relayRoomWith(RoomStatus status, bool ending = false,
                                std::optional<std::string> notice = std::nullopt,
                                std::vector<std::string> requests = {}) {
    RelayRoomSnapshot room = RelayRoomSnapshot::idle();
    room.status = std::move(status);
    room.isEnding = ending;
    room.claimNotice = std::move(notice);
    room.joinRequests = std::move(requests);
    return room;
}

// Four readings are checked for each snapshot, since they do not follow from one another: an open
// room has a text but does not show the status line, and a room that is ending can still have a
// link that is ok.
TEST(RemoteRelayRoomState, TheStatusLine) {
    const std::string longEnding =
        "Ending room\u2026 The relay cannot be reached, so devices are still in the room. It ends when the connection "
        "returns.";
    struct Case {
        RelayRoomSnapshot room;
        // No value means there is nothing to say, as for an idle room without a notice.
        std::optional<std::string> text;
        bool shows;
        RemoteRelayLink link;
        bool starting;
    };
    // The attempt number and instant carried here appear in neither of the expected texts.
    const RoomStatus reconnecting{RoomStatus::Reconnecting{2, ControllerInstant(9)}};
    // The rows fix an order of precedence. Ending comes before the connection status, a claim
    // notice comes before a waiting join request, and a join request replaces "Relay room open". A
    // notice is also shown when the room has ended. Of the two failures, the one with a status
    // code is replaced by general advice, while "The room ended." passes through unchanged. Only
    // claiming and connecting count as starting.
    const std::vector<Case> cases{
        {relayRoomWith(RoomStatus{RoomStatus::Open{}}, true), "Ending room\u2026", true, RemoteRelayLink::ok, false},
        // Ending wins over reconnecting, and says the devices are still in the room.
        {relayRoomWith(reconnecting, true), longEnding, true, RemoteRelayLink::reconnecting, false},
        {relayRoomWith(reconnecting), "Relay connection lost. Reconnecting\u2026", true, RemoteRelayLink::reconnecting,
         false},
        {relayRoomWith(RoomStatus{RoomStatus::Failed{"The relay refused the room (503)."}}),
         "Couldn't open the room. Check the internet connection and try again.", true, RemoteRelayLink::failed, false},
        {relayRoomWith(RoomStatus{RoomStatus::Failed{"The room ended."}}), "The room ended.", true,
         RemoteRelayLink::failed, false},
        {relayRoomWith(RoomStatus{RoomStatus::Claiming{}}), "Creating Relay room\u2026", false, RemoteRelayLink::ok,
         true},
        {relayRoomWith(RoomStatus{RoomStatus::Connecting{}}), "Connecting to the relay\u2026", false,
         RemoteRelayLink::ok, true},
        {relayRoomWith(RoomStatus{RoomStatus::Open{}}), "Relay room open", false, RemoteRelayLink::ok, false},
        {relayRoomWith(RoomStatus{RoomStatus::Open{}}, false, std::nullopt, {"p1", "p2"}),
         "A device is waiting for approval", false, RemoteRelayLink::ok, false},
        {relayRoomWith(RoomStatus{RoomStatus::Open{}}, false, "Saved claim unreadable.", {"p1"}),
         "Saved claim unreadable.", true, RemoteRelayLink::ok, false},
        {relayRoomWith(RoomStatus{RoomStatus::Idle{}}), std::nullopt, false, RemoteRelayLink::ok, false},
        {relayRoomWith(RoomStatus{RoomStatus::Ended{}}, false, "Saved claim unreadable."), "Saved claim unreadable.",
         true, RemoteRelayLink::ok, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(RemoteRelayRoomReading::statusText(cases[i].room), cases[i].text) << i;
        EXPECT_EQ(RemoteRelayRoomReading::showsStatusLine(cases[i].room), cases[i].shows) << i;
        EXPECT_EQ(RemoteRelayRoomReading::link(cases[i].room), cases[i].link) << i;
        EXPECT_EQ(RemoteRelayRoomReading::isStarting(cases[i].room), cases[i].starting) << i;
    }

    // The model reads the engine's current room.
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    EXPECT_EQ(model->relayJoinRequestRows().size(), 0u);
    // Index 8 is the open room with requests p1 and p2. A row inserted above it in the table would
    // shift this index and break the checks below.
    ControllerCoreTestAccess::publishRelayRoom(*rig.engine, cases[8].room);
    EXPECT_EQ(model->relayStatusText(), cases[8].text);
    EXPECT_EQ(model->relayJoinRequestRows(), (std::vector<RemoteRelayJoinRequestRow>{{"p1"}, {"p2"}}));
}

// Liveness combines the link status with the time since the device was last seen. Ages are cut to
// whole seconds, not rounded: 0.4 gives Live{0}, 7.9 gives Stale{7}, and 30.5 gives an offline
// time 30 seconds before now. A connected phone that was never seen still reads as offline, with
// no time.
TEST(RemoteRelayRoomState, Liveness) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    const auto now = rig.wallNow;
    struct Case {
        RoomLink status;
        std::optional<double> lastSeenAgo;
        RemoteDeviceLiveness::State expected;
    };
    const std::vector<Case> cases{
        {RoomLink{RoomLink::Connected{}}, std::nullopt, RemoteDeviceLiveness::Offline{std::nullopt}},
        {RoomLink{RoomLink::Connected{}}, 0.4, RemoteDeviceLiveness::Live{0}},
        {RoomLink{RoomLink::NotResponding{}}, 7.9, RemoteDeviceLiveness::Stale{7}},
        {RoomLink{RoomLink::Disconnected{}}, 30.5, RemoteDeviceLiveness::Offline{now - std::chrono::seconds(30)}},
    };
    // Moves the clock on first, so that even the oldest last-seen instant, 30.5 seconds back, lies
    // after the clock's starting point.
    rig.clock->advance(100);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PhoneID phone = lanPhone("p" + std::to_string(i));
        ControllerCoreTestAccess::addRow(*rig.engine, phone, cases[i].status);
        // The row without an age skips this call, which leaves the phone never seen.
        if (cases[i].lastSeenAgo) {
            ControllerCoreTestAccess::setLastSeen(*rig.engine, phone,
                                                  rig.clock->now().advanced(-*cases[i].lastSeenAgo));
        }
        EXPECT_EQ(model->liveness(phone.description(), now), RemoteDeviceLiveness{cases[i].expected}) << i;
    }
    // An ID without a row gives no reading at all, which callers can tell apart from Offline.
    EXPECT_EQ(model->liveness("lan:unknown", now), std::nullopt);
    EXPECT_EQ(model->liveness("missing:X", now), std::nullopt);
}

// Only a nearby device that is offline can be removed. "lan:found" is available, "relay:far" is
// offline but on the relay, and "lan:gone" is not in the list, so each of them is refused for a
// different reason.
TEST(RemoteRelayRoomState, ReleaseAndRemoveFromTheList) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    const RoomLink offline{RoomLink::Offline{std::nullopt}};
    testing::syncPeers(*model, {snapshotOf(lanPhone("near"), stateNamed("Ana"), "A", offline),
                                snapshotOf(lanPhone("found"), stateNamed("Bea"), "B", RoomLink{RoomLink::Available{}}),
                                snapshotOf(relayPhone("far"), stateNamed("Cy"), "C", offline),
                                snapshotOf(relayPhone("live"), stateNamed("Di"), "D")});
    struct Case {
        std::string id;
        bool release;
        bool remove;
    };
    // No room is open, so no relay device can be released either.
    const std::vector<Case> cases{
        {"lan:near", false, true},    {"lan:found", false, false}, {"relay:far", false, false},
        {"relay:live", false, false}, {"lan:gone", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model->canReleaseFromRelayRoom(c.id), c.release) << c.id;
        EXPECT_EQ(model->canRemoveOfflineDevice(c.id), c.remove) << c.id;
    }
}

TEST(RemoteRelayRoomState, RemovingAnOfflineRecipientUnchecksIt) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    testing::syncPeers(
        *model, {snapshotOf(lanPhone("a"), stateNamed("Ana"), "A"), snapshotOf(lanPhone("b"), stateNamed("Bea"), "B")});
    model->setControlled("lan:a", true);
    // A second sync takes the checked device offline. It has to stay checked through that, or the
    // removal below would have nothing to uncheck.
    testing::syncPeers(*model,
                       {snapshotOf(lanPhone("a"), stateNamed("Ana"), "A", RoomLink{RoomLink::Offline{std::nullopt}}),
                        snapshotOf(lanPhone("b"), stateNamed("Bea"), "B")});
    ASSERT_TRUE(model->isControlled("lan:a"));
    model->removeOfflineDevice("lan:a");
    EXPECT_FALSE(ModelAccess::controlGroupCoordinator(*model).hasDesiredTargets());
    // The stored value must be an empty list, not a missing key, and it must be there without any
    // time passing: the removal counts as a choice and is written at once.
    EXPECT_EQ(rig.defaults->stringArray(RemoteRecipientStore::checkedRecipientIDsKey), std::vector<std::string>{});
}

TEST(RemoteRelayRoomState, EndingTheRoomDropsRelayOnlyRecipients) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    // Two of the links carry the same identity "D", one over the relay and one nearby. Only the
    // relay links are checked below, so this shows that ending the room does not move the
    // recipient over to "lan:n".
    testing::syncPeers(*model, {snapshotOf(relayPhone("r"), stateNamed("Ray"), "R"),
                                snapshotOf(relayPhone("d"), stateNamed("Dee"), "D"),
                                snapshotOf(lanPhone("n"), stateNamed("Dee"), "D")});
    model->setControlled("relay:r", true);
    model->setControlled("relay:d", true);
    EXPECT_EQ(model->controlledIDs().value(), (std::set<std::string>{"relay:d", "relay:r"}));
    model->endRelayRoom();
    // The device also linked nearby was chosen over the relay: it goes with the room too.
    EXPECT_TRUE(model->controlledIDs().value().empty());
    EXPECT_EQ(rig.defaults->stringArray(RemoteRecipientStore::checkedRecipientIDsKey), std::vector<std::string>{});
}

// The engine and the model each hold an error. With only the engine's present, dismissing clears
// it in the engine as well. With both present, only the model's own is dismissed and the engine
// keeps its text.
TEST(RemoteRelayRoomState, DismissingTheBanner) {
    SurfaceTestRig rig;
    const auto model = rig.makeModel();
    rig.engine->setLastError("Engine trouble");
    model->dismissLastError();
    EXPECT_EQ(model->lastError().value(), std::nullopt);
    EXPECT_EQ(rig.engine->lastError().value(), std::nullopt);

    // Set again because the first dismissal cleared it.
    rig.engine->setLastError("Engine trouble");
    model->setLastError("The model's own");
    model->dismissLastError();
    // The model shows no error now, even though the engine still has one: the engine's text does
    // not come up in place of the dismissed one.
    EXPECT_EQ(model->lastError().value(), std::nullopt);
    EXPECT_EQ(rig.engine->lastError().value(), "Engine trouble");
}

}  // namespace
}  // namespace vesk
