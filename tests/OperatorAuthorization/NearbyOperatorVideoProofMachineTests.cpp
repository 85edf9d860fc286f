/*
 * Checks the video proof machine, which ties a second connection to a command session the phone
 * has already granted. Most tests therefore run a full command handshake first and hand its
 * session to the video machine. The video handshake then follows the same path of hello,
 * challenge, proof and result, and the machine compares what the phone sends with the device, key,
 * session and generation it was given. The scripts alter either the phone's frames or the session
 * presented, to show which check ends the attempt and whether the phone is still sent a cancel.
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
using VideoMachine = NearbyOperatorVideoProofMachine;

// Differs from the generation 2 that sessionFrom dials with, so mixing up the video and the
// command attempt would show.
constexpr std::uint64_t videoGeneration = 9;

// A command session the phone really granted to this operator.
NearbyOperatorCommandSession sessionFrom(ScriptedNearbyPhone& phone, const OperatorIdentity& identity,
                                         Script script = {}) {
    auto connection = phone.connect(NearbyAuthorizationSocketKind::command, std::move(script));
    auto machine = proofMachine<NearbyOperatorCommandProofMachine>({phone.deviceID(), 2, std::nullopt}, identity);
    const auto run = NearbyProofHandshake::run(machine, connection);
    // A function that returns a value cannot use the ASSERT macros, so a failed grant is recorded
    // here and an empty session is returned instead of dereferencing null.
    EXPECT_NE(run.grant(), nullptr) << ::testing::PrintToString(run.failure());
    return run.grant() ? run.grant()->session : NearbyOperatorCommandSession{};
}

VideoMachine videoMachineFor(NearbyOperatorCommandSession session, OperatorIdentity identity) {
    return proofMachine<VideoMachine>({std::move(session), videoGeneration}, std::move(identity));
}

// Follows a video attempt to its grant and checks that the hello names the command session it
// belongs to.
TEST(NearbyOperatorVideoProofMachine, BindsTheVideoConnectionToTheCommandSession) {
    const OperatorIdentity identity = testing::newTestOperator();
    ScriptedNearbyPhone phone("phone-A");
    Script commandScript;
    // Chosen by the phone during the command handshake. It must reappear in the video grant, next
    // to the video attempt's own generation 9.
    commandScript.commandSessionGeneration = 5;
    const NearbyOperatorCommandSession session = sessionFrom(phone, identity, commandScript);

    Script script;
    script.bytesAfterAcceptedResult = {0xAB, 0xCD};
    auto connection = phone.connect(NearbyAuthorizationSocketKind::video, script);
    VideoMachine machine = videoMachineFor(session, identity);
    const auto run = NearbyProofHandshake::run(machine, connection);

    EXPECT_EQ(run.words(), (Strings{"send hello", "send proof", "event"}));
    ASSERT_NE(run.grant(), nullptr) << ::testing::PrintToString(run.failure());
    // The session id comes from the command handshake, whose script leaves it at its default. The
    // last two bytes are those that followed the result, handed on for the next reader of the
    // connection.
    EXPECT_EQ(*run.grant(), (NearbyOperatorVideoAuthorizationGrant{"session-1", 5, videoGeneration, {0xAB, 0xCD}}));
    EXPECT_EQ(machine.phase(), Phase::granted);
    EXPECT_TRUE(connection.proofVerified());

    const auto frames = framesSent(run.effects);
    const auto* hello = frames.at(0).get<NearbyVideoHello>();
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->commandSessionID, "session-1");
    EXPECT_EQ(hello->capability, NearbyAuthorizationCapability::video);
    EXPECT_EQ(hello->operatorID, identity.operatorID);
    EXPECT_EQ(hello->routeAttemptGeneration, videoGeneration);
    // The machine is finished once it has granted, so the later end of the connection is no longer
    // its concern.
    EXPECT_TRUE(machine.handle(Input::transportClosed()).empty());
}

TEST(NearbyOperatorVideoProofMachine, FailsWithoutSendingWhenNoRandomnessCanBeDrawn) {
    // The session is filled in by hand, since the machine fails at its start and no phone ever
    // gets to compare it.
    VideoMachine machine({NearbyOperatorCommandSession{"phone-A", Bytes(65, 4), "session-1", 1, 1, std::nullopt}, 1},
                         testing::newTestOperator(), std::make_shared<FailingTrustRandomness>());
    const auto effects = machine.handle(Input::start());
    EXPECT_EQ(wordsOf(effects), (Strings{"close", "event"}));
    const auto failure = failureIn(effects);
    ASSERT_TRUE(failure && failure->get<Failure::IdentityUnavailable>());
    // Only the beginning of the text is compared. It differs from the "start: " that the command
    // machine reports for the same trouble.
    EXPECT_EQ(failure->get<Failure::IdentityUnavailable>()->text.rfind("randomness: ", 0), 0u);
}

bool isVideoFailure(const Failure& failure, const Failure& expected) {
    return failure == expected;
}

// Each case bends one side only, either the phone's script or the session presented, so the
// failure can be traced to that one change.
TEST(NearbyOperatorVideoProofMachine, EndsInTheFailureThePhoneCaused) {
    struct Case {
        const char* name;
        std::function<void(Script&)> script;
        // Turns the granted session into the one the controller presents.
        std::function<void(NearbyOperatorCommandSession&)> presented;
        std::function<bool(const Failure&)> expected;
        bool cancelSent;
    };
    // These two do nothing and fill the side that a case leaves alone.
    const auto same = [](NearbyOperatorCommandSession&) {};
    const auto unchanged = [](Script&) {};
    // In the first two cases the phone behaves correctly and the presented session is wrong: its
    // generation is one higher than the granted one, or it names another device. The machine
    // notices this from the challenge, so no proof is sent and a cancel can still go out.
    const std::vector<Case> cases = {
        {"session of another generation", unchanged,
         [](NearbyOperatorCommandSession& s) { s.commandSessionGeneration += 1; },
         [](const Failure& f) { return isVideoFailure(f, Failure::protocolViolation("commandSession binding")); },
         true},
        {"session of another device", unchanged, [](NearbyOperatorCommandSession& s) { s.targetDeviceID = "phone-Z"; },
         [](const Failure& f) { return isVideoFailure(f, Failure::protocolViolation("targetDeviceID")); }, true},
        {"challenge for another attempt",
         [](Script& s) {
             s.afterSigning = [](NearbyAuthorizationFrame& frame) {
                 // The id is replaced after signing, yet the failure is a sequence violation: the
                 // attempt id is compared before the signature is checked.
                 if (auto* c = std::get_if<NearbyVideoChallenge>(&frame.record)) c->attemptID = {Uuid::random()};
             };
         },
         same,
         [](const Failure& f) {
             const auto* v = f.get<Failure::ProtocolViolation>();
             return v && v->text.rfind("sequence: ", 0) == 0;
         },
         true},
        {"challenge signed over another nonce",
         [](Script& s) {
             s.afterSigning = [](NearbyAuthorizationFrame& frame) {
                 // Flips the top bit of the sixth byte, for example 0x01 to 0x81, so the nonce
                 // surely differs from the one that was signed.
                 if (auto* c = std::get_if<NearbyVideoChallenge>(&frame.record)) c->targetNonce[5] ^= 0x80;
             };
         },
         same, [](const Failure& f) { return isVideoFailure(f, Failure::invalidTargetSignature("videoChallenge")); },
         true},
        {"result changed after signing",
         [](Script& s) {
             s.afterSigning = [](NearbyAuthorizationFrame& frame) {
                 // Damages the signature itself and leaves the outcome as the phone meant it, so a
                 // believable result is not enough to be granted.
                 if (auto* r = std::get_if<NearbyVideoAuthorizationResult>(&frame.record)) r->targetSignature[0] ^= 1;
             };
         },
         same,
         [](const Failure& f) {
             return isVideoFailure(f, Failure::invalidTargetSignature("videoAuthorizationResult"));
         },
         false},
        {"accepted for another generation, signed",
         [](Script& s) {
             s.beforeSigning = [](NearbyAuthorizationFrame& frame) {
                 if (auto* r = std::get_if<NearbyVideoAuthorizationResult>(&frame.record)) {
                     // Changed before signing, so the signature is valid and does not give the
                     // change away. Only comparing generation 2 with the one in the session
                     // reveals that the result belongs elsewhere.
                     r->outcome = NearbyVideoAuthorizationOutcome::accepted("session-1", 2);
                 }
             };
         },
         same,
         [](const Failure& f) {
             return isVideoFailure(f, Failure::protocolViolation("accepted result session binding"));
         },
         false},
        {"rejection after the proof", [](Script& s) { s.onProof = Script::OnProof::reject; }, same,
         [](const Failure& f) {
             // The script sets no reason, so this is the default of the scripted phone.
             return isVideoFailure(f, Failure::videoRejected(NearbyVideoAuthorizationRejection::sessionUnavailable));
         },
         false},
        {"rejection before any challenge",
         [](Script& s) {
             s.onHello = Script::OnHello::reject;
             // The reason never reaches the operator. A result that comes before any challenge is
             // reported as a protocol violation, whatever it says.
             s.videoRejection = NearbyVideoAuthorizationRejection::capacityExceeded;
         },
         same,
         [](const Failure& f) { return isVideoFailure(f, Failure::protocolViolation("result before challenge")); },
         false},
        {"phone cancels instead of challenging", [](Script& s) { s.onHello = Script::OnHello::cancel; }, same,
         [](const Failure& f) { return isVideoFailure(f, Failure::cancelled(Reason::targetCancelled)); }, false},
        {"phone cancels instead of its result", [](Script& s) { s.onProof = Script::OnProof::cancel; }, same,
         [](const Failure& f) { return isVideoFailure(f, Failure::cancelled(Reason::targetCancelled)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OperatorIdentity identity = testing::newTestOperator();
        ScriptedNearbyPhone phone("phone-A");
        NearbyOperatorCommandSession session = sessionFrom(phone, identity);
        // Changes only the test's copy, after the phone has granted the session, so the phone
        // still holds the original values.
        c.presented(session);
        Script script;
        c.script(script);
        auto connection = phone.connect(NearbyAuthorizationSocketKind::video, script);
        VideoMachine machine = videoMachineFor(session, identity);

        const auto run = NearbyProofHandshake::run(machine, connection);

        ASSERT_TRUE(run.failure());
        // The ASSERT above ends the test when there is no failure, so the dereference here always
        // has a value.
        EXPECT_TRUE(c.expected(*run.failure())) << ::testing::PrintToString(*run.failure());
        expectEndedInFailure(machine, run, c.cancelSent);
        if (c.cancelSent) {
            // The reason comes from the machine itself, which gives up on the phone without anyone
            // having called cancel.
            EXPECT_EQ(connection.operatorCancelReason(), Reason::operatorCancelled);
        }
    }
}

// The video connection reaches a phone that also granted a "session-1", under
// a key of its own: the session names the key its video must come from.
TEST(NearbyOperatorVideoProofMachine, RefusesAPhoneWhoseKeyIsNotTheSessionsKey) {
    const OperatorIdentity identity = testing::newTestOperator();
    ScriptedNearbyPhone phone("phone-A");
    // Shares the device id with the first phone but signs with its own key.
    ScriptedNearbyPhone other("phone-A");
    const NearbyOperatorCommandSession session = sessionFrom(phone, identity);
    // The session returned is not needed. The call makes the other phone hold a session for this
    // operator too, so that the key is what sets it apart.
    sessionFrom(other, identity);

    auto connection = other.connect(NearbyAuthorizationSocketKind::video);
    VideoMachine machine = videoMachineFor(session, identity);
    const auto run = NearbyProofHandshake::run(machine, connection);

    // The expected key is taken from the session, so the video machine needs no separate known
    // key: the session's key comes first, the presented one second.
    EXPECT_EQ(run.failure(), Failure::targetKeyMismatch(phone.publicKey(), other.publicKey()));
    // No proof is among the effects, because the key is compared as soon as the challenge arrives.
    EXPECT_EQ(run.words(), (Strings{"send hello", "send cancel", "close", "event"}));
    EXPECT_EQ(connection.operatorCancelReason(), Reason::operatorCancelled);
}

TEST(NearbyOperatorVideoProofMachine, TheOwnersCancelTravelsOnTheVideoConnection) {
    const OperatorIdentity identity = testing::newTestOperator();
    ScriptedNearbyPhone phone("phone-A");
    auto connection = phone.connect(NearbyAuthorizationSocketKind::video);
    // The command handshake runs inside sessionFrom, after the video connection was opened but
    // before its hello arrives, so the phone already knows the session when it reads that hello.
    VideoMachine machine = videoMachineFor(sessionFrom(phone, identity), identity);

    const Bytes hello = NearbyAuthorizationCodec::encode(framesSent(machine.handle(Input::start())).at(0)).value();
    // The phone's challenge is not passed back, which leaves the machine waiting while it is
    // cancelled.
    ASSERT_FALSE(connection.receive(hello).empty());
    const auto effects = machine.handle(Input::cancel(Reason::shutdown));
    EXPECT_EQ(wordsOf(effects), (Strings{"send cancel", "close", "event"}));
    EXPECT_EQ(failureIn(effects), Failure::cancelled(Reason::shutdown));
    // The phone accepts the cancel without answering, and the reason it read is checked next.
    EXPECT_TRUE(connection.receive(NearbyAuthorizationCodec::encode(framesSent(effects).at(0)).value()).empty());
    EXPECT_EQ(connection.operatorCancelReason(), Reason::shutdown);
}

}  // namespace
}  // namespace vesk
