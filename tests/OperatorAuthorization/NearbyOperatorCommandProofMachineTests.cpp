/*
 * Checks the command proof machine by the effects it returns for each input: frames to send, a
 * close and a final event. The handshake helper carries those frames to a scripted phone
 * connection and feeds the answers back, while the tests on cancels, deadlines and transport
 * trouble call the machine's handle directly. A successful attempt sends a hello, answers the
 * challenge with a proof and ends in a grant. In these tests a failed one closes the connection,
 * after a cancel frame if the phone can still be told.
 */
#include "OperatorAuthorization/NearbyOperatorProofMachine.hpp"
#include "RemoteWireProtocol/NearbyAuthorizationCodec.hpp"
#include "support/NearbyProofHandshake.hpp"
#include "support/ScriptedNearbyPhone.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using namespace NearbyProofHandshake;
using Machine = NearbyOperatorCommandProofMachine;

// The generation of the dial, which has to come back unchanged in the hello, the proof and the
// granted session.
constexpr std::uint64_t dialGeneration = 4;

// Each call without an identity creates a fresh operator. A test that compares operator fields has
// to pass in its own, or it could not know what to expect.
Machine commandMachineFor(const std::string& deviceID, OperatorIdentity identity = testing::newTestOperator(),
                          std::optional<Bytes> knownKey = std::nullopt) {
    return proofMachine<Machine>({deviceID, dialGeneration, std::move(knownKey)}, std::move(identity));
}

TEST(NearbyOperatorCommandProofMachine, GrantsTheSessionThePhoneAcceptsWithTheBytesBehindItsResult) {
    const OperatorIdentity identity = testing::newTestOperator();
    ScriptedNearbyPhone phone("phone-A");
    Script script;
    script.commandSessionID = "session-7";
    script.commandSessionGeneration = 3;
    // These bytes arrive right behind the accepted result. The machine has to pass them on in the
    // grant, because whoever reads the connection next would otherwise lose them.
    script.bytesAfterAcceptedResult = {0x00, 0x00, 0x00, 0x02, '{'};
    auto connection = phone.connect(NearbyAuthorizationSocketKind::command, script);
    Machine machine = commandMachineFor("phone-A", identity);

    const auto run = NearbyProofHandshake::run(machine, connection);

    // There is no close among the effects: the granted session goes on using this connection.
    EXPECT_EQ(run.words(), (Strings{"send hello", "send proof", "event"}));
    ASSERT_NE(run.grant(), nullptr) << ::testing::PrintToString(run.failure());
    // The phone chooses session generation 3, while 4 is the generation of the dial. The two
    // differ so that swapping them would fail the comparison.
    const NearbyOperatorCommandSession expected{"phone-A", phone.publicKey(), "session-7",
                                                3,         dialGeneration,    identity.operatorID};
    EXPECT_EQ(*run.grant(), (NearbyOperatorCommandAuthorizationGrant{expected, {0x00, 0x00, 0x00, 0x02, '{'}}));
    EXPECT_EQ(machine.phase(), Phase::granted);
    // Checks the phone's side as well: it must have verified the proof, not merely sent an
    // acceptance.
    EXPECT_TRUE(connection.proofVerified());
    EXPECT_EQ(connection.stage(), ScriptedNearbyPhone::Connection::Stage::accepted);

    const auto frames = framesSent(run.effects);
    const auto* hello = frames.at(0).get<NearbyOperatorHello>();
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->operatorID, identity.operatorID);
    EXPECT_EQ(hello->installationName, "Stage Left");
    EXPECT_EQ(hello->operatorPublicKey, identity.publicKeyX963());
    EXPECT_EQ(hello->routeAttemptGeneration, dialGeneration);
    // The machine's attempt id is optional because there is none before the start, so the hello's
    // id is wrapped to compare the two.
    EXPECT_EQ(std::optional(hello->attemptID), machine.attemptID());
    const auto* proof = frames.at(1).get<NearbyOperatorProof>();
    ASSERT_NE(proof, nullptr);
    EXPECT_EQ(proof->attemptID, hello->attemptID);
    EXPECT_EQ(proof->routeAttemptGeneration, dialGeneration);

    // A granted machine is done: nothing later changes it or reaches the phone.
    for (const Input& late :
         {Input::transportClosed(), Input::cancel(Reason::shutdown), Input::proofDeadlineElapsed(), Input::start()}) {
        EXPECT_TRUE(machine.handle(late).empty());
    }
    EXPECT_EQ(machine.phase(), Phase::granted);
}

// The name given to the operator is nothing but white space, so nothing is left of it and the
// hello falls back to "Vesk".
TEST(NearbyOperatorCommandProofMachine, SendsVeskWhenNothingOfTheInstallationNameIsFitToSend) {
    Machine machine = commandMachineFor("phone-A", testing::newTestOperator(" \t\n "));
    const auto effects = machine.handle(Input::start());
    ASSERT_EQ(wordsOf(effects), Strings{"send hello"});
    EXPECT_EQ(framesSent(effects).at(0).get<NearbyOperatorHello>()->installationName, "Vesk");
    // A second start has no effects, so a machine can never send two hellos.
    EXPECT_TRUE(machine.handle(Input::start()).empty());
}

TEST(NearbyOperatorCommandProofMachine, FailsWithoutSendingWhenNoRandomnessCanBeDrawn) {
    // Built directly, because commandMachineFor offers no way to choose the source of randomness.
    Machine machine({"phone-A", dialGeneration, std::nullopt}, testing::newTestOperator(),
                    std::make_shared<FailingTrustRandomness>());
    const auto effects = machine.handle(Input::start());
    // No hello went out, so there is no attempt the phone could be told to cancel; only the close
    // and the event remain.
    EXPECT_EQ(wordsOf(effects), (Strings{"close", "event"}));
    const auto failure = failureIn(effects);
    ASSERT_TRUE(failure && failure->get<Failure::IdentityUnavailable>());
    // rfind with position 0 can match only at the very beginning, so a result of 0 means that the
    // text starts with the prefix. The rest of the text is left open.
    EXPECT_EQ(failure->get<Failure::IdentityUnavailable>()->text.rfind("start: ", 0), 0u);
    EXPECT_EQ(machine.attemptID(), std::nullopt);
}

// How a phone can end an attempt, each by the message that causes it.
struct FailureCase {
    const char* name;
    // The device the phone says it is. The machine is always set up for "phone-A", so any other
    // value makes the identity in the challenge wrong.
    std::string phoneDeviceID = "phone-A";
    std::function<void(Script&)> script;
    // A predicate and not a plain value, because some failures are matched only by the beginning
    // of their text.
    std::function<bool(const Failure&)> expected;
    // The operator's cancel goes out only while the phone has not closed the sequence.
    bool cancelSent;
};

bool is(const Failure& failure, const Failure& expected) {
    return failure == expected;
}

// False for a failure of any other kind, so a case using it also fixes the type of the failure.
bool violationStartingWith(const Failure& failure, const std::string& prefix) {
    const auto* violation = failure.get<Failure::ProtocolViolation>();
    return violation && violation->text.rfind(prefix, 0) == 0;
}

// Each case gets its own phone and machine, and bends the phone's script in a single way.
TEST(NearbyOperatorCommandProofMachine, EndsInTheFailureThePhoneCaused) {
    const std::vector<FailureCase> cases = {
        {"challenge from another device", "phone-B", [](Script&) {},
         [](const Failure& f) { return is(f, Failure::protocolViolation("challenge identity")); }, true},
        {"challenge for another attempt", "phone-A",
         [](Script& s) {
             // Runs after the phone has signed, so the signature no longer covers the frame. The
             // failure is still a sequence violation and not a bad signature, which shows that the
             // attempt id is checked before the signature.
             s.afterSigning = [](NearbyAuthorizationFrame& frame) {
                 if (auto* c = std::get_if<NearbyTargetChallenge>(&frame.record)) c->attemptID = {Uuid::random()};
             };
         },
         [](const Failure& f) { return violationStartingWith(f, "sequence: "); }, true},
        {"challenge signed over another nonce", "phone-A",
         [](Script& s) {
             s.afterSigning = [](NearbyAuthorizationFrame& frame) {
                 // Flipping one bit always changes the nonce, for example 0x10 to 0x11, whatever
                 // random byte was there. The attempt id still fits, so this time the signature
                 // check is what fails.
                 if (auto* c = std::get_if<NearbyTargetChallenge>(&frame.record)) c->targetNonce[0] ^= 0x01;
             };
         },
         [](const Failure& f) { return is(f, Failure::invalidTargetSignature("targetChallenge")); }, true},
        {"result changed after signing", "phone-A",
         [](Script& s) {
             s.afterSigning = [](NearbyAuthorizationFrame& frame) {
                 if (auto* r = std::get_if<NearbyAuthorizationResult>(&frame.record)) {
                     // Puts another session into a result that was signed for the real one. Since
                     // the result is the phone's last word, no cancel follows it.
                     r->outcome = NearbyCommandAuthorizationOutcome::accepted("session-other", 1);
                 }
             };
         },
         [](const Failure& f) { return is(f, Failure::invalidTargetSignature("authorizationResult")); }, false},
        {"rejection", "phone-A", [](Script& s) { s.onProof = Script::OnProof::reject; },
         [](const Failure& f) {
             // The script names no reason, so this is the one the scripted phone rejects with by
             // default.
             return is(f, Failure::rejected(NearbyCommandAuthorizationRejection::capacityExceeded));
         },
         false},
        {"phone cancels instead of challenging", "phone-A", [](Script& s) { s.onHello = Script::OnHello::cancel; },
         [](const Failure& f) { return is(f, Failure::cancelled(Reason::targetCancelled)); }, false},
        {"phone cancels instead of its result", "phone-A",
         [](Script& s) {
             s.onProof = Script::OnProof::cancel;
             // Sets a reason of its own to show that the phone's reason is passed through; the
             // case before leaves it unset and gets targetCancelled.
             s.cancelReason = Reason::shutdown;
         },
         [](const Failure& f) { return is(f, Failure::cancelled(Reason::shutdown)); }, false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedNearbyPhone phone(c.phoneDeviceID);
        Script script;
        c.script(script);
        auto connection = phone.connect(NearbyAuthorizationSocketKind::command, script);
        Machine machine = commandMachineFor("phone-A");

        const auto run = NearbyProofHandshake::run(machine, connection);

        // Has to stop the test here, because the lines below dereference the failure.
        ASSERT_TRUE(run.failure());
        EXPECT_TRUE(c.expected(*run.failure())) << ::testing::PrintToString(*run.failure());
        expectEndedInFailure(machine, run, c.cancelSent);
        if (c.cancelSent) {
            // The phone took the cancel as belonging to its attempt.
            EXPECT_EQ(run.cancelsSent().front().reason, Reason::operatorCancelled);
            // Nobody cancelled in these cases. The machine itself sends operatorCancelled when it
            // turns down what the phone sent, while the event carries the real failure.
            EXPECT_EQ(connection.operatorCancelReason(), Reason::operatorCancelled);
        }
    }
}

// Runs three handshakes: the known key matches, the known key differs, and no key is known.
TEST(NearbyOperatorCommandProofMachine, AKnownKeyMustBeTheKeyThePhoneChallengesWith) {
    ScriptedNearbyPhone phone("phone-A");
    // Has the same device id but a key pair of its own, so only the key tells the two phones
    // apart.
    ScriptedNearbyPhone impostor("phone-A");

    auto genuine = phone.connect(NearbyAuthorizationSocketKind::command);
    Machine trusting = commandMachineFor("phone-A", testing::newTestOperator(), phone.publicKey());
    const auto granted = NearbyProofHandshake::run(trusting, genuine);
    ASSERT_NE(granted.grant(), nullptr) << ::testing::PrintToString(granted.failure());
    EXPECT_EQ(granted.grant()->session.targetPublicKey, phone.publicKey());

    // The impostor advertises the same device id and signs correctly with its own key.
    auto impersonated = impostor.connect(NearbyAuthorizationSocketKind::command);
    Machine pinned = commandMachineFor("phone-A", testing::newTestOperator(), phone.publicKey());
    const auto refused = NearbyProofHandshake::run(pinned, impersonated);
    // The known key comes first and the presented key second, so the failure shows both.
    EXPECT_EQ(refused.failure(), Failure::targetKeyMismatch(phone.publicKey(), impostor.publicKey()));
    // The refusal comes at the challenge: no proof is sent, so the impostor receives nothing it
    // could grant a session for.
    EXPECT_EQ(refused.words(), (Strings{"send hello", "send cancel", "close", "event"}));
    EXPECT_EQ(impersonated.operatorCancelReason(), Reason::operatorCancelled);
    EXPECT_TRUE(impostor.grantedSessions().empty());

    // Without a known key the machine trusts the key of the first challenge.
    auto unpinnedConnection = impostor.connect(NearbyAuthorizationSocketKind::command);
    Machine unpinned = commandMachineFor("phone-A");
    const auto trusted = NearbyProofHandshake::run(unpinned, unpinnedConnection);
    ASSERT_NE(trusted.grant(), nullptr);
    EXPECT_EQ(trusted.grant()->session.targetPublicKey, impostor.publicKey());
}

TEST(NearbyOperatorCommandProofMachine, TheOwnersCancelReachesThePhoneOnlyOnceAHelloWasSent) {
    Machine idle = commandMachineFor("phone-A");
    // Cancelled before the start: there is a close and an event but no frame, as the phone has not
    // heard of the attempt.
    const auto beforeStart = idle.handle(Input::cancel(Reason::superseded));
    EXPECT_EQ(wordsOf(beforeStart), (Strings{"close", "event"}));
    EXPECT_EQ(failureIn(beforeStart), Failure::cancelled(Reason::superseded));

    ScriptedNearbyPhone phone("phone-A");
    auto connection = phone.connect(NearbyAuthorizationSocketKind::command);
    Machine machine = commandMachineFor("phone-A");
    // The hello is carried over by hand, because the helper would run the handshake to its end.
    // The phone has to see it first, or it could not match the later cancel to an attempt.
    const Bytes hello = NearbyAuthorizationCodec::encode(framesSent(machine.handle(Input::start())).at(0)).value();
    // The phone's answer is dropped on purpose, so the machine is still waiting for the challenge
    // when the cancel comes.
    ASSERT_FALSE(connection.receive(hello).empty());

    const auto effects = machine.handle(Input::cancel(Reason::superseded));
    EXPECT_EQ(wordsOf(effects), (Strings{"send cancel", "close", "event"}));
    EXPECT_EQ(failureIn(effects), Failure::cancelled(Reason::superseded));
    const Bytes cancel = NearbyAuthorizationCodec::encode(framesSent(effects).at(0)).value();
    EXPECT_TRUE(connection.receive(cancel).empty());
    EXPECT_EQ(connection.operatorCancelReason(), Reason::superseded);
    // The machine has already ended, so a second cancel with another reason has no effects and the
    // first reason stands.
    EXPECT_TRUE(machine.handle(Input::cancel(Reason::shutdown)).empty());
}

// What the driver reports about the transport and the clock, while the
// machine waits for the challenge.
TEST(NearbyOperatorCommandProofMachine, TurnsTransportAndDeadlineTroubleIntoFailures) {
    // An empty predicate marks an input that must change nothing; its list of words is then empty
    // too.
    struct Case {
        const char* name;
        Input input;
        std::function<bool(const Failure&)> expected;
        Strings words;
    };
    // A cancel goes out only where the connection can still carry it: after a deadline or a parser
    // failure, but not once sending or reading has failed or the phone has hung up. A passed
    // handshake window and an elapsed proof deadline arrive as different inputs but end in the
    // same failure.
    const std::vector<Case> cases = {
        {"handshake window passed",
         Input::parserFailure(NearbyAuthorizationError::prefaceDeadlineExceeded()),
         [](const Failure& f) { return is(f, Failure::proofDeadlineExceeded()); },
         {"send cancel", "close", "event"}},
        {"oversized frame",
         Input::parserFailure(NearbyAuthorizationError::frameTooLarge(70000)),
         [](const Failure& f) { return violationStartingWith(f, "parser: "); },
         {"send cancel", "close", "event"}},
        {"proof deadline",
         Input::proofDeadlineElapsed(),
         [](const Failure& f) { return is(f, Failure::proofDeadlineExceeded()); },
         {"send cancel", "close", "event"}},
        {"hello not sent",
         Input::sendFailed(NearbyOperatorProofSendTag::hello, "broken pipe"),
         [](const Failure& f) { return is(f, Failure::transportFailed("broken pipe")); },
         {"close", "event"}},
        {"read failed",
         Input::transportFailed("connection reset"),
         [](const Failure& f) { return is(f, Failure::transportFailed("connection reset")); },
         {"close", "event"}},
        {"phone hung up",
         Input::transportClosed(),
         [](const Failure& f) { return is(f, Failure::transportClosed()); },
         {"close", "event"}},
        {"hello sent", Input::sendCompleted(NearbyOperatorProofSendTag::hello), nullptr, {}},
        {"cancel not sent", Input::sendFailed(NearbyOperatorProofSendTag::cancel, "broken pipe"), nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine = commandMachineFor("phone-A");
        // Starting first puts the machine in the phase where it waits for the challenge, so a
        // cancel frame is possible at all.
        ASSERT_EQ(wordsOf(machine.handle(Input::start())), Strings{"send hello"});
        const auto effects = machine.handle(c.input);
        EXPECT_EQ(wordsOf(effects), c.words);
        if (c.expected) {
            ASSERT_TRUE(failureIn(effects));
            EXPECT_TRUE(c.expected(*failureIn(effects))) << ::testing::PrintToString(*failureIn(effects));
        } else {
            // The input was only noted: the machine keeps waiting, even when it is told that a
            // cancel could not be sent.
            EXPECT_EQ(machine.phase(), Phase::waitingForChallenge);
        }
    }
}

}  // namespace
}  // namespace vesk
