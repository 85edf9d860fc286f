/*
 * Checks how a LAN dial turns a connection into either an authorized link or one failure, and who
 * owns the connection at each stage. Tests over live sockets use a simulated phone and wait for
 * the outcome, while the scripted ones enter connection states by hand and drain the posted
 * events. A factory handed to the dialer lets the fixture keep the connections and inspect them
 * after a dial has ended. The manual scheduler drives the authorization client's deadline without
 * real waiting. Reports gather in one list, whose size shows whether a dial reported once, twice
 * or not at all.
 */
#include "ControllerCore/Nearby/NearbyLANDialer.hpp"
#include "support/TestOperatorAuthorization.hpp"

#include "ControllerCore/Nearby/NetworkLANConnection.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "RemoteWireProtocol/WirePlatform.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"
#include "support/LoopbackTCPPeer.hpp"
#include "support/QtWait.hpp"
#include "support/ScriptedNearbyPhone.hpp"
#include "support/SimulatedNearbyPhone.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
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

// Runs what the dialer, the connections and the client posted to the main
// thread, including what that posts in turn.
void drainPostedWork() {
    // Dispatches only what is already queued or gets queued meanwhile and doesn't wait for
    // sockets, so tests over live connections first wait for the event they need.
    for (int round = 0; round < 10; ++round) QCoreApplication::sendPostedEvents();
}

// A queued call doesn't run inside the caller, so the scripted connection completes its operations
// as an asynchronous one would, in the order they were posted. The application object has to exist
// already.
void later(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

bool isCancelled(const LANConnectionState& state) {
    return std::holds_alternative<LANConnectionCancelled>(state);
}

// A connection whose states the test enters by hand. When it has a peer, what
// the dialer sends is handed to the peer and the peer's answer is read back;
// without one it takes everything and never answers.
class ScriptedDialConnection final : public LANConnection {
public:
    using Peer = std::function<Bytes(ByteView)>;

    ScriptedDialConnection(LANEndpoint endpoint, std::optional<LANConnectionPath> path, Peer peer)
        : endpoint_(std::move(endpoint)), path_(std::move(path)), peer_(std::move(peer)) {}

    const LANEndpoint& endpoint() const override { return endpoint_; }
    std::optional<LANConnectionPath> currentPath() const override { return path_; }
    void setStateUpdateHandler(StateUpdateHandler handler) override { handler_ = std::move(handler); }
    void start() override {}
    void send(Bytes content, SendCompletion completion) override {
        // After a cancel the peer sees nothing more, but the completion still runs with an error,
        // so a sender isn't left waiting.
        if (cancelled) return later([completion] { completion(LANConnectionError{"cancelled"}); });
        if (peer_) {
            const Bytes answer = peer_(content);
            inbox_.insert(inbox_.end(), answer.begin(), answer.end());
        }
        // Posted before the reads are served, so the sender learns of its success before the
        // answer arrives.
        later([completion] { completion(std::nullopt); });
        serveReads();
    }
    // Both length limits are ignored: a read gets whatever the inbox holds. A read that finds it
    // empty stays queued until the next answer or the cancel.
    void receive(std::size_t, std::size_t, ReceiveCompletion completion) override {
        reads_.push_back(std::move(completion));
        serveReads();
    }
    void cancel() override {
        // The guard keeps a second cancel from posting a second cancelled state.
        if (cancelled) return;
        cancelled = true;
        // The flag is set by now, so the waiting reads fail instead of hanging, and their
        // completions are posted ahead of the cancelled state.
        serveReads();
        later([this] { enter(LANConnectionCancelled{}); });
    }

    // The handler runs inside this call. Entering a state doesn't touch the cancelled flag, so a
    // test that enters a cancelled state can still tell whether the dialer called cancel.
    void enter(const LANConnectionState& state) {
        if (handler_) handler_(state);
    }

    bool cancelled = false;

private:
    void serveReads() {
        // Without a cancel one read takes the whole inbox, which ends the loop and leaves later
        // reads queued: with three reads and one answer, two stay waiting. After a cancel every
        // queued read fails, and bytes still in the inbox are no longer handed out.
        while (!reads_.empty() && (!inbox_.empty() || cancelled)) {
            auto completion = std::move(reads_.front());
            reads_.pop_front();
            if (cancelled) {
                later([completion] { completion(std::nullopt, false, LANConnectionError{"cancelled"}); });
            } else {
                later([completion, content = std::exchange(inbox_, {})] { completion(content, false, std::nullopt); });
            }
        }
    }

    const LANEndpoint endpoint_;
    const std::optional<LANConnectionPath> path_;
    const Peer peer_;
    StateUpdateHandler handler_;
    Bytes inbox_;
    std::deque<ReceiveCompletion> reads_;
};

// The live connection, keeping every state it reported.
class ObservedConnection final : public LANConnection {
public:
    explicit ObservedConnection(std::shared_ptr<LANConnection> inner) : inner_(std::move(inner)) {}

    const LANEndpoint& endpoint() const override { return inner_->endpoint(); }
    std::optional<LANConnectionPath> currentPath() const override { return inner_->currentPath(); }
    void setStateUpdateHandler(StateUpdateHandler handler) override {
        // An empty handler is passed on as empty. Wrapped in the lambda below it would look set,
        // and the next state would call an empty function, which throws.
        if (!handler) return inner_->setStateUpdateHandler({});
        inner_->setStateUpdateHandler([this, handler = std::move(handler)](const LANConnectionState& state) {
            // Recorded before the handler runs, so whatever the handler triggers can already see
            // the state.
            states.push_back(state);
            handler(state);
        });
    }
    void start() override { inner_->start(); }
    void send(Bytes content, SendCompletion completion) override {
        inner_->send(std::move(content), std::move(completion));
    }
    void receive(std::size_t minimumLength, std::size_t maximumLength, ReceiveCompletion completion) override {
        inner_->receive(minimumLength, maximumLength, std::move(completion));
    }
    void cancel() override { inner_->cancel(); }

    std::vector<LANConnectionState> states;

private:
    const std::shared_ptr<LANConnection> inner_;
};

LANAdvertisement advertisementAt(LANEndpoint endpoint) {
    return LANAdvertisement(describe(endpoint), NearbyRouteLane::lanRestricted, std::move(endpoint),
                            {{"deviceId", "phone-A"}}, "Phone A");
}

// The tables match the ones the dialers here are built with, so the channel can decode these
// bytes.
Bytes baselineFramed(const WireFrame& frame) {
    return WireCodec::encodeFramedWithTables(frame, WireTableSet::baseline()).value();
}

// Null for an event that isn't a frame, which is why tests assert on it before dereferencing.
const WireFrame* frameOf(const LinkEvent& event) {
    const auto* frame = std::get_if<LinkEvent::Frame>(&event.value);
    return frame ? &frame->frame : nullptr;
}

WireHello controllerHello() {
    // Each call draws a new random id, so a test has to keep the hello it sent in order to compare
    // it with what the phone received.
    return WireHello::make(WireRole::controller, Uuid::random().upperText(), "Stage Left",
                           std::string(WirePlatform::linux), "1.0", {}, std::nullopt, WireProtocol::protocolVersion(),
                           WireProtocol::minProtocolVersion());
}

class NearbyLANDialerTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Connections are let go through posted events.
        drainPostedWork();
    }

    LANDialEventHandler recorder() {
        return [this](LANDialEvent event) { reports.push_back(std::move(event)); };
    }
    bool waitForReport() {
        return waitUntil([this] { return !reports.empty(); }, 10s);
    }
    // The one report's failure; nothing when it was a grant.
    std::optional<LANDialFailure> failure() const {
        // Also nothing when there are no reports or more than one, so comparing with an expected
        // failure checks the count as well.
        if (reports.size() != 1 || !reports.front().failure()) return std::nullopt;
        return *reports.front().failure();
    }

    // A dialer over live connections that the test can watch.
    NearbyLANDialer observingDialer() {
        return NearbyLANDialer(WireTableSet::baseline(), client, [this](const LANEndpoint& endpoint) {
            observed.push_back(std::make_shared<ObservedConnection>(NearbyLANDialer::makeDefaultConnection(endpoint)));
            return observed.back();
        });
    }
    // Every report has come once the connection reported its end and what
    // that posted has run.
    bool waitUntilSettled() {
        // Looks at the last connection made, which is the current dial's, since dial creates its
        // connection before it returns. The result is false when no cancelled state comes within
        // ten seconds.
        const bool ended = waitUntil(
            [this] {
                return !observed.empty() && !observed.back()->states.empty() &&
                       isCancelled(observed.back()->states.back());
            },
            10s);
        drainPostedWork();
        return ended;
    }

    // A dialer over scripted connections.
    NearbyLANDialer scriptedDialer(std::optional<LANConnectionPath> path = std::nullopt,
                                   ScriptedDialConnection::Peer peer = nullptr) {
        // The lambda outlives this call, so it copies the path and the peer. Each connection is
        // also kept in the fixture, which lets a test enter states and read the flag after the
        // dialer has let go of it.
        return NearbyLANDialer(WireTableSet::baseline(), client, [this, path, peer](const LANEndpoint& endpoint) {
            scripted.push_back(std::make_shared<ScriptedDialConnection>(endpoint, path, peer));
            return scripted.back();
        });
    }

    const OperatorIdentity identity = testing::newTestOperator();
    // Declared before the client, whose initializer takes both the identity and the scheduler:
    // members are initialized in declaration order.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<NearbyOperatorAuthorizationClient> client = testing::testAuthorizationClient(identity, scheduler);
    std::vector<LANDialEvent> reports;
    std::vector<std::shared_ptr<ObservedConnection>> observed;
    std::vector<std::shared_ptr<ScriptedDialConnection>> scripted;
};

TEST_F(NearbyLANDialerTest, AuthorizesAPhoneAndHandsOverAChannelThatCarriesItsWire) {
    auto started = SimulatedNearbyPhone::start({.profile = {.deviceId = "phone-A", .deviceName = "Phone A"}});
    ASSERT_TRUE(started.has_value()) << started.error();
    SimulatedNearbyPhone& phone = **started;
    NearbyLANDialer dialer(WireTableSet::baseline(), client);

    // The phone's key as the engine remembers it from an earlier link.
    const auto attempt = dialer.dial({"phone-A", phone.advertisement(), 7, phone.publicKey()}, recorder());
    EXPECT_TRUE(reports.empty()) << "reported inside dial";
    ASSERT_TRUE(waitForReport());
    ASSERT_NE(reports.front().link(), nullptr) << ::testing::PrintToString(*reports.front().failure());
    const LANAuthorizedLink link = *reports.front().link();
    EXPECT_EQ(link.session,
              (NearbyOperatorCommandSession{"phone-A", phone.publicKey(), "session-1", 1, 7, identity.operatorID}));
    EXPECT_EQ(link.host, "127.0.0.1");
    EXPECT_EQ(link.commandPort, phone.commandEndpoint().port);

    std::vector<LinkEvent> events;
    // Set before start, so the phone's hello can't arrive without a handler.
    link.channel->setOnEvent([&](const LinkEvent& event) { events.push_back(event); });
    link.channel->start();
    ASSERT_TRUE(waitUntil([&] { return !events.empty(); }, 5s));
    ASSERT_NE(frameOf(events[0]), nullptr);
    EXPECT_EQ(*frameOf(events[0]), WireFrame{WireFrame::Hello{phone.session(0).hello()}});

    // A cancel after the report leaves the link alone: the phone still answers.
    attempt->cancel();
    const WireHello hello = controllerHello();
    ASSERT_TRUE(link.channel->send(WireFrame{WireFrame::Hello{hello}}));
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }, 5s));
    ASSERT_NE(frameOf(events[1]), nullptr);
    EXPECT_EQ(frameOf(events[1])->type(), WireFrameType::state);
    EXPECT_EQ(phone.session(0).controllerHello(), hello);
    EXPECT_TRUE(phone.isLinkOpen(0));
    EXPECT_EQ(reports.size(), 1u);
    link.channel->cancel();
}

TEST_F(NearbyLANDialerTest, FailsOnceWithWhatEndedTheDial) {
    auto started = SimulatedNearbyPhone::start({.profile = {.deviceId = "phone-A"}});
    ASSERT_TRUE(started.has_value()) << started.error();
    SimulatedNearbyPhone& phone = **started;
    LoopbackTCPPeer closedPort;
    // Same device id but a key of its own, so the mismatch case differs from a good dial only in
    // the key.
    const Bytes anotherPhonesKey = ScriptedNearbyPhone("phone-A").publicKey();
    NearbyLANDialer dialer = observingDialer();

    struct Case {
        const char* name;
        LANEndpoint endpoint;
        std::optional<Bytes> knownKey;
        Conduct conduct;
        // Runs once the phone has the operator's hello.
        std::function<void()> then;
        std::function<bool(const LANDialFailure&)> expected;
    };
    const std::vector<Case> cases{
        {"nothing listens at the port", closedPort.refusingEndpoint(), std::nullopt, Conduct::answer, nullptr,
         [](const LANDialFailure& failure) {
             const auto* transport = failure.get<LANDialFailure::Transport>();
             return transport && !transport->text.empty();
         }},
        {"the phone presents another key than the known one", phone.commandEndpoint(), anotherPhonesKey,
         Conduct::answer, nullptr,
         [&](const LANDialFailure& failure) {
             return failure ==
                    LANDialFailure::authorization(Failure::targetKeyMismatch(anotherPhonesKey, phone.publicKey()));
         }},
        {"the phone never answers", phone.commandEndpoint(), std::nullopt, Conduct::stayMute,
         [&] { scheduler->advance(30); },
         [](const LANDialFailure& failure) {
             return failure == LANDialFailure::authorization(Failure::proofDeadlineExceeded());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        phone.server().setConduct(c.conduct);
        // The count before the dial is the index the next connection will get. The refused dial
        // never reaches the phone, so the key case uses index 0 and the mute case waits on index
        // 1.
        const std::size_t connection = phone.server().connections().size();
        const auto attempt = dialer.dial({"phone-A", advertisementAt(c.endpoint), 1, c.knownKey}, recorder());
        // Advancing the manual clock before the phone has received anything could end the dial at
        // an earlier stage, so the mute case waits for the first bytes. The thirty seconds then
        // pass at once.
        if (c.then) {
            ASSERT_TRUE(
                phone.server().waitUntilConnection(connection, [](const Record& r) { return !r.received.empty(); }));
            c.then();
        }
        ASSERT_TRUE(waitForReport());
        // Waiting for the connection's end before counting catches a second report that the
        // closing might cause.
        ASSERT_TRUE(waitUntilSettled());
        ASSERT_EQ(reports.size(), 1u);
        ASSERT_TRUE(failure().has_value());
        EXPECT_TRUE(c.expected(*failure())) << ::testing::PrintToString(*failure());
    }
    EXPECT_EQ(phone.linkCount(), 0u);
    EXPECT_TRUE(waitUntil([&] { return client->activeAttemptCount() == 0; }, 5s));
}

TEST_F(NearbyLANDialerTest, CancelDuringTheHandshakeReportsOnceAndTellsThePhone) {
    auto started = SimulatedNearbyPhone::start({.profile = {.deviceId = "phone-A"}});
    ASSERT_TRUE(started.has_value()) << started.error();
    SimulatedNearbyPhone& phone = **started;
    // A mute phone holds the handshake open, so the cancel surely falls inside it.
    phone.server().setConduct(Conduct::stayMute);
    NearbyLANDialer dialer = observingDialer();

    const auto attempt = dialer.dial({"phone-A", advertisementAt(phone.commandEndpoint()), 1}, recorder());
    ASSERT_TRUE(phone.server().waitUntilConnection(0, [](const Record& r) { return !r.received.empty(); }));
    attempt->cancel();
    ASSERT_EQ(reports.size(), 1u) << "the cancel reports from inside the call";
    EXPECT_EQ(failure(), LANDialFailure::authorization(Failure::cancelled(Reason::operatorCancelled)));

    // The connection's end and the authorization's own failure come later, and say nothing.
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_TRUE(phone.server().waitUntilConnection(0, [](const Record& r) { return r.controllerClosed; }));
    EXPECT_EQ(phone.server().connections()[0].operatorCancelReason, Reason::operatorCancelled);
    EXPECT_TRUE(waitUntil([&] { return client->activeAttemptCount() == 0; }, 5s));
    drainPostedWork();
    // A second cancel finds the attempt already reported and must add nothing.
    attempt->cancel();
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(NearbyLANDialerTest, FollowsTheConnectionsStatesUntilItReports) {
    const LANConnectionError down{"Network is down"};
    struct Case {
        const char* name;
        std::vector<LANConnectionState> states;
        std::optional<LANDialFailure> report;
        // False when the connection ended by itself, since there is nothing left to take down.
        bool cancelsTheConnection;
    };
    const std::vector<Case> cases{
        {"waiting before the authorization",
         {LANConnectionWaiting{down}},
         LANDialFailure::transport(down.description),
         true},
        {"failed before the authorization",
         {LANConnectionFailed{down}},
         LANDialFailure::transport(down.description),
         true},
        {"cancelled before the authorization",
         {LANConnectionPreparing{}, LANConnectionCancelled{}},
         LANDialFailure::transport("The connection closed."),
         false},
        {"waiting during the authorization", {LANConnectionReady{}, LANConnectionWaiting{down}}, std::nullopt, false},
        {"failed during the authorization",
         {LANConnectionReady{}, LANConnectionFailed{down}},
         LANDialFailure::transport(down.description),
         true},
        {"ready twice", {LANConnectionReady{}, LANConnectionReady{}}, std::nullopt, false},
    };
    // There is no peer, so the authorization stays pending after ready and only the entered states
    // or a cancel can end the dial. Waiting ends it before ready but is tolerated afterwards.
    NearbyLANDialer dialer = scriptedDialer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        const auto attempt =
            dialer.dial({"phone-A", advertisementAt(LANHostPortEndpoint{"10.0.0.7", 4242}), 1}, recorder());
        ScriptedDialConnection& connection = *scripted.back();
        for (const auto& state : c.states) {
            connection.enter(state);
            drainPostedWork();
        }
        if (!c.report) {
            EXPECT_TRUE(reports.empty());
            // Only one authorization runs, whatever the connection repeats.
            EXPECT_EQ(client->activeAttemptCount(), 1u);
            // Cancelling produces the single report that the count below expects in these cases
            // too.
            attempt->cancel();
        }
        // The authorization's failure after a lost connection, if any, has come and gone by now.
        drainPostedWork();
        ASSERT_EQ(reports.size(), 1u);
        if (c.report) {
            EXPECT_EQ(failure(), c.report);
            EXPECT_EQ(connection.cancelled, c.cancelsTheConnection);
        }
        EXPECT_EQ(client->activeAttemptCount(), 0u);
    }
}

TEST_F(NearbyLANDialerTest, TakesTheLinksAddressFromTheConnectionsPathAndItsFirstBytesFromBehindTheResult) {
    const LANHostPortEndpoint reached{"192.168.4.20", 50123};
    const LANHostPortEndpoint dialled{"192.168.4.21", 50124};
    const LANServiceEndpoint service{"Phone A", "_trellimond._tcp", "local", {{"192.168.4.22", 50125}}};
    struct Case {
        const char* name;
        LANEndpoint endpoint;
        std::optional<LANConnectionPath> path;
        std::optional<LANHostPortEndpoint> peer;
    };
    const std::vector<Case> cases{
        {"the path's remote endpoint", service, LANConnectionPath{reached}, reached},
        {"the dialled host and port when there is no path", dialled, std::nullopt, dialled},
        {"a path without a remote endpoint", dialled, LANConnectionPath{}, dialled},
        {"neither", service, std::nullopt, std::nullopt},
    };
    const WireHello phoneHello = WireHello::make(WireRole::phone, "phone-A", "Phone A", "ios", "1.0", {}, std::nullopt,
                                                 WireProtocol::protocolVersion(), WireProtocol::minProtocolVersion());
    const WireFrame pong{WireFrame::Pong{}};
    ScriptedNearbyPhone phone("phone-A");
    ScriptedNearbyPhoneScript script;
    // The hello and the pong go out right behind the accepted result, so the dialer reads them
    // along with it and has to pass them to the channel.
    script.bytesAfterAcceptedResult = baselineFramed(WireFrame{WireFrame::Hello{phoneHello}});
    const Bytes pongBytes = baselineFramed(pong);
    script.bytesAfterAcceptedResult.insert(script.bytesAfterAcceptedResult.end(), pongBytes.begin(), pongBytes.end());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        // Each case gets a fresh handshake. It is shared because the peer function gets copied,
        // and the copies must advance the same handshake.
        auto handshake = std::make_shared<ScriptedNearbyPhone::Connection>(
            phone.connect(NearbyAuthorizationSocketKind::command, script));
        NearbyLANDialer dialer =
            scriptedDialer(c.path, [handshake](ByteView bytes) { return handshake->receive(bytes); });
        const auto attempt = dialer.dial({"phone-A", advertisementAt(c.endpoint), 3}, recorder());
        // A scripted connection does nothing on start, so the dial proceeds only once ready is
        // entered.
        scripted.back()->enter(LANConnectionReady{});
        ASSERT_TRUE(waitForReport());
        ASSERT_NE(reports.front().link(), nullptr) << ::testing::PrintToString(*reports.front().failure());
        const LANAuthorizedLink& link = *reports.front().link();
        EXPECT_EQ(link.host, c.peer ? std::optional(c.peer->host) : std::nullopt);
        EXPECT_EQ(link.commandPort, c.peer ? std::optional(c.peer->port) : std::nullopt);

        // What came behind the result is delivered by start, before any read.
        std::vector<LinkEvent> events;
        link.channel->setOnEvent([&](const LinkEvent& event) { events.push_back(event); });
        link.channel->start();
        // No posted events are dispatched between start and this check, so the frames can only
        // come from bytes already held, in the order they arrived.
        EXPECT_EQ(events, (std::vector<LinkEvent>{LinkEvent::frame(WireFrame{WireFrame::Hello{phoneHello}}),
                                                  LinkEvent::frame(pong)}));

        // The connection now belongs to the channel: later states and a cancel of the attempt say nothing.
        scripted.back()->enter(LANConnectionFailed{{"Network is down"}});
        attempt->cancel();
        drainPostedWork();
        // Closing the connection through the finished attempt would cut a link that its receiver
        // is using.
        EXPECT_FALSE(scripted.back()->cancelled);
        EXPECT_EQ(reports.size(), 1u);
        link.channel->cancel();
    }
}

TEST_F(NearbyLANDialerTest, AnAttemptLetGoOfBeforeItReportsTakesItsConnectionDown) {
    NearbyLANDialer dialer = scriptedDialer();
    auto attempt = dialer.dial({"phone-A", advertisementAt(LANHostPortEndpoint{"10.0.0.7", 4242}), 1}, recorder());
    scripted.back()->enter(LANConnectionReady{});
    drainPostedWork();
    ASSERT_EQ(client->activeAttemptCount(), 1u);

    // Dropping the attempt ends the dial silently, whereas cancel reports operatorCancelled. A
    // caller therefore has to hold the attempt until the report comes.
    attempt.reset();
    drainPostedWork();
    EXPECT_TRUE(scripted.back()->cancelled);
    EXPECT_EQ(client->activeAttemptCount(), 0u);
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace vesk
