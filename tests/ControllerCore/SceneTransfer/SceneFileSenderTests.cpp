/*
 * Sends scene files to receivers on the loopback address and checks both ends: what the sender
 * reports and what bytes arrived. `start` launches a send whose callbacks write into a `Send`,
 * `finish` waits for the outcome and turns it into text, and `closedConnection` hands over what
 * the receiver recorded. Time-outs run on a manual scheduler, so a test must wait until the timer
 * is armed and then advance it. A receiver lives for a whole test, so its connections add up over
 * the cases of a table and are found by case index.
 */
#include "ControllerCore/SceneTransfer/SceneFileSender.hpp"

#include "RemoteWireProtocol/NearbyAuthorizationDigest.hpp"
#include "support/LoopbackTCPPeer.hpp"
#include "support/QtWait.hpp"
#include "support/SceneFileTestReceiver.hpp"
#include "support/TemporaryFolder.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fstream>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using SceneFileChannel::FailureReason;
using SceneFileChannel::Reply;
using Opening = SceneFileTestReceiver::Behaviour::Opening;

constexpr const char* phoneID = "phone-1";

// The scalar is 31 zero bytes and a final 9, so the key pair is the same in every run, while the
// identifier is new each time. The result is dereferenced unchecked, which relies on 9 being a
// valid P-256 private key.
OperatorIdentity senderTestIdentity() {
    Bytes scalar(32, 0);
    scalar.back() = 9;
    return OperatorIdentity{Uuid::random(), "Test", *P256SigningIdentity::fromRawPrivateKey(scalar)};
}

// The reason comes before the message here but after it in `Reply`, because most cases give a
// reason and no message.
Reply reply(std::string state, std::optional<FailureReason> reason = std::nullopt,
            std::optional<std::string> message = std::nullopt, std::optional<double> progress = std::nullopt) {
    return Reply{std::move(state), std::move(message), reason, progress};
}

// The endpoint's own port is 1, where no receiver of these tests listens. The file connection has
// to use the separate `port`.
SceneFileRoute routeTo(std::uint16_t port) {
    return SceneFileRoute{LANHostPortEndpoint{"127.0.0.1", 1}, port};
}

// Comparing text lets one string stand for success or for the exact sentence a user would see.
std::string outcomeText(const Expected<void, SceneFileTransferError>& outcome) {
    return outcome ? "sent" : outcome.error().description();
}

const std::string busyText = "That phone is already receiving a scene. Wait for it to finish, then send again.";

// One send and everything it reported.
struct Send {
    // `start` captures the `Send` by reference, so it must stay at one address for as long as
    // callbacks can come.
    std::unique_ptr<SceneFileSendTask> task;
    // Empty until the send has ended, which is also how a test checks that a send is still
    // running.
    std::optional<Expected<void, SceneFileTransferError>> outcome;
    std::vector<std::string> events;
    // Called with the bytes sent so far, after the event is logged. A test can use it to change
    // the file between two chunks.
    std::function<void(std::int64_t)> afterProgress;
};

class SceneFileSenderTest : public ::testing::Test {
protected:
    // The `i / 251` term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte
    // 262144, the first of the second chunk, is 1044 % 256 = 20. Chunks that were swapped or sent
    // twice would therefore not compare equal.
    std::filesystem::path writeFile(const std::string& name, std::size_t size) {
        Bytes content(size);
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<std::uint8_t>((i * 31 + i / 251) % 256);
        const auto path = folder.path() / name;
        // The temporary stream closes at the end of this statement, so the whole file is written
        // before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(size));
        // Writing the same name again replaces the entry, so it matches the latest content.
        contents[path] = std::move(content);
        return path;
    }

    // A file of that length that takes no room on disk.
    std::filesystem::path sparseFile(const std::string& name, std::uintmax_t size) {
        const auto path = folder.path() / name;
        // `resize_file` needs an existing file. Opening also truncates one left by an earlier
        // case, so the new length starts from zero.
        std::ofstream(path, std::ios::binary).flush();
        std::filesystem::resize_file(path, size);
        return path;
    }

    // Each callback becomes one line in `events`, so a single vector comparison checks both the
    // content and the order of the reports.
    void start(Send& send, const std::filesystem::path& file, std::vector<SceneFileRoute> routes,
               std::string kind = "veskscene") {
        SceneFileSendCallbacks callbacks{
            .onProgress =
                [&send](std::int64_t sent, std::int64_t total) {
                    send.events.push_back("progress " + std::to_string(sent) + "/" + std::to_string(total));
                    if (send.afterProgress) send.afterProgress(sent);
                },
            .onProcessing = [&send] { send.events.emplace_back("processing"); },
            .onPhoneWait =
                [&send](const SceneFilePhoneWait& wait) {
                    if (const auto* maps = std::get_if<SceneFilePhoneWait::SavingMaps>(&wait.value)) {
                        // `std::to_string` prints a double with six decimals, so a progress of 0.5
                        // reads "savingMaps 0.500000".
                        send.events.push_back(maps->progress ? "savingMaps " + std::to_string(*maps->progress)
                                                             : "savingMaps");
                    } else {
                        send.events.emplace_back("savingTake");
                    }
                },
        };
        // The phone is always `phoneID`; a receiver built for another name will not accept the
        // header.
        send.task = sender.send(file, "scene-1", phoneID, std::move(routes), identity, std::move(kind),
                                std::move(callbacks), [&send](auto outcome) { send.outcome = std::move(outcome); });
    }

    std::string finish(Send& send, std::chrono::milliseconds timeout = 10s) {
        // "no outcome" matches none of the expected sentences, so a send that hangs fails the
        // comparison instead of reading an empty optional.
        if (!waitUntil([&] { return send.outcome.has_value(); }, timeout)) return "no outcome";
        return outcomeText(*send.outcome);
    }

    std::string sendTo(const std::filesystem::path& file, std::vector<SceneFileRoute> routes,
                       std::string kind = "veskscene") {
        Send send;
        start(send, file, std::move(routes), std::move(kind));
        return finish(send);
    }

    // Everything the sender wrote reaches the receiver before it closes.
    const SceneFileTestReceiver::Connection& closedConnection(const SceneFileTestReceiver& receiver,
                                                              std::size_t index = 0) {
        // The size is tested before the index is used, because the connection may not have been
        // accepted yet.
        EXPECT_TRUE(waitUntil(
            [&] { return receiver.connections().size() > index && receiver.connections()[index].closedBySender; }, 5s));
        // If the wait failed, `at` throws for a missing connection instead of reading past the
        // end.
        return receiver.connections().at(index);
    }

    TemporaryFolder folder;
    std::map<std::filesystem::path, Bytes> contents;
    // Declared before `sender`, as is `identity`: members are initialised in this order and the
    // sender is built from the scheduler.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    OperatorIdentity identity = senderTestIdentity();
    SceneFileSender sender{SceneFileChannel::KindRegistry::standard(), scheduler};
    SceneFileTestReceiver receiver{phoneID};
};

TEST_F(SceneFileSenderTest, UploadsInChunksThenTheDoneByteAndFollowsThePhoneUntilItOpens) {
    // The first three replies keep the send going and "opened" ends it without an event of its
    // own.
    receiver.behaviour().finalReplies = {reply("savingMaps", std::nullopt, std::nullopt, 0.5), reply("savingTake"),
                                         reply("processing"), reply("opened")};
    const auto file = writeFile("scene.veskscene", 600'000);
    Send send;
    start(send, file, {routeTo(receiver.port())});
    EXPECT_EQ(finish(send), "sent");
    // 600000 bytes make two chunks of 262144 and a last one of 75712. The first "processing" comes
    // from the sender when the upload is done, before any reply; the second is the phone's third
    // reply.
    EXPECT_EQ(send.events,
              (std::vector<std::string>{"progress 262144/600000", "progress 524288/600000", "progress 600000/600000",
                                        "processing", "savingMaps 0.500000", "savingTake", "processing"}));

    const auto& connection = closedConnection(receiver);
    ASSERT_TRUE(connection.header.has_value());
    EXPECT_EQ(connection.headerError, std::nullopt);
    EXPECT_EQ(connection.header->byteLength, 600'000);
    EXPECT_EQ(connection.header->sha256, NearbyAuthorizationDigest::sha256(contents[file]));
    EXPECT_EQ(connection.header->senderPublicKey, identity.publicKeyX963());
    EXPECT_EQ(connection.header->sceneID, "scene-1");
    EXPECT_EQ(connection.file, contents[file]);
    // Exactly one byte follows the file, so nothing was sent in answer to the progress replies or
    // to "opened".
    EXPECT_EQ(connection.trailing, Bytes{SceneFileChannel::doneByte});
}

TEST_F(SceneFileSenderTest, APhoneAlreadyReceivingASceneTurnsTheSecondSenderAway) {
    // With no final replies the first send never ends and keeps the receiver occupied.
    receiver.behaviour().finalReplies = {};
    const auto file = writeFile("scene.veskscene", 1'000);
    Send first;
    start(first, file, {routeTo(receiver.port())});
    // A trailing byte means the first upload is complete, so the second send meets a phone that
    // holds a whole file and has not answered yet.
    ASSERT_TRUE(
        waitUntil([&] { return !receiver.connections().empty() && !receiver.connections()[0].trailing.empty(); }, 5s));

    EXPECT_EQ(sendTo(file, {routeTo(receiver.port())}), busyText);
    EXPECT_EQ(closedConnection(receiver, 1).trailing, Bytes{SceneFileChannel::doneByte});
    // Turning the second sender away must not end the first send.
    EXPECT_FALSE(first.outcome.has_value());
}

TEST_F(SceneFileSenderTest, ABusyChallengeEndsWithTheReasonOfTheReplyAfterIt) {
    struct Case {
        Reply busyReply;
        std::string expected;
    };
    // The reply's own reason wins over the busy challenge, as the second case shows; without a
    // reason the challenge itself decides and the busy sentence is used.
    const std::vector<Case> cases{
        {reply("failed", FailureReason::busy), busyText},
        {reply("failed", FailureReason::installFailed, "Storage is full."), "Storage is full."},
        {reply("failed"), busyText},
    };
    receiver.behaviour().opening = Opening::busy;
    const auto file = writeFile("scene.veskscene", 1'000);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        receiver.behaviour().busyReply = cases[i].busyReply;
        // Both routes lead to the same receiver, so a retry on the second one would show up as an
        // extra connection in the count below.
        EXPECT_EQ(sendTo(file, {routeTo(receiver.port()), routeTo(receiver.port())}), cases[i].expected);
        // Exactly one done byte after the reply, and no second route tried.
        EXPECT_EQ(closedConnection(receiver, i).trailing, Bytes{SceneFileChannel::doneByte});
        EXPECT_EQ(receiver.connections().size(), i + 1);
    }
}

// `refusesOffer` selects when the reply comes: in answer to the header, before any file byte, or
// after the full upload. An unexpected state counts as a failure in both places, with a different
// sentence: "processing" instead of "ready" is a refusal, and "unpacking" after the upload means
// the scene could not be opened.
TEST_F(SceneFileSenderTest, ARefusalOrFailureOfThePhoneGivesItsSentence) {
    struct Case {
        bool refusesOffer;
        Reply reply;
        std::string expected;
    };
    const std::vector<Case> cases{
        {true, reply("failed", FailureReason::invalidHeader),
         "The phone didn\u2019t accept the transfer. Send again; if it keeps failing, update VeskPlayer and VeskMaster "
         "to the latest version."},
        {true, reply("failed", FailureReason::tooLarge),
         "The scene is over 500 MB. Remove some large photos or audio from it, then send again."},
        {true, reply("failed", FailureReason::busy), busyText},
        {true, reply("failed", FailureReason::versionMismatch),
         "VeskPlayer and VeskMaster are different versions. Update both to the latest version, then send again."},
        {true, reply("failed", FailureReason::integrityMismatch), "The scene didn't arrive intact. Try again."},
        {true, reply("failed", FailureReason::installFailed, "Not now."), "Not now."},
        {true, reply("failed", FailureReason::installFailed), "The phone refused the scene."},
        {true, reply("processing"), "The phone refused the scene."},
        {false, reply("failed", FailureReason::integrityMismatch), "The scene didn't arrive intact. Try again."},
        {false, reply("unpacking"), "The phone could not open the scene."},
        {false, reply("failed", std::nullopt, "No room left."), "No room left."},
    };
    const auto file = writeFile("scene.veskscene", 1'000);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        receiver.behaviour().offerReply = c.refusesOffer ? c.reply : reply("ready");
        // Set for refusals too, but not reached there, because the upload never begins.
        receiver.behaviour().finalReplies = {c.reply};
        EXPECT_EQ(sendTo(file, {routeTo(receiver.port())}), c.expected) << i;
        const auto& connection = closedConnection(receiver, i);
        EXPECT_EQ(connection.file.size(), c.refusesOffer ? 0u : 1'000u) << i;
        // After a refusal the done byte is all that follows; after the upload it was already sent.
        EXPECT_EQ(connection.trailing, (c.refusesOffer ? Bytes{1} : Bytes{1, 1})) << i;
    }
}

TEST_F(SceneFileSenderTest, APhoneExpectingAnotherDeviceRefusesTheHeader) {
    // The sender still addresses "phone-1", so the header names a phone this receiver is not.
    SceneFileTestReceiver other{"phone-2"};
    EXPECT_EQ(sendTo(writeFile("scene.veskscene", 1'000), {routeTo(other.port())}),
              SceneFileError::invalidHeader().description());
    EXPECT_EQ(closedConnection(other).headerError, SceneFileError::invalidHeader());
}

// Unlike a refusal by the phone, a malformed challenge gets no done byte either: the sender just
// closes.
TEST_F(SceneFileSenderTest, AChallengeWithAShortNonceEndsBeforeAnythingIsWritten) {
    receiver.behaviour().opening = Opening::shortNonce;
    EXPECT_EQ(sendTo(writeFile("scene.veskscene", 1'000), {routeTo(receiver.port())}),
              SceneFileError::invalidHeader().description());
    const auto& connection = closedConnection(receiver);
    EXPECT_FALSE(connection.header.has_value());
    EXPECT_EQ(connection.trailing, Bytes{});
}

TEST_F(SceneFileSenderTest, AFileThatChangesLengthWhileItIsSentIsAFileError) {
    struct Case {
        const char* name;
        std::int64_t changeAfter;
        std::uintmax_t newLength;
    };
    // Shrinking to 300000 after the first chunk leaves 37856 bytes where a full second chunk is
    // due. Growing by one byte after all 600000 were sent is only noticed if the sender looks at
    // the file again after its last chunk.
    const std::vector<Case> cases{{"shrinks", 262'144, 300'000}, {"grows", 600'000, 600'001}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Written anew for each case, since the case before left it with another length.
        const auto file = writeFile("scene.veskscene", 600'000);
        Send send;
        send.afterProgress = [&](std::int64_t sent) {
            if (sent == cases[i].changeAfter) std::filesystem::resize_file(file, cases[i].newLength);
        };
        start(send, file, {routeTo(receiver.port())});
        EXPECT_EQ(finish(send),
                  "The scene file changed while it was being sent. Wait until it is saved, then send again.")
            << cases[i].name;
        // The phone never gets the done byte of an upload that went wrong.
        EXPECT_EQ(closedConnection(receiver, i).trailing, Bytes{}) << cases[i].name;
    }
}

// The route list is empty, so a file that passes the checks ends as unreachable. That tells an
// accepted file from a refused one without sending 500 MB, and shows that the limit itself is
// still allowed.
TEST_F(SceneFileSenderTest, ChecksTheKindAndTheFileBeforeConnecting) {
    struct Case {
        const char* name;
        std::optional<std::uintmax_t> sparseLength;
        std::string kind;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"an empty file", 0, "veskscene", SceneFileError::invalidHeader().description()},
        {"a kind not offered", 1'000, "maps", SceneFileError::invalidHeader().description()},
        {"one byte over 500 MB", SceneFileChannel::maxSceneBytes + 1, "veskscene",
         SceneFileError::tooLarge().description()},
        // Accepted, and then no route to try.
        {"exactly 500 MB", SceneFileChannel::maxSceneBytes, "veskscene", SceneFileError::unreachable().description()},
        {"no file", std::nullopt, "veskscene", "Couldn\u2019t read the scene file: No such file or directory."},
    };
    for (const auto& c : cases) {
        const auto file = c.sparseLength ? sparseFile("scene", *c.sparseLength) : folder.path() / "missing";
        Send send;
        start(send, file, {}, c.kind);
        // The longer wait leaves time to read through a 500 MB file.
        EXPECT_EQ(finish(send, 30s), c.expected) << c.name;
    }
}

// Routes are tried one after another. A refused connection moves on at once, while a phone that
// accepts but says nothing holds the send until a 6 second timer runs out.
TEST_F(SceneFileSenderTest, GivesUpOnRoutesThatRefuseOrStaySilentAndTakesTheNext) {
    LoopbackTCPPeer bound;
    const std::uint16_t refusingPort = bound.refusingEndpoint().port;
    SceneFileTestReceiver silent{phoneID, {.opening = Opening::silent}};

    Send send;
    start(send, writeFile("scene.veskscene", 1'000),
          {routeTo(refusingPort), routeTo(silent.port()), routeTo(receiver.port())});
    // The clock may move only once this timer is armed; advancing earlier would pass it by and the
    // send would stay on the silent phone. A single pending delay also shows that the refused
    // route left no timer behind.
    ASSERT_TRUE(waitUntil(
        [&] { return silent.connections().size() == 1 && scheduler->pendingDelays() == std::vector<double>{6}; }, 5s));
    EXPECT_TRUE(receiver.connections().empty());
    scheduler->advance(6);
    EXPECT_EQ(finish(send), "sent");
    EXPECT_TRUE(closedConnection(silent).trailing.empty());
}

// The route gives a service and a file port but no host address. The sender connects to the
// service to find the address, drops that connection and dials the file port there.
TEST_F(SceneFileSenderTest, AServiceRouteIsDialledOnceToLearnItsAddress) {
    LoopbackTCPPeer commandPort;
    ASSERT_TRUE(commandPort.listen());
    const LANServiceEndpoint service{"Phone", "_trellimond._tcp", "local", {commandPort.endpoint()}};
    EXPECT_EQ(sendTo(writeFile("scene.veskscene", 1'000), {SceneFileRoute{service, receiver.port()}}), "sent");
    // Accepting this late works because the system completes connections to a listening socket
    // before `accept` is called.
    ASSERT_TRUE(commandPort.accept());
    EXPECT_TRUE(commandPort.waitUntilDisconnected());
    EXPECT_EQ(closedConnection(receiver).trailing, Bytes{SceneFileChannel::doneByte});
}

TEST_F(SceneFileSenderTest, APhoneSilentForThirtySecondsAfterTheUploadTimesOut) {
    receiver.behaviour().finalReplies = {};
    Send send;
    start(send, writeFile("scene.veskscene", 1'000), {routeTo(receiver.port())});
    // 1000 bytes fit in one chunk, so the two events are one progress report and "processing". The
    // only timer left is then the one for the phone's answer.
    ASSERT_TRUE(waitUntil(
        [&] { return send.events.size() == 2 && scheduler->pendingDelays() == std::vector<double>{30}; }, 5s));
    scheduler->advance(30);
    EXPECT_EQ(finish(send),
              "The phone stopped responding. Wake it and keep VeskPlayer open in front, then send again.");
}

TEST_F(SceneFileSenderTest, CancellingWhileTheFileIsHashedEndsTheSend) {
    Send send;
    // The largest allowed file keeps the hashing going for as long as possible, so that the cancel
    // falls into it.
    start(send, sparseFile("scene", SceneFileChannel::maxSceneBytes), {routeTo(receiver.port())});
    // Gives the send one turn of the event loop before it is cancelled.
    QCoreApplication::processEvents();
    send.task->cancel();
    EXPECT_EQ(finish(send), "Sending the scene was cancelled.");
    EXPECT_TRUE(receiver.connections().empty());
}

}  // namespace
}  // namespace vesk
