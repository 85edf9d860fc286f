/*
 * Follows reconnect and rescan attempts from their start to their outcome, first on a bare
 * RemoteConnectAttempt and then through the surface model. In the bare tests begin takes the peers
 * at the start, check looks at later peers, and timeOut closes the attempt whose id it is given.
 * In the model tests synced snapshots play the part of check, and moving the rig's scheduler by
 * hand brings on the time-out 20 seconds after the request. The published outcome is read from
 * lastReconnectAttempt, and the attempt still open from the test access class.
 */
#include "RemoteSurfaceModel/Model/RemoteConnectAttempt.hpp"
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"

#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/RemoteControllerSurfaceModelTestAccess.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using testing::lanPhone;
using testing::relayPhone;
using testing::snapshotOf;
using testing::stateNamed;
using testing::SurfaceTestRig;

using ModelAccess = RemoteControllerSurfaceModelTestAccess;
using AttemptLink = PhoneLinkStatus;
using Attempt = RemoteReconnectAttempt;

// The attempt alone, over peers as a sync would hand them in.
RemotePeer attemptPeer(const std::string& id, RemotePeer::ConnectionStatus status) {
    return RemotePeer::make(id, std::nullopt, id, "ios", std::move(status), std::nullopt, std::nullopt, std::nullopt,
                            RemotePeer::ConnectionKind::localNetwork, {}, std::nullopt);
}

TEST(RemoteConnectAttempt, ARescanEndsOnANewDeviceOrAtItsTimeOut) {
    using Status = RemotePeer::ConnectionStatus;
    const RemotePeer a = attemptPeer("lan:a", Status{Status::Connected{}});
    // Both versions of b share one id, so going from one to the other reads as the same device
    // coming up.
    const RemotePeer bDown = attemptPeer("lan:b", Status{Status::Offline{}});
    const RemotePeer bUp = attemptPeer("lan:b", Status{Status::Connected{}});
    struct Case {
        const char* name;
        std::vector<RemotePeer> atStart;
        std::vector<RemotePeer> then;
        // Empty here means the check left the attempt open.
        std::optional<Attempt::Outcome> onCheck;
        // Empty here means the check had already settled the attempt, so the time-out has nothing
        // to report.
        std::optional<Attempt::Outcome> onTimeOut;
    };
    // A device already connected at the start is no proof that the rescan worked. With a connected
    // throughout, the time-out gives NoNewPhone; with b down throughout, nothing is connected and
    // it gives Failed.
    for (const Case& c : std::vector<Case>{
             {"a device that came up", {a, bDown}, {a, bUp}, Attempt::Succeeded{}, std::nullopt},
             {"a device connected all along", {a}, {a}, std::nullopt, Attempt::NoNewPhone{}},
             {"nothing connected", {bDown}, {bDown}, std::nullopt, Attempt::Failed{"no device connected"}},
         }) {
        SCOPED_TRACE(c.name);
        RemoteConnectAttempt attempt;
        const Uuid id = Uuid::random();
        // Without a target the attempt is a rescan; a target id turns the progress text into
        // "Reconnecting".
        EXPECT_EQ(attempt.begin(id, std::nullopt, c.atStart),
                  Attempt::Outcome{Attempt::InProgress{"Rescanning\u2026"}});
        EXPECT_EQ(attempt.check(c.then), c.onCheck);
        EXPECT_EQ(attempt.timeOut(id, c.then), c.onTimeOut);
        // Whichever of the two calls settled it, no attempt may stay pending.
        EXPECT_EQ(attempt.pending(), std::nullopt);
    }
}

TEST(RemoteConnectAttempt, OnlyTheLatestAttemptTimesOut) {
    RemoteConnectAttempt attempt;
    const Uuid first = Uuid::random();
    const Uuid second = Uuid::random();
    attempt.begin(first, std::nullopt, {});
    EXPECT_EQ(attempt.begin(second, std::string("lan:t"), {}),
              Attempt::Outcome{Attempt::InProgress{"Reconnecting\u2026"}});
    EXPECT_TRUE(attempt.pending()->targetWentDown) << "a target not connected at the start counts as down";
    // The second begin replaced the first, so the old id matches nothing and the open attempt must
    // survive this call.
    EXPECT_EQ(attempt.timeOut(first, {}), std::nullopt);
    EXPECT_EQ(attempt.timeOut(second, {}), Attempt::Outcome{Attempt::Failed{"the device did not answer"}});
}

PhoneSnapshot attemptPhone(const PhoneID& phone, AttemptLink status = AttemptLink{AttemptLink::Connected{}}) {
    return snapshotOf(phone, stateNamed(phone.value), std::nullopt, std::move(status));
}

// The model is declared after the rig because its initialiser uses the rig; members are destroyed
// in reverse, so the model also goes first.
struct ConnectAttempts : ::testing::Test {
    SurfaceTestRig rig;
    std::unique_ptr<RemoteControllerSurfaceModel> model = rig.makeModel();

    void sync(std::vector<PhoneSnapshot> snapshots) { testing::syncPeers(*model, std::move(snapshots)); }
    // Returns a copy, so a result stays valid across later syncs. It is empty when no attempt has
    // been published, and tests that dereference it rely on one having been started.
    std::optional<Attempt::Outcome> outcome() const {
        const auto& attempt = model->lastReconnectAttempt().value();
        return attempt ? std::optional<Attempt::Outcome>(attempt->outcome) : std::nullopt;
    }
};

TEST_F(ConnectAttempts, ARescanSucceedsWhenANewDeviceConnects) {
    sync({attemptPhone(lanPhone("a")), attemptPhone(lanPhone("b"), AttemptLink{AttemptLink::Available{}})});
    model->reconnectAll();
    EXPECT_EQ(outcome(), Attempt::Outcome(Attempt::InProgress{"Rescanning\u2026"}));
    // Connecting is not yet connected, so this step must not end the rescan.
    sync({attemptPhone(lanPhone("a")), attemptPhone(lanPhone("b"), AttemptLink{AttemptLink::Connecting{}})});
    EXPECT_EQ(outcome(), Attempt::Outcome(Attempt::InProgress{"Rescanning\u2026"}));
    sync({attemptPhone(lanPhone("a")), attemptPhone(lanPhone("b"))});
    EXPECT_EQ(outcome(), Attempt::Outcome(Attempt::Succeeded{}));
    EXPECT_EQ(ModelAccess::pendingAttempt(*model), std::nullopt);
    // Settled once: the time-out that follows changes nothing.
    rig.wallNow += std::chrono::seconds(30);
    rig.scheduler->advance(30);
    EXPECT_EQ(model->lastReconnectAttempt().value()->date, rig.wallNow - std::chrono::seconds(30));
}

TEST_F(ConnectAttempts, ARescanWithoutANewDeviceTimesOut) {
    struct Case {
        std::vector<PhoneSnapshot> phones;
        Attempt::Outcome expected;
    };
    const std::vector<Case> cases{
        {{attemptPhone(lanPhone("a")), attemptPhone(lanPhone("b"))}, Attempt::NoNewPhone{}},
        {{attemptPhone(lanPhone("a"), AttemptLink{AttemptLink::Offline{std::nullopt}})},
         Attempt::Failed{"no device connected"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own rig, so scheduler time and attempts do not carry over from the
        // case before.
        SurfaceTestRig fresh;
        const auto model = fresh.makeModel();
        testing::syncPeers(*model, c.phones);
        model->reconnectAll();
        // Stops just short of the 20 second limit to show the attempt is still open; the next 0.1
        // reaches it.
        fresh.scheduler->advance(19.9);
        EXPECT_TRUE(std::holds_alternative<Attempt::InProgress>(model->lastReconnectAttempt().value()->outcome));
        fresh.scheduler->advance(0.1);
        EXPECT_EQ(model->lastReconnectAttempt().value()->outcome, c.expected);
    }
}

TEST_F(ConnectAttempts, AReplacedAttemptsTimeOutDoesNothing) {
    sync({attemptPhone(lanPhone("a"))});
    model->reconnectAll();
    rig.scheduler->advance(5);
    model->reconnectAll();
    // This is 20 seconds after the first request but only 15 after the second, so the first
    // time-out comes due and must leave the second attempt alone.
    rig.scheduler->advance(15);
    EXPECT_TRUE(std::holds_alternative<Attempt::InProgress>(*outcome()));
    // Now 20 seconds have passed since the second request, and its own time-out ends it.
    rig.scheduler->advance(5);
    EXPECT_EQ(outcome(), Attempt::Outcome(Attempt::NoNewPhone{}));
}

TEST_F(ConnectAttempts, ATargetSucceedsOnlyAfterItWasSeenDown) {
    sync({attemptPhone(lanPhone("a")), attemptPhone(lanPhone("b"))});
    model->setSelectedID("lan:a");
    model->reconnectSelected();
    EXPECT_EQ(outcome(), Attempt::Outcome(Attempt::InProgress{"Reconnecting\u2026"}));
    // The target a is still connected but has never dropped, and trouble on b says nothing about
    // it, so the attempt stays open.
    sync({attemptPhone(lanPhone("a")), attemptPhone(lanPhone("b"), AttemptLink{AttemptLink::Reconnecting{}})});
    EXPECT_TRUE(std::holds_alternative<Attempt::InProgress>(*outcome()));
    // Seeing the target down is remembered on the pending attempt; without that, the next
    // connected report could not be told from the old connection.
    sync({attemptPhone(lanPhone("a"), AttemptLink{AttemptLink::Reconnecting{}}), attemptPhone(lanPhone("b"))});
    EXPECT_TRUE(ModelAccess::pendingAttempt(*model)->targetWentDown);
    sync({attemptPhone(lanPhone("a")), attemptPhone(lanPhone("b"))});
    EXPECT_EQ(outcome(), Attempt::Outcome(Attempt::Succeeded{}));
}

TEST_F(ConnectAttempts, HowATargetedAttemptEnds) {
    struct Case {
        const char* name;
        AttemptLink atStart;
        // Link states synced one after another once the request is made.
        std::vector<AttemptLink> then;
        std::optional<Attempt::Outcome> expected;  // none: still open until the time-out
        Attempt::Outcome afterTimeout;
    };
    const AttemptLink connected{AttemptLink::Connected{}};
    // A failure or an identity conflict ends the attempt at once, while a target that is offline
    // or not responding may still recover and is judged only at the time-out. A target that never
    // dropped also waits until then, and succeeds if it is still connected.
    const std::vector<Case> cases{
        {"offline at the request, then connected",
         AttemptLink{AttemptLink::Offline{std::nullopt}},
         {connected},
         Attempt::Succeeded{},
         Attempt::Succeeded{}},
        {"fails with the engine's message",
         connected,
         {AttemptLink{AttemptLink::Failed{"Refused."}}},
         Attempt::Failed{"Refused."},
         Attempt::Failed{"Refused."}},
        {"identity conflict",
         connected,
         {AttemptLink{AttemptLink::IdentityConflict{}}},
         Attempt::Failed{"Conflicting device identity"},
         Attempt::Failed{"Conflicting device identity"}},
        // Connected and answering all along: it was never in trouble.
        {"never dropped", connected, {connected}, std::nullopt, Attempt::Succeeded{}},
        {"never dropped but not answering",
         connected,
         {AttemptLink{AttemptLink::NotResponding{}}},
         std::nullopt,
         Attempt::Failed{"the device did not answer"}},
        {"dropped and stayed away",
         connected,
         {AttemptLink{AttemptLink::Offline{std::nullopt}}},
         std::nullopt,
         Attempt::Failed{"the device did not answer"}},
    };
    for (const Case& c : cases) {
        SurfaceTestRig fresh;
        const auto model = fresh.makeModel();
        testing::syncPeers(*model, {attemptPhone(lanPhone("t"), c.atStart)});
        model->setSelectedID("lan:t");
        model->reconnectSelected();
        for (const AttemptLink& status : c.then) testing::syncPeers(*model, {attemptPhone(lanPhone("t"), status)});
        if (c.expected) {
            EXPECT_EQ(model->lastReconnectAttempt().value()->outcome, *c.expected) << c.name;
        } else {
            EXPECT_TRUE(std::holds_alternative<Attempt::InProgress>(model->lastReconnectAttempt().value()->outcome))
                << c.name;
        }
        // For cases settled earlier this also shows that the time-out does not overwrite the
        // outcome.
        fresh.scheduler->advance(20);
        EXPECT_EQ(model->lastReconnectAttempt().value()->outcome, c.afterTimeout) << c.name;
    }
}

TEST_F(ConnectAttempts, ARelayDeviceIsNotFollowedAndThePopoverRescansInstead) {
    sync({attemptPhone(relayPhone("r")), attemptPhone(lanPhone("a"))});
    model->setSelectedID("relay:r");
    model->reconnectSelected();
    // Asking for a relay device publishes no attempt at all, not even a failed one.
    EXPECT_EQ(model->lastReconnectAttempt().value(), std::nullopt);
    model->reconnectOrRescan();
    EXPECT_EQ(outcome(), Attempt::Outcome(Attempt::InProgress{"Rescanning\u2026"}));
    model->setSelectedID("lan:a");
    // With a local device selected the same call targets it, and this attempt takes the place of
    // the rescan still open.
    model->reconnectOrRescan();
    EXPECT_EQ(ModelAccess::pendingAttempt(*model)->target, "lan:a");
}

TEST_F(ConnectAttempts, TheTimeOutHoldsTheModelWeakly) {
    sync({attemptPhone(lanPhone("a"))});
    model->reconnectAll();
    // The time-out is still scheduled when the model is destroyed, and the rig outlives it. The
    // test has no expectation of its own: it passes if the late callback runs without touching the
    // destroyed model.
    model.reset();
    rig.scheduler->advance(20);
}

}  // namespace
}  // namespace vesk
