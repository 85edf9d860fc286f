/*
 * Checks what the controller engine leaves behind when a dial fails, a link drops, a device is
 * forgotten or the engine stops: the row's status, the error line, the diagnostics, the next dial
 * time and the stored key pins. Tests build an engine with a hand-moved clock and scheduler, put
 * rows, dials and links into it through the test access class, then trigger one teardown and read
 * the state back. Runs of the program are imitated by building several engines over one shared
 * trust store, so what one engine writes is what the next one loads. Clock and scheduler move
 * separately, and a delayed pin write happens when the scheduler is advanced, on a stop or when
 * the engine goes away.
 */
#include "ControllerCore/Engine/ControllerCore.hpp"
#include "ControllerCore/Engine/OperatorSentences.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/TestEngine.hpp"

#include "OperatorTrust/InMemoryTrustStorage.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using Access = ControllerCoreTestAccess;
using Failure = NearbyOperatorAuthorizationFailure;

PhoneID teardownLan(std::string value) {
    return PhoneID{PhoneID::Route::lan, std::move(value)};
}

// One engine with the parts these tests steer. Passing the same storage to a second rig makes it
// act as a later run of the program; by default each rig gets an empty store of its own.
struct TeardownRig {
    std::shared_ptr<testing::CountingControllerClock> clock = std::make_shared<testing::CountingControllerClock>();
    std::shared_ptr<InMemoryTrustStorage> pins;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<ControllerCore> engine;

    explicit TeardownRig(std::shared_ptr<InMemoryTrustStorage> storage = std::make_shared<InMemoryTrustStorage>())
        : pins(std::move(storage)) {
        // The callback swaps parts before the engine is built, so the engine has the rig's
        // scheduler and store from its first moment. Clock, pins and scheduler are members
        // initialised ahead of this body and can be captured here.
        engine = testing::makeTestEngine(clock, [&](ControllerCore::Parts& parts) {
            parts.scheduler = scheduler;
            parts.targetKeyPins = pins;
        });
    }

    // A dial of the device in progress, its row named as its advertisement names it.
    std::uint64_t dial(const std::string& deviceID, const std::string& name = "Alpha") {
        // An existing row is left alone, so dialling the same device again keeps the name and
        // status it has by then.
        if (!Access::rows(*engine).contains(teardownLan(deviceID))) {
            Access::addRow(*engine, teardownLan(deviceID), PhoneLinkStatus{PhoneLinkStatus::Connecting{}});
            Access::setAdvertisedName(*engine, teardownLan(deviceID), name);
        }
        Access::planner(*engine).updateAdvertised({deviceID}, clock->at);
        Access::addDial(*engine, deviceID, std::make_shared<testing::FakeLANDialAttempt>(), clock->at);
        // The generation identifies this dial. A failure has to be reported with the same number
        // to end it, which is why callers keep the returned value.
        return Access::dialGeneration(*engine);
    }
    const PhoneSnapshot& row(const std::string& deviceID) const {
        return Access::rows(*engine).at(teardownLan(deviceID));
    }
};

// Runs one failure of each kind through a fresh engine, then checks the wording of the diagnostic
// for a connection lost during authorization.
TEST(ControllerCoreTeardown, FailedDialsByKind) {
    const std::string refusedSentence = "The device rejected this controller.";
    struct Case {
        const char* what;
        LANDialFailure failure;
        PhoneLinkStatus status;
        // Empty means the failure must leave the earlier error line as it was, not that the line
        // becomes empty.
        std::optional<std::string> error;
        bool diagnostic;
        // Whether the planner has a next dial time afterwards. In the table this goes together
        // with the Reconnecting status: failures that end in Failed or Disconnected are not
        // retried.
        bool redialled;
    };
    // The rows differ in who gave up. A lost route or a late proof may pass, so the device stays
    // Reconnecting; a cancel or a refusal is final for this dial. The authorization failures leave
    // a diagnostic, while the plain transport and unavailable ones do not.
    const std::vector<Case> cases{
        {"transport", LANDialFailure::transport("No route to host"), {PhoneLinkStatus::Reconnecting{}},
         std::nullopt, false, true},
        {"unavailable", LANDialFailure::unavailable("No dialer."), {PhoneLinkStatus::Failed{"No dialer."}},
         std::nullopt, false, false},
        {"proof deadline", LANDialFailure::authorization(Failure::proofDeadlineExceeded()),
         {PhoneLinkStatus::Reconnecting{}}, std::nullopt, true, true},
        {"cancelled", LANDialFailure::authorization(Failure::cancelled(NearbyAuthorizationCancellationReason::operatorCancelled)),
         {PhoneLinkStatus::Disconnected{}}, std::nullopt, true, false},
        {"rejected", LANDialFailure::authorization(Failure::rejected(NearbyCommandAuthorizationRejection::expired)),
         {PhoneLinkStatus::Failed{refusedSentence}}, refusedSentence, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TeardownRig rig;
        rig.clock->set(10);
        const std::uint64_t generation = rig.dial("D");
        // Seeds an error line so that a failure which wrongly clears it can be told from one that
        // leaves it alone.
        rig.engine->setLastError("Earlier trouble.");
        // One above the current generation stands for a report belonging to a different dial. It
        // must change nothing, or a late callback could end a newer dial to the same device.
        Access::handleAuthorizationFailure(*rig.engine, "D", generation + 1, c.failure);
        EXPECT_EQ(Access::dials(*rig.engine).size(), 1u) << "another generation's failure is ignored";

        Access::handleAuthorizationFailure(*rig.engine, "D", generation, c.failure);
        EXPECT_TRUE(Access::dials(*rig.engine).empty());
        EXPECT_EQ(rig.row("D").status, c.status);
        EXPECT_EQ(rig.engine->lastError().value(), c.error ? c.error : "Earlier trouble.");
        EXPECT_FALSE(rig.engine->lastErrorPhone().has_value()) << "a refusal shows the sentence without a name";
        EXPECT_EQ(rig.engine->diagnostics().value().size(), c.diagnostic ? 1u : 0u);
        EXPECT_EQ(Access::planner(*rig.engine).nextDialAt("D").has_value(), c.redialled);
    }

    // A transport failure during authorization is worded for the diagnostic with the row's name in
    // front, here the rig's default name Alpha, followed by the transport's own text.
    TeardownRig rig;
    const std::uint64_t generation = rig.dial("D");
    Access::handleAuthorizationFailure(*rig.engine, "D", generation,
                                       LANDialFailure::authorization(Failure::transportFailed("reset by peer")));
    ASSERT_EQ(rig.engine->diagnostics().value().size(), 1u);
    EXPECT_EQ(rig.engine->diagnostics().value()[0].message, "Alpha: The connection failed: reset by peer");
}

// Drops two relay links in the same way; the single difference between the phones is that one has
// an entry in the relay seats.
TEST(ControllerCoreTeardown, RelayPhoneKeptOnlyWhileSeated) {
    TeardownRig rig;
    const PhoneID seated{PhoneID::Route::relay, "seated"};
    const PhoneID gone{PhoneID::Route::relay, "gone"};
    Access::relaySeats(*rig.engine).insert("seated");
    rig.clock->set(5);
    Access::addLivePhone(*rig.engine, seated, std::make_shared<testing::FakeLinkChannel>(), "Seated", ControllerInstant(5));
    Access::addLivePhone(*rig.engine, gone, std::make_shared<testing::FakeLinkChannel>(), "Gone", ControllerInstant(5));

    // Both calls ask to keep the phone. For the seated one that means waiting for its return, for
    // the other the row stays in the list but as Failed.
    Access::dropLink(*rig.engine, seated, PeerSessionClose::dead(), true, false);
    Access::dropLink(*rig.engine, gone, PeerSessionClose::dead(), true, false);
    EXPECT_EQ(Access::rows(*rig.engine).at(seated).status, PhoneLinkStatus{PhoneLinkStatus::Reconnecting{}});
    // The drop happens at 5 and the recovery window is 20 seconds, hence 25.
    EXPECT_EQ(Access::relayRecoveryDeadlines(*rig.engine).at(seated), ControllerInstant(25));
    EXPECT_EQ(Access::rows(*rig.engine).at(gone).status,
              PhoneLinkStatus{PhoneLinkStatus::Failed{"The device stopped answering."}});
    EXPECT_FALSE(Access::relayRecoveryDeadlines(*rig.engine).contains(gone));
    EXPECT_FALSE(rig.engine->lastError().value().has_value()) << "keep was asked: no error line";

    // A second teardown of the same phone is harmless.
    Access::dropLink(*rig.engine, gone, PeerSessionClose::local("again"), false, false);
    EXPECT_EQ(Access::rows(*rig.engine).at(gone).status,
              PhoneLinkStatus{PhoneLinkStatus::Failed{"The device stopped answering."}});
}

// The key a nearby device proved is pinned across runs: a phone that presents
// another key under that device id is refused until the operator removes it
// from the list, after which its new key is pinned.
TEST(ControllerCoreTeardown, PinnedKeyRefusesAnotherKeyUntilForgotten) {
    // Both keys are 65 bytes long and begin with the same byte, so they differ in the 64 bytes
    // after it. A comparison of length or first byte alone would not tell them apart.
    const Bytes firstKey(65, 0x04);
    Bytes secondKey(65, 0x05);
    secondKey[0] = 0x04;
    auto storage = std::make_shared<InMemoryTrustStorage>();
    {
        // The block ends the first run before the second engine opens the store. The scheduler is
        // not advanced here, so it is the stop that writes the pending pin.
        TeardownRig first(storage);
        first.engine->start();
        Access::proveNearbyKey(*first.engine, "D", firstKey);
        first.engine->stop();
    }

    TeardownRig second(storage);
    EXPECT_FALSE(Access::lanTargetKey(*second.engine, "D").has_value()) << "loaded at start";
    second.engine->start();
    EXPECT_EQ(Access::lanTargetKey(*second.engine, "D"), firstKey) << "what the next dial expects";

    // The dial presenting another key fails on the pin.
    const std::uint64_t generation = second.dial("D", "Hero phone");
    Access::handleAuthorizationFailure(*second.engine, "D", generation,
                                       LANDialFailure::authorization(Failure::targetKeyMismatch(firstKey, secondKey)));
    const std::string sentence = OperatorSentences::pinnedKeyMismatchSentence;
    EXPECT_EQ(second.row("D").status, PhoneLinkStatus{PhoneLinkStatus::Failed{sentence}});
    // Unlike an ordinary refusal, a pin mismatch names the phone in the error line and records its
    // id, so the operator can see which row to remove.
    EXPECT_EQ(second.engine->lastError().value(), "Hero phone: " + sentence);
    EXPECT_EQ(second.engine->lastErrorPhone(), teardownLan("D"));
    EXPECT_FALSE(Access::planner(*second.engine).nextDialAt("D").has_value()) << "not redialled by itself";

    // Removing it from the list forgets the pin, here and in the store.
    second.engine->forgetLANPhone(teardownLan("D"));
    EXPECT_FALSE(Access::rows(*second.engine).contains(teardownLan("D")));
    EXPECT_FALSE(Access::lanTargetKey(*second.engine, "D").has_value());
    EXPECT_TRUE(PinnedTargetKeyRepository(storage).load().value().empty());

    // With the old pin forgotten, the second key is accepted. This engine is still running when
    // the third one loads, so the save delay has to pass first or the store would still be empty.
    Access::proveNearbyKey(*second.engine, "D", secondKey);
    second.scheduler->advance(ControllerCore::pinSaveDelay);
    TeardownRig third(storage);
    third.engine->start();
    EXPECT_EQ(Access::lanTargetKey(*third.engine, "D"), secondKey);

    // A pin the store cannot forget stays expected in this run as in the next.
    Access::addRow(*third.engine, teardownLan("D"), PhoneLinkStatus{PhoneLinkStatus::Offline{}});
    storage->setFailNextWrite(true);
    third.engine->forgetLANPhone(teardownLan("D"));
    // The engine keeps the pin in memory when the store refuses to drop it. Otherwise this run
    // would accept a new key while the next run, loading the old pin, would refuse it.
    EXPECT_EQ(Access::lanTargetKey(*third.engine, "D"), secondKey);
    EXPECT_EQ(PinnedTargetKeyRepository(storage).load().value().at("D"), secondKey);
    EXPECT_EQ(third.engine->diagnostics().value().back().message,
              "The key of device D could not be forgotten (storageFailure(-1)); it is still expected.");

    // Only a pin refusal or an offline phone may be removed.
    Access::addRow(*third.engine, teardownLan("E"), PhoneLinkStatus{PhoneLinkStatus::Failed{"x"}});
    third.engine->forgetLANPhone(teardownLan("E"));
    EXPECT_TRUE(Access::rows(*third.engine).contains(teardownLan("E")));
}

// Keys proved close together reach the store in one write, a little later;
// they are trusted from the moment they are proved, and none is lost to a
// stop, an engine going away or a failed write.
TEST(ControllerCoreTeardown, ProvedKeysAreStoredTogetherAndNoneIsLost) {
    const Bytes key(65, 0x04);
    auto storage = std::make_shared<InMemoryTrustStorage>();
    {
        TeardownRig rig(storage);
        rig.engine->start();
        // Three proofs without moving the scheduler fall into one save delay. The keys are
        // expected at once, while the store stays empty until the delay has passed.
        for (const char* device : {"A", "B", "C"}) Access::proveNearbyKey(*rig.engine, device, key);
        EXPECT_EQ(Access::lanTargetKey(*rig.engine, "C"), key) << "trusted before the write";
        EXPECT_TRUE(PinnedTargetKeyRepository(storage).load().value().empty());

        rig.scheduler->advance(ControllerCore::pinSaveDelay);
        EXPECT_EQ(PinnedTargetKeyRepository(storage).load().value().size(), 3u);
        EXPECT_EQ(storage->successfulWriteCount(), 1) << "one write for the three";

        // Proved and removed before the write: never stored.
        Access::proveNearbyKey(*rig.engine, "D", key);
        // Forgetting works on a row, so the device gets one that is Offline before it is removed.
        Access::addRow(*rig.engine, teardownLan("D"), PhoneLinkStatus{PhoneLinkStatus::Offline{}});
        rig.engine->forgetLANPhone(teardownLan("D"));
        // Proved just before the engine stops, and just before it goes away.
        Access::proveNearbyKey(*rig.engine, "E", key);
        // No time passes on the scheduler between the proof and the stop, so finding E in the
        // store shows that stopping writes what is still waiting.
        rig.engine->stop();
        EXPECT_TRUE(PinnedTargetKeyRepository(storage).load().value().contains("E"));
        // Proved after the stop, with no further call on the engine. The end of the block releases
        // it, and that release has to write F.
        Access::proveNearbyKey(*rig.engine, "F", key);
    }
    // A, B and C came with the delayed write, E with the stop and F with the release, which makes
    // five. D was forgotten before a write could include it.
    const PinnedTargetKeyRepository::Pins stored = PinnedTargetKeyRepository(storage).load().value();
    EXPECT_EQ(stored.size(), 5u);
    EXPECT_FALSE(stored.contains("D"));
    EXPECT_TRUE(stored.contains("F"));

    // A write that fails says so for each of its devices, which stay trusted in this run.
    TeardownRig rig(storage);
    rig.engine->start();
    Access::proveNearbyKey(*rig.engine, "G", key);
    Access::proveNearbyKey(*rig.engine, "H", key);
    storage->setFailNextWrite(true);
    // Saving directly instead of advancing the scheduler puts both new keys into one failing
    // write. That single failure gives two diagnostics, with the one for H last.
    rig.engine->savePins();
    ASSERT_GE(rig.engine->diagnostics().value().size(), 2u);
    EXPECT_EQ(rig.engine->diagnostics().value().back().message,
              "The key of device H could not be kept (storageFailure(-1)); it is known until VeskController quits.");
    EXPECT_EQ(Access::lanTargetKey(*rig.engine, "G"), key);
}

// Previews made on first use install the engine's video hooks; the engine
// calls them as links end, become operable and are forgotten.
class TeardownPreviews final : public ControllerPreviews {
public:
    explicit TeardownPreviews(ControllerCore& engine) {
        // The hooks capture this object by its plain address, so it has to live for as long as the
        // engine may call them.
        engine.setVideoEnded([this](const PhoneID& phone) { calls.push_back("ended " + phone.value); });
        engine.setVideoRouteReady([this](const PhoneID& phone) { calls.push_back("ready " + phone.value); });
        engine.setVideoForgotten([this](const PhoneID& phone) { calls.push_back("forgotten " + phone.value); });
    }
    // The three hooks write to one list, so the test can check the order between them and not just
    // how often each was called.
    std::vector<std::string> calls;
};

// Covers an engine without a preview factory, then one with a factory that counts its calls and
// records what the hooks hear.
TEST(ControllerCoreTeardown, PreviewsAreMadeOnceAndHearOfLinks) {
    TeardownRig plain;
    EXPECT_EQ(plain.engine->previews(), nullptr) << "an engine built without previews has none";

    int made = 0;
    auto engine = testing::makeTestEngine(
        std::make_shared<testing::CountingControllerClock>(), [&made](ControllerCore::Parts& parts) {
            parts.makePreviews = [&made](const std::shared_ptr<ControllerCore>& core) {
                ++made;
                return std::make_shared<TeardownPreviews>(*core);
            };
        });
    // Asking for the previews before links are added matters: the hooks are installed by the
    // constructor, so a link made earlier would go unheard.
    const auto previews = std::dynamic_pointer_cast<TeardownPreviews>(engine->previews());
    ASSERT_NE(previews, nullptr);
    EXPECT_EQ(engine->previews(), previews);
    EXPECT_EQ(made, 1);

    Access::addLivePhone(*engine, teardownLan("A"), std::make_shared<testing::FakeLinkChannel>(), "Alpha",
                         ControllerInstant(0));
    Access::addLivePhone(*engine, PhoneID{PhoneID::Route::relay, "R"}, std::make_shared<testing::FakeLinkChannel>(),
                         "Relay", ControllerInstant(0));
    Access::dropLink(*engine, teardownLan("A"), PeerSessionClose::dead(), true, false);
    Access::dropLink(*engine, PhoneID{PhoneID::Route::relay, "R"}, PeerSessionClose::dead(), true, true);
    // Puts the phone into a removable state after its link dropped; the forgotten hook fires on
    // removal and not on the drop.
    Access::addRow(*engine, teardownLan("A"), PhoneLinkStatus{PhoneLinkStatus::Offline{}});
    engine->forgetLANPhone(teardownLan("A"));
    EXPECT_EQ(previews->calls,
              (std::vector<std::string>{"ready A", "ended A", "ended R", "forgotten A"}))
        << "a relay phone has no preview route; every dropped link ends its video";
}

TEST(ControllerCoreTeardown, UnreadablePinsLeaveADiagnosticAndKnowNothing) {
    // A single byte under the pins' account is a value that exists but cannot be read as pins,
    // which is a different case from an empty store.
    auto storage = std::make_shared<InMemoryTrustStorage>(InMemoryTrustStorage::Values{
        {std::string(PinnedTargetKeyRepository::account), Bytes{'x'}}});
    TeardownRig rig(storage);
    rig.engine->start();
    EXPECT_FALSE(Access::lanTargetKey(*rig.engine, "D").has_value());
    // Unreadable pins do not keep the engine from starting. The one sign is this diagnostic, and
    // with no key known the next proof is what decides.
    ASSERT_EQ(rig.engine->diagnostics().value().size(), 1u);
    EXPECT_EQ(rig.engine->diagnostics().value()[0].message,
              "The known device keys could not be read (invalidStoredValue); devices are trusted by the key they "
              "prove next.");
}

}  // namespace
}  // namespace vesk
