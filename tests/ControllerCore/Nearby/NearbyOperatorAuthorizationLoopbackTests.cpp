/*
 * Runs an operator authorization client against a scripted phone over dialled network connections
 * and checks what both ends saw. A test sets the phone's script or conduct first, dials it, and
 * hands the resulting transport to the client together with an event collector. The client reports
 * its outcome to that collector, while the phone keeps a record per connection that the test reads
 * afterwards. Deadlines run on a manual scheduler, so a timeout is reached by advancing it and not
 * by waiting.
 */
#include "ControllerCore/Nearby/LANAuthorizationTransport.hpp"
#include "ControllerCore/Nearby/NetworkLANConnection.hpp"
#include "OperatorAuthorization/NearbyOperatorAuthorizationClient.hpp"
#include "RemoteWireProtocol/WireCanonicalJSON.hpp"
#include "RemoteWireProtocol/WireHello.hpp"
#include "RemoteWireProtocol/WireSchema.hpp"
#include "support/QtWait.hpp"
#include "support/ScriptedNearbyPhoneServer.hpp"
#include "support/TestOperatorAuthorization.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Failure = NearbyOperatorAuthorizationFailure;
using Reason = NearbyAuthorizationCancellationReason;
using Conduct = ScriptedNearbyPhoneServer::Conduct;
using Record = ScriptedNearbyPhoneServer::ConnectionRecord;
using Stage = ScriptedNearbyPhone::Connection::Stage;

// The events of one call; they may come on any thread.
template <typename Event>
class Events {
public:
    // The returned closure holds `this`, so the collector must stay where it is until the call it
    // was passed to has reported.
    std::function<void(const Event&)> handler() {
        return [this](const Event& event) {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        };
    }
    // Returns a copy made under the lock, so a caller can inspect the events while another thread
    // still appends.
    std::vector<Event> all() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The one event's outcome once it came; nothing when none came in time.
    std::optional<decltype(Event::finished)> waitForOutcome() {
        // The outcome is that of the first event. A second event would go unnoticed here, which is
        // why the tests also check that exactly one came.
        if (!waitUntil([this] { return !all().empty(); }, 10s)) return std::nullopt;
        return all().front().finished;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// Needs at least four bytes and does not check for them. The first three are widened before the
// shift, as a byte promoted to int would overflow when 0x80 or more is shifted by 24. For example,
// 00 00 01 02 gives 258.
std::uint32_t bigEndianLength(const Bytes& bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

class NearbyOperatorAuthorizationLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(phone.listen()); }
    void TearDown() override {
        // The transports go first: dropping them is what may post the events delivered next.
        transports.clear();
        // Connections are let go through posted events.
        QCoreApplication::sendPostedEvents();
    }

    // The fixture keeps a reference too, so a transport lives until TearDown even when the test's
    // own pointer has gone.
    std::shared_ptr<LANAuthorizationTransport> dial(const LANHostPortEndpoint& endpoint) {
        auto connection = NetworkLANConnection::make(endpoint);
        connection->start();
        transports.push_back(LANAuthorizationTransport::make(std::move(connection)));
        return transports.back();
    }

    // Appends reads of the transport to `bytes` until it holds `count` bytes.
    bool readOn(LANAuthorizationTransport& transport, Bytes& bytes, std::size_t count) {
        // Nothing is read when `bytes` already holds enough, as may happen when the handshake's
        // leftover contains the whole frame.
        while (bytes.size() < count) {
            std::optional<Bytes> chunk;
            bool done = false;
            transport.receive(
                [&](std::optional<Bytes> content, bool, std::optional<NearbyAuthorizationTransportError>) {
                    chunk = std::move(content);
                    done = true;
                });
            // A completion without content, as at an error or the end of the stream, ends the loop
            // with false instead of asking again.
            if (!waitUntil([&] { return done; }, 5s) || !chunk) return false;
            bytes.insert(bytes.end(), chunk->begin(), chunk->end());
        }
        return true;
    }

    // The order of these members matters: the client is built from the identity and the scheduler,
    // so both must be declared before it.
    const OperatorIdentity identity = testing::newTestOperator();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<NearbyOperatorAuthorizationClient> client = testing::testAuthorizationClient(identity, scheduler);
    ScriptedNearbyPhoneServer phone{"phone-A"};
    std::vector<std::shared_ptr<LANAuthorizationTransport>> transports;
};

// The session granted to the command connection is the input of the video request, so the second
// half can run only after the first succeeded.
TEST_F(NearbyOperatorAuthorizationLoopbackTest, AuthorizesACommandConnectionThenAVideoConnectionBoundToItsSession) {
    ScriptedNearbyPhoneScript script;
    script.commandSessionID = "session-42";
    // The generation 6 differs from the 11 in the request below, so a session that mixed up the
    // two would not compare equal.
    script.commandSessionGeneration = 6;
    phone.setScript(NearbyAuthorizationSocketKind::command, script);

    const auto commandTransport = dial(phone.commandEndpoint());
    Events<NearbyOperatorCommandAuthorizationEvent> commandEvents;
    const auto attempt =
        client->authorizeCommand({"phone-A", 11, std::nullopt}, commandTransport, commandEvents.handler());
    const auto commandOutcome = commandEvents.waitForOutcome();
    ASSERT_TRUE(commandOutcome.has_value());
    // The failure is dereferenced only when the assertion does not hold, that is, when there is no
    // grant to look at.
    ASSERT_NE(commandOutcome->grant(), nullptr) << ::testing::PrintToString(*commandOutcome->failure());
    const NearbyOperatorCommandSession session = commandOutcome->grant()->session;
    EXPECT_EQ(session, (NearbyOperatorCommandSession{"phone-A", phone.phone().publicKey(), "session-42", 6, 11,
                                                     identity.operatorID}));
    EXPECT_FALSE(attempt.isActive());

    // The bytes behind the handshake, and what follows them on the same
    // transport, are the phone's hello frame.
    Bytes wire = commandOutcome->grant()->unconsumedSuffix;
    ASSERT_TRUE(readOn(*commandTransport, wire, 4));
    // The prefix counts the body alone, so a body of 300 bytes makes a frame of 304.
    const std::size_t frameLength = 4 + bigEndianLength(wire);
    ASSERT_TRUE(readOn(*commandTransport, wire, frameLength));
    // Equality also rules out stray bytes behind the hello in what was left over from the
    // handshake.
    EXPECT_EQ(wire.size(), frameLength);
    const auto body = WireCanonicalJSON::parse(ByteView(wire).subspan(4), WireSchema::shared().maxNestingDepth, false);
    ASSERT_TRUE(body.has_value());
    const auto frameType = WireSchema::shared().validateFrame(*body);
    ASSERT_TRUE(frameType.has_value()) << frameType.error().text();
    EXPECT_EQ(*frameType, "hello");
    const auto hello = WireHello::fromJSON(*body);
    ASSERT_TRUE(hello.has_value());
    EXPECT_EQ(*hello, phone.hello());

    // The previews reach the client through the video seam.
    const auto videoTransport = dial(phone.videoEndpoint());
    Events<NearbyOperatorVideoAuthorizationEvent> videoEvents;
    VideoAuthorizing& previews = *client;
    previews.authorizeVideo({session, 12}, videoTransport, videoEvents.handler());
    const auto videoOutcome = videoEvents.waitForOutcome();
    ASSERT_TRUE(videoOutcome.has_value());
    ASSERT_NE(videoOutcome->grant(), nullptr) << ::testing::PrintToString(*videoOutcome->failure());
    EXPECT_EQ(*videoOutcome->grant(), (NearbyOperatorVideoAuthorizationGrant{"session-42", 6, 12, {}}));

    // Records are in the order of the connections: the command connection was dialled first and is
    // at 0, the video one at 1.
    const auto records = phone.connections();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].stage, Stage::accepted);
    EXPECT_EQ(records[1].socketKind, NearbyAuthorizationSocketKind::video);
    EXPECT_EQ(records[1].stage, Stage::accepted);
    EXPECT_EQ(client->activeAttemptCount(), 0u);
    EXPECT_EQ(commandEvents.all().size(), 1u);
    EXPECT_EQ(videoEvents.all().size(), 1u);
}

// Each case brings the handshake to the same point, with the operator's hello received, and then
// lets one thing end it. The expected failure is what the client reports, and `phoneHears` is what
// the phone was told, which for a missed deadline is also an operator cancel.
TEST_F(NearbyOperatorAuthorizationLoopbackTest, EndsInTheFailureTheConnectionMet) {
    using Attempt = NearbyOperatorCommandAuthorizationAttempt;
    struct Case {
        const char* name;
        Conduct conduct;
        // Runs once the phone has the operator's hello.
        std::function<void(ManualScheduler&, const Attempt&)> then;
        Failure failure;
        // The cancel the phone reads before the controller closes, if any.
        std::optional<Reason> phoneHears;
    };
    const std::vector<Case> cases{
        {"the phone closes mid-handshake", Conduct::closeAfterHello, [](ManualScheduler&, const Attempt&) {},
         Failure::transportClosed(), std::nullopt},
        {"the phone stays silent", Conduct::stayMute,
         [](ManualScheduler& deadlines, const Attempt& attempt) {
             // Still active at 29.9 and ended after another 0.1, so the deadline must fall within
             // that last step.
             deadlines.advance(29.9);
             EXPECT_TRUE(attempt.isActive());
             deadlines.advance(0.1);
         },
         Failure::proofDeadlineExceeded(), Reason::operatorCancelled},
        {"the operator cancels", Conduct::stayMute,
         [](ManualScheduler&, const Attempt& attempt) { attempt.cancel(Reason::operatorCancelled); },
         Failure::cancelled(Reason::operatorCancelled), Reason::operatorCancelled},
    };
    // The index serves for the phone's records as well: each case dials once, so case i is
    // connection i. A fatal assertion leaves the whole test, which keeps the two in step.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        phone.setConduct(c.conduct);
        const auto transport = dial(phone.commandEndpoint());
        Events<NearbyOperatorCommandAuthorizationEvent> events;
        const auto attempt = client->authorizeCommand({"phone-A", 1, std::nullopt}, transport, events.handler());
        // Without this wait the cancel or the deadline could come before the hello was sent, and
        // the case would test another moment.
        ASSERT_TRUE(phone.waitUntilConnection(i, [](const Record& r) { return !r.received.empty(); }));

        c.then(*scheduler, attempt);
        const auto outcome = events.waitForOutcome();
        ASSERT_TRUE(outcome.has_value());
        ASSERT_NE(outcome->failure(), nullptr);
        EXPECT_EQ(*outcome->failure(), c.failure);
        if (c.phoneHears) {
            // The record is read only after the phone saw the close, since the cancel frame
            // arrives before it.
            EXPECT_TRUE(phone.waitUntilConnection(i, [](const Record& r) { return r.controllerClosed; }));
            EXPECT_EQ(phone.connections()[i].operatorCancelReason, c.phoneHears);
        }
        EXPECT_EQ(events.all().size(), 1u);
        EXPECT_EQ(client->activeAttemptCount(), 0u);
    }
}

}  // namespace
}  // namespace vesk
