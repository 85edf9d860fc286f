// The engine's relay room against the test relay on loopback, with phones
// that join the room and speak the wire through it. Engine time is a manual
// clock the test moves; only the sockets run on their own.
#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Engine/OperatorSentences.hpp"
#include "ControllerCore/Relay/RelayCredentialStore.hpp"
#include "ControllerCore/Relay/RelayEndpoint.hpp"
#include "ControllerCore/Relay/RelayRoomClient.hpp"
#include "OperatorTrust/TrustRandomness.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/QtWait.hpp"
#include "support/SimulatedRelayPhone.hpp"
#include "support/TestEngine.hpp"
#include "support/TestRelay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Access = ControllerCoreTestAccess;
using Status = PhoneLinkStatus;
using RoomStatus = RelayRoomStatus;

// Real seconds one wait may spend on the loopback sockets. The manual clock stands still during a
// wait, so this limit is unrelated to the engine's own deadlines.
constexpr std::chrono::seconds relayE2ETimeout{10};

// The route is part of the identity: a phone reached through the relay and the same device linked
// nearby have two different PhoneIDs, whatever their device ids say.
PhoneID relayE2EPhone(const std::string& peer) {
    return PhoneID{PhoneID::Route::relay, peer};
}

// Generates a fresh key on each call, so two phones built with two calls cannot prove each other's
// identity. Keep the result in a variable when a phone and a pin must share one key.
P256SigningIdentity relayE2EKey() {
    SystemTrustRandomness randomness;
    return P256SigningIdentity::generate(randomness).value();
}

// Builds a phone whose scene has three beats, so a first go has beat-1 to land on. Passing nullopt
// as the key makes a phone that states its device id without proving it.
SimulatedRelayPhone::Options relayE2EOptions(const std::string& deviceID, const std::string& name,
                                             std::optional<P256SigningIdentity> key) {
    const SimulatedPhoneScene scene{"Pilot", "rev-1", {{.id = "beat-1"}, {.id = "beat-2"}, {.id = "beat-3"}}};
    return {.profile = {.deviceId = deviceID, .deviceName = name}, .scene = scene, .deviceKey = std::move(key)};
}

// One engine wired to a relay that the test owns. The relay is held by reference and must outlive
// the rig, while the credential store is shared, so a second rig built on the same store sees what
// the first one left there.
struct RelayE2ERig {
    TestRelay& relay;
    std::shared_ptr<ManualControllerClock> clock;
    std::shared_ptr<InMemoryRelayCredentialStore> store;
    std::shared_ptr<ControllerCore> engine;
    // Not owned. The phones answer only while they are listed here, because both wait loops pump
    // this list; a listed phone has to stay alive for as long as the rig waits or runs.
    std::vector<SimulatedRelayPhone*> phones;

    // Starts the engine before returning, so a claim already in the store is picked up during
    // construction. The clock and store are set before the engine because the configuring lambda
    // hands both to it.
    RelayE2ERig(TestRelay& testRelay, std::shared_ptr<InMemoryRelayCredentialStore> credentials,
                double startsAt = 100)
        : relay(testRelay),
          clock(std::make_shared<ManualControllerClock>(ControllerInstant(startsAt))),
          store(std::move(credentials)) {
        engine = testing::makeTestEngine(clock, [&](ControllerCore::Parts& parts) {
            // Claims carry calendar dates and take them from the system clock, while ticks and
            // link deadlines follow the manual clock.
            parts.wallClock = [] { return std::chrono::system_clock::now(); };
            parts.makeRelayRoom = ControllerCore::liveRelayRoomFactory(RelayEndpoint(relay.baseURL()), clock);
            parts.relayCredentials = store;
        });
        engine->start();
    }

    const RelayRoomSnapshot& room() const { return engine->relayRoom().value(); }
    // Dereferences the client and its claim unchecked, so call it only once a room has been
    // claimed, for example after openRoom.
    std::string controllerPeerID() const { return engine->relayRoomClient()->claim()->peerId; }

    // Returns a copy, so the snapshot stays valid when the engine later changes or removes the
    // row. A peer without a row gives nullopt.
    std::optional<PhoneSnapshot> row(const std::string& peer) const {
        const auto& rows = Access::rows(*engine);
        const auto it = rows.find(relayE2EPhone(peer));
        if (it == rows.end()) return std::nullopt;
        return it->second;
    }
    // Compares the kind of status and ignores its payload. A missing row gives false for whichever
    // kind is asked, so a false result does not prove that the phone exists.
    template <class S>
    bool statusIs(const std::string& peer) const {
        const auto found = row(peer);
        return found && std::holds_alternative<S>(found->status.value);
    }

    // Lets the sockets run while the phones answer, until the condition holds.
    bool waitFor(const std::function<bool()>& condition) {
        return waitUntil(
            [&] {
                // Phones are pumped before the condition is read, with the engine's present time.
                // No tick happens here, so a condition that depends on engine time passing needs
                // run instead.
                for (SimulatedRelayPhone* phone : phones) phone->pump(clock->now().seconds());
                return condition();
            },
            relayE2ETimeout);
    }

    // Engine time moves in half-second ticks; the phones answer after each.
    void run(double seconds) {
        // The clock moves before the tick, so the engine sees the new time. With half-second
        // ticks, run(8) makes 16 of them, and each leaves the sockets 20 ms of real time.
        for (double passed = 0; passed < seconds; passed += ControllerCore::tickInterval) {
            clock->advance(ControllerCore::tickInterval);
            engine->tick();
            waitUntil(
                [&] {
                    for (SimulatedRelayPhone* phone : phones) phone->pump(clock->now().seconds());
                    // Returning false makes the wait use its full 20 ms: it serves as a pumping
                    // loop here, not as a check that could end early.
                    return false;
                },
                std::chrono::milliseconds(20));
        }
    }

    std::string openRoom() {
        engine->createRelayRoom();
        // EXPECT is used because a fatal assertion cannot sit in a function that returns a value.
        // If the room does not open, the caller gets whatever code is known, or an empty string.
        EXPECT_TRUE(waitFor([&] { return room().status == RoomStatus(RoomStatus::Open{}); }));
        return room().code.value_or("");
    }

    bool hasDiagnostic(const std::string& message) const {
        const auto& lines = engine->diagnostics().value();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const ControllerDiagnostic& line) { return line.message == message; });
    }
};

// Follows one approved and one denied phone from join request to cue. The approved one proves the
// key already pinned nearby, and that lets the engine treat its relay row and its nearby row as
// one device.
TEST(ControllerCoreRelayEndToEnd, ApprovedPhoneConnectsTakesGoAndCountsAsOneDeviceWithItsNearbyTwin) {
    TestRelay relay;
    RelayE2ERig rig(relay, std::make_shared<InMemoryRelayCredentialStore>());
    const std::string code = rig.openRoom();
    ASSERT_FALSE(code.empty());
    ASSERT_TRUE(rig.store->credential().has_value()) << "the claim is kept as soon as the room is claimed";
    EXPECT_EQ(rig.store->credential()->code, code);

    // This one key goes both to the phone and into the nearby pin below; that match is what the
    // device key check later depends on.
    const P256SigningIdentity alphaKey = relayE2EKey();
    SimulatedRelayPhone alpha(relay, code, rig.controllerPeerID(), relayE2EOptions("DEVICE-A", "Alpha", alphaKey));
    SimulatedRelayPhone bravo(relay, code, rig.controllerPeerID(), relayE2EOptions("DEVICE-B", "Bravo", std::nullopt));
    // Has to come before the first wait, since unlisted phones are not pumped.
    rig.phones = {&alpha, &bravo};
    ASSERT_TRUE(rig.waitFor([&] { return rig.room().joinRequests.size() == 2; }));
    EXPECT_EQ(rig.room().joinRequests, (std::vector<std::string>{alpha.peerID(), bravo.peerID()}));

    // The nearby side already knows DEVICE-A by its key.
    Access::proveNearbyKey(*rig.engine, "DEVICE-A", alphaKey.publicKeyX963());

    ASSERT_TRUE(rig.engine->approveJoinRequest(alpha.peerID()));
    EXPECT_TRUE(rig.statusIs<Status::Connecting>(alpha.peerID())) << "the seat opens within the approval";
    rig.engine->denyJoinRequest(bravo.peerID());
    EXPECT_TRUE(rig.room().joinRequests.empty());
    // The request leaves the engine's list at once, but the denial still has to cross a socket, so
    // the relay's own record is waited for.
    ASSERT_TRUE(rig.waitFor([&] { return relay.phone(code, bravo.peerID())->denied; }));
    EXPECT_FALSE(rig.row(bravo.peerID()).has_value());

    // The controller's hello goes through the seat first, answered by the phone's hello and state.
    ASSERT_TRUE(rig.waitFor([&] { return rig.statusIs<Status::Connected>(alpha.peerID()); }))
        << rig.row(alpha.peerID())->status.title();
    ASSERT_FALSE(alpha.session().receivedFrames().empty());
    EXPECT_TRUE(std::holds_alternative<WireFrame::Hello>(alpha.session().receivedFrames().front().value));
    EXPECT_EQ(alpha.session().controllerHello()->deviceId, rig.controllerPeerID());
    EXPECT_EQ(rig.row(alpha.peerID())->displayName(), "Alpha");
    EXPECT_EQ(rig.engine->physicalDeviceKey(relayE2EPhone(alpha.peerID())), "DEVICE-A")
        << "the proof verified against the nearby pin";

    // A cue press needs the phone's clock: a few seconds of ticks probe it through the relay.
    rig.run(8);
    // The relay's confirmation of the approval reopened nothing: the phone heard one hello.
    const auto relayedHellos = relay.phone(code, alpha.peerID())->frames;
    EXPECT_EQ(std::count_if(relayedHellos.begin(), relayedHellos.end(),
                            [](const std::string& frame) { return frame.find("\"hello\"") != std::string::npos; }),
              1);
    EXPECT_EQ(alpha.sessionCount(), 1u);
    const Uuid go = rig.engine->sendIntent(OperatorIntent::go(), {relayE2EPhone(alpha.peerID())});
    // The press is settled once nothing is pending, which takes the phone's answer coming back
    // through the relay.
    ASSERT_TRUE(rig.waitFor([&] { return rig.engine->ledger().pressSummary(go).pendingCount() == 0; }));
    const PressSummary summary = rig.engine->ledger().pressSummary(go);
    ASSERT_EQ(summary.records.size(), 1u);
    EXPECT_EQ(summary.records.front()->outcomeText(), "Done");
    EXPECT_EQ(alpha.session().state().currentBeatId, "beat-1");

    // The same device linked nearby as well: one press reaches it once, nearby.
    const auto nearby = std::make_shared<testing::FakeLinkChannel>();
    const PhoneID twin{PhoneID::Route::lan, "DEVICE-A"};
    Access::addLivePhone(*rig.engine, twin, nearby, "Alpha", rig.clock->now());
    // Marks where the relayed frames stand before the press. The check at the end starts from this
    // index, so earlier traffic cannot affect it.
    const std::size_t relayedBefore = relay.phone(code, alpha.peerID())->frames.size();
    // Two targets are named but one record is expected: both rows resolve to DEVICE-A, and the
    // nearby route is the one that gets the command.
    const Uuid both = rig.engine->sendIntent(OperatorIntent::mute(true), {relayE2EPhone(alpha.peerID()), twin});
    const PressSummary twinned = rig.engine->ledger().pressSummary(both);
    ASSERT_EQ(twinned.records.size(), 1u);
    EXPECT_EQ(twinned.records.front()->phone, twin);
    // Two ticks give a stray relay frame time to show up; checking for its absence right after the
    // press would prove little.
    rig.run(1);
    const auto relayed = relay.phone(code, alpha.peerID())->frames;
    EXPECT_TRUE(std::none_of(relayed.begin() + static_cast<std::ptrdiff_t>(relayedBefore), relayed.end(),
                             [](const std::string& frame) { return frame.find("\"mute\"") != std::string::npos; }));
}

// The counterpart of the test above: a device id is only a claim, and without a proof that matches
// the pinned key a relay phone is not merged with the nearby device of that id.
TEST(ControllerCoreRelayEndToEnd, PhonesThatDoNotProveThePinnedKeyStaySeparateDevices) {
    TestRelay relay;
    RelayE2ERig rig(relay, std::make_shared<InMemoryRelayCredentialStore>());
    const std::string code = rig.openRoom();
    const P256SigningIdentity nearbyKey = relayE2EKey();
    Access::proveNearbyKey(*rig.engine, "DEVICE-A", nearbyKey.publicKeyX963());
    const PhoneID twin{PhoneID::Route::lan, "DEVICE-A"};
    Access::addLivePhone(*rig.engine, twin, std::make_shared<testing::FakeLinkChannel>(), "Alpha", rig.clock->now());

    // One claims DEVICE-A with a key of its own, one claims it with no proof at all.
    SimulatedRelayPhone impostor(relay, code, rig.controllerPeerID(),
                                 relayE2EOptions("DEVICE-A", "Alpha", relayE2EKey()));
    SimulatedRelayPhone unproven(relay, code, rig.controllerPeerID(),
                                 relayE2EOptions("DEVICE-A", "Alpha", std::nullopt));
    rig.phones = {&impostor, &unproven};
    ASSERT_TRUE(rig.waitFor([&] { return rig.room().joinRequests.size() == 2; }));
    ASSERT_TRUE(rig.engine->approveJoinRequest(impostor.peerID()));
    ASSERT_TRUE(rig.engine->approveJoinRequest(unproven.peerID()));
    ASSERT_TRUE(rig.waitFor([&] {
        return rig.statusIs<Status::Connected>(impostor.peerID()) && rig.statusIs<Status::Connected>(unproven.peerID());
    }));

    // Shows that the mismatch was reported, without telling which of the two phones caused the
    // line.
    EXPECT_TRUE(rig.hasDiagnostic(OperatorSentences::relayDeviceKeySentence));
    for (const std::string& peer : {impostor.peerID(), unproven.peerID()}) {
        EXPECT_FALSE(rig.engine->physicalDeviceKey(relayE2EPhone(peer)).has_value()) << peer;
    }
    // Choosing the nearby phone must not extend control to rows that merely state the same device
    // id.
    rig.engine->setControlledPhones({twin});
    EXPECT_FALSE(rig.engine->isControlled(relayE2EPhone(impostor.peerID())));
    EXPECT_FALSE(rig.engine->isControlled(relayE2EPhone(unproven.peerID())));

    // A press to all three reaches three devices; both relay rows stay in the roster.
    const Uuid press = rig.engine->sendIntent(
        OperatorIntent::mute(true), {twin, relayE2EPhone(impostor.peerID()), relayE2EPhone(unproven.peerID())});
    // Three records here against one in the test above, where the proof matched and the two rows
    // shared a device key.
    EXPECT_EQ(rig.engine->ledger().pressSummary(press).records.size(), 3u);
    EXPECT_EQ(rig.engine->phones().value().size(), 3u);
}

// Uses two engines in turn on one store and one relay. The first is destroyed at the end of its
// block, while the phone, the store and the relay live on, as they would when the application
// restarts.
TEST(ControllerCoreRelayEndToEnd, NewEngineResumesTheRoomAndEndRelayRoomEndsItOnTheRelay) {
    TestRelay relay;
    const auto store = std::make_shared<InMemoryRelayCredentialStore>();
    std::string code;
    std::string peer;
    // Optional because the phone needs a room code before it can be built, yet it has to outlive
    // the block in which that code is obtained.
    std::optional<SimulatedRelayPhone> alpha;
    {
        RelayE2ERig first(relay, store);
        code = first.openRoom();
        alpha.emplace(relay, code, first.controllerPeerID(), relayE2EOptions("DEVICE-A", "Alpha", relayE2EKey()));
        first.phones = {&*alpha};
        peer = alpha->peerID();
        ASSERT_TRUE(first.waitFor([&] { return first.room().joinRequests.size() == 1; }));
        ASSERT_TRUE(first.engine->approveJoinRequest(peer));
        ASSERT_TRUE(first.waitFor([&] { return first.statusIs<Status::Connected>(peer); }));
        // The application quits: nothing is sent, the claim stays in the store.
    }
    ASSERT_TRUE(store->credential().has_value());
    // The flag may be absent or false; both mean that the room is to be resumed and not ended.
    EXPECT_FALSE(store->credential()->endRequested.value_or(false));
    const int savesBefore = store->saves();
    const std::size_t sessionsBefore = alpha->sessionCount();

    // This clock starts at 5, earlier than the first rig's 100, so the resumed room cannot lean on
    // engine times from the previous run.
    RelayE2ERig second(relay, store, 5);
    second.phones = {&*alpha};
    ASSERT_TRUE(second.waitFor([&] { return second.room().status == RoomStatus(RoomStatus::Open{}); }));
    EXPECT_EQ(second.room().code, code);
    EXPECT_EQ(relay.claimCount(), 1) << "resumed, not claimed again";
    // The phone already seated comes back on its seat without a new join.
    ASSERT_TRUE(second.waitFor([&] { return second.statusIs<Status::Connected>(peer); }));
    EXPECT_EQ(alpha->sessionCount(), sessionsBefore + 1) << "one new link for the new engine";
    EXPECT_EQ(store->saves(), savesBefore) << "a resumed claim is not rewritten";

    // Discarding has two stages. The rows go and the end request is stored at once; the client and
    // the stored claim stay until the relay confirms, so an unfinished end can still be completed
    // later.
    second.engine->discardRelayRoom();
    EXPECT_FALSE(second.row(peer).has_value()) << "relay rows go at once";
    EXPECT_TRUE(second.room().isEnding);
    ASSERT_TRUE(store->credential().has_value());
    EXPECT_EQ(store->credential()->endRequested, std::optional<bool>(true));
    // The client's removal marks the confirmation. The idle snapshot and the emptied store are
    // checked after it, because they belong to that second stage.
    ASSERT_TRUE(second.waitFor([&] { return second.engine->relayRoomClient() == nullptr; }));
    EXPECT_FALSE(relay.roomIsOpen(code));
    EXPECT_EQ(second.room(), RelayRoomSnapshot::idle());
    EXPECT_FALSE(store->credential().has_value());
}

// Covers a quit between the two stages of ending: the stored end request is all that tells the
// next engine to finish the job.
TEST(ControllerCoreRelayEndToEnd, ClaimSavedWhileEndingIsEndedByTheNextStart) {
    TestRelay relay;
    const auto store = std::make_shared<InMemoryRelayCredentialStore>();
    std::string code;
    {
        RelayE2ERig first(relay, store);
        code = first.openRoom();
        // Silenced before the discard; otherwise the relay could confirm the end and the claim
        // would be cleared before the first engine goes away.
        relay.setAnswering(false);
        first.engine->discardRelayRoom();
        EXPECT_TRUE(first.room().isEnding);
        first.run(1);
    }
    ASSERT_TRUE(store->credential().has_value());
    EXPECT_EQ(store->credential()->endRequested, std::optional<bool>(true));
    relay.setAnswering(true);

    RelayE2ERig second(relay, store);
    // Holds right after construction, with no waiting: start reads the stored end request and goes
    // straight to ending the room.
    EXPECT_TRUE(second.room().isEnding);
    ASSERT_TRUE(second.waitFor([&] { return second.engine->relayRoomClient() == nullptr; }));
    EXPECT_FALSE(relay.roomIsOpen(code));
    EXPECT_FALSE(store->credential().has_value());
}

}  // namespace
}  // namespace vesk
