/*
 * Runs phone previews against a fake engine, fake video connections and a fake authorizer, so a
 * test decides when a connection is ready, when a grant arrives and how far time moves. A start
 * sends stream commands to the engine and, a moment later, opens a connection through the socket
 * factory; reporting it ready produces an authorization request, and a matching grant makes the
 * receiver adopt the stream. The fixture wires these fakes together and drains the Qt event queue
 * after each step, because part of the work is posted rather than run inline. The tests then
 * follow failures, stale events, dropped links and a hidden monitor along that path.
 */
#include "VideoMonitor/PhonePreviews.hpp"

#include "ControllerCore/Engine/PhoneLinkStatus.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk {
namespace {

const PhoneID phoneA{PhoneID::Route::lan, "phone-a"};
const PhoneID phoneB{PhoneID::Route::lan, "phone-b"};
const PhoneID relayPhone{PhoneID::Route::relay, "peer-1"};

// Reads its time from the scheduler, so one advance moves both the timers and the time that code
// compares them with.
class PreviewsTestClock final : public ControllerClock {
public:
    explicit PreviewsTestClock(std::shared_ptr<ManualScheduler> scheduler) : scheduler_(std::move(scheduler)) {}
    ControllerInstant now() override { return ControllerInstant(scheduler_->now()); }

private:
    std::shared_ptr<ManualScheduler> scheduler_;
};

// The engine as the previews see it: rows, routes, and what was sent.
class FakePreviewsEngine final : public PhonePreviewsEngine {
public:
    struct Sent {
        OperatorIntent intent;
        PhoneID phone;
    };

    // A phone has a snapshot only while it is in previewable, and its link then always reads as
    // connected. The stored flag is passed on as it is.
    std::optional<PhoneSnapshot> phoneSnapshot(const PhoneID& phone) const override {
        const auto found = previewable.find(phone);
        if (found == previewable.end()) return std::nullopt;
        return PhoneSnapshot::make(phone, PhoneLinkStatus{PhoneLinkStatus::Connected{}}, std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt, std::nullopt, found->second, {});
    }
    // Looked up apart from previewable, so a test can give a phone a row without a route, or
    // change the route alone.
    std::optional<PreviewVideoRoute> lanVideoRoute(const PhoneID& phone) const override {
        const auto found = routes.find(phone);
        if (found == routes.end()) return std::nullopt;
        return found->second;
    }
    void requestPreviewRouteRefresh() override { ++refreshes; }
    // Returns the phones unchanged in set order; no two ids are merged into one device here.
    std::vector<PhoneID> oneTargetPerDevice(const std::set<PhoneID>& phones) const override {
        return {phones.begin(), phones.end()};
    }
    // Keeps the commands in sending order and drops the id and the time, which no test compares.
    void sendIntentToPhone(const OperatorIntent& intent, const PhoneID& phone, const Uuid&,
                           ControllerInstant) override {
        sent.push_back({intent, phone});
    }
    void publish() override { ++publishes; }
    // Stays at zero while the scheduler moves; the timing in these tests comes from the clock
    // given to the previews.
    ControllerInstant now() const override { return ControllerInstant(0); }
    std::shared_ptr<VideoAuthorizing> videoAuthorizer() const override { return authorizer; }
    // The callbacks are kept in public fields so a test can call them itself, in place of the
    // engine noticing a dropped link, a ready route or a forgotten phone.
    void setPreviewHooks(PhoneCallback ended, PhoneCallback routeReady, PhoneCallback forgotten) override {
        videoEnded = std::move(ended);
        videoRouteReady = std::move(routeReady);
        videoForgotten = std::move(forgotten);
    }

    // A linked nearby phone with a video route.
    void link(const PhoneID& phone, std::string sessionID = "session-1", std::uint64_t sessionGeneration = 4) {
        previewable[phone] = true;
        NearbyOperatorCommandSession session;
        // The session and the route must belong to the same phone. Its id and generation are what
        // a grant has to repeat later, by default session-1 and 4.
        session.targetDeviceID = phone.value;
        session.commandSessionID = std::move(sessionID);
        session.commandSessionGeneration = sessionGeneration;
        routes[phone] = PreviewVideoRoute{session, "127.0.0.1", 7001};
    }
    void unlink(const PhoneID& phone) {
        previewable.erase(phone);
        routes.erase(phone);
    }
    // Turns the sent intents into short words in sending order. An intent of another kind adds
    // nothing, so the lists compare stream commands only.
    std::vector<std::string> sentKinds() const {
        std::vector<std::string> kinds;
        for (const Sent& each : sent) {
            if (std::holds_alternative<OperatorIntent::StreamQuality>(each.intent.value)) kinds.push_back("quality");
            if (std::holds_alternative<OperatorIntent::StreamStart>(each.intent.value)) kinds.push_back("start");
            if (std::holds_alternative<OperatorIntent::StreamStop>(each.intent.value)) kinds.push_back("stop");
        }
        return kinds;
    }

    std::map<PhoneID, bool> previewable;
    std::map<PhoneID, PreviewVideoRoute> routes;
    std::shared_ptr<VideoAuthorizing> authorizer;
    int refreshes = 0;
    int publishes = 0;
    std::vector<Sent> sent;
    PhoneCallback videoEnded;
    PhoneCallback videoRouteReady;
    PhoneCallback videoForgotten;
};

// A connection the test moves through its states by hand.
class FakeVideoConnection final : public LANConnection {
public:
    explicit FakeVideoConnection(LANEndpoint endpoint) : endpoint_(std::move(endpoint)) {}

    const LANEndpoint& endpoint() const override { return endpoint_; }
    std::optional<LANConnectionPath> currentPath() const override { return std::nullopt; }
    void setStateUpdateHandler(StateUpdateHandler handler) override { handler_ = std::move(handler); }
    void start() override { started = true; }
    // Completes inside the call and without an error, so sending never holds a test up.
    void send(Bytes, SendCompletion completion) override { completion(std::nullopt); }
    // The read is parked and never completed, so no bytes reach the receiver and an authorized
    // stream stays without frames.
    void receive(std::size_t, std::size_t, ReceiveCompletion completion) override {
        reads.push_back(std::move(completion));
    }
    // Only sets the flag. No state is reported back, so a test sees just the states it reports
    // itself.
    void cancel() override { cancelled = true; }

    // Calls the handler directly, before returning. With no handler set the state is dropped.
    void report(const LANConnectionState& state) {
        if (handler_) handler_(state);
    }

    bool started = false;
    bool cancelled = false;
    std::vector<ReceiveCompletion> reads;

private:
    LANEndpoint endpoint_;
    StateUpdateHandler handler_;
};

// Records every video authorization; the test finishes them.
class FakeVideoAuthorizer final : public VideoAuthorizing {
public:
    // Holds what is needed to answer an attempt later, even after the previews have moved on to
    // another one.
    struct Started {
        NearbyOperatorVideoAuthorizationRequest request;
        std::shared_ptr<NearbyAuthorizationTransport> transport;
        EventHandler onEvent;
    };
    std::vector<Started> started;

    // A value left out is copied from the request, so a plain grant matches its attempt. Passing
    // one value makes just that part differ: a session generation of 3 against a request with 4
    // gives a grant for session-1, generation 3, and the right attempt. An index past the recorded
    // attempts throws.
    void grant(std::size_t index, std::optional<std::string> sessionID = std::nullopt,
               std::optional<std::uint64_t> sessionGeneration = std::nullopt,
               std::optional<std::uint64_t> attemptGeneration = std::nullopt) {
        const Started& attempt = started.at(index);
        NearbyOperatorVideoAuthorizationGrant granted{
            sessionID.value_or(attempt.request.commandSession.commandSessionID),
            sessionGeneration.value_or(attempt.request.commandSession.commandSessionGeneration),
            attemptGeneration.value_or(attempt.request.routeAttemptGeneration),
            {}};
        attempt.onEvent({NearbyOperatorVideoAuthorizationOutcome::granted(std::move(granted))});
    }
    void fail(std::size_t index) {
        started.at(index).onEvent({NearbyOperatorVideoAuthorizationOutcome::failed(
            NearbyOperatorAuthorizationFailure::videoRejected(NearbyVideoAuthorizationRejection::sessionUnavailable))});
    }

private:
    // Only records the attempt. Nothing is answered until the test calls grant or fail with its
    // index.
    void startVideoAuthorization(NearbyOperatorVideoAuthorizationRequest request,
                                 std::shared_ptr<NearbyAuthorizationTransport> transport,
                                 EventHandler onEvent) override {
        started.push_back({std::move(request), std::move(transport), std::move(onEvent)});
    }
};

// Handling one event can post another, so the queue is worked through three times to let short
// chains of posted work finish before a test checks the result.
void drainMainThread() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

using Kind = RemoteStreamSession::State::Kind;

// Owns the fakes and the previews under test. The socket factory refers to the fixture through
// this, and members are destroyed in reverse order, so previews stays last: its reference is
// released before the connections list goes away.
struct PreviewsFixture {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<FakePreviewsEngine> engine = std::make_shared<FakePreviewsEngine>();
    std::shared_ptr<FakeVideoAuthorizer> authorizer = std::make_shared<FakeVideoAuthorizer>();
    std::vector<std::shared_ptr<FakeVideoConnection>> connections;
    std::shared_ptr<PhonePreviews> previews;

    PreviewsFixture() {
        // Set before the previews are made, so that the engine has an authorizer to hand out from
        // the start.
        engine->authorizer = authorizer;
        previews = PhonePreviews::make({
            .engine = engine,
            .videoSocketFactory =
                [this](const LANEndpoint& endpoint) {
                    // Each call adds an entry, so the size of the list counts the connection
                    // attempts and the last entry is the newest one.
                    connections.push_back(std::make_shared<FakeVideoConnection>(endpoint));
                    return connections.back();
                },
            .failureText = [](const NearbyOperatorAuthorizationFailure&) { return std::string("Rejected."); },
            .clock = std::make_shared<PreviewsTestClock>(scheduler),
            .scheduler = scheduler,
            .decoderFactory = [] { return std::make_unique<VideoStreamDecoder>(); },
        });
    }

    // Goes through streamSession, so it suits phones that should have a session. To check that a
    // session is gone the tests ask existingSession instead.
    Kind state(const PhoneID& phone) { return previews->streamSession(phone)->state().value().kind; }
    // Runs the timers that fall due, then the work they posted. A step of zero still drains the
    // queue, which is how a test ends the current turn.
    void advance(double seconds) {
        scheduler->advance(seconds);
        drainMainThread();
    }
    // Reaches the newest connection only. A test that needs an older one has to keep it and report
    // on it directly.
    void report(const LANConnectionState& state) {
        connections.back()->report(state);
        drainMainThread();
    }
    // Started, connected and authorized: the receiver holds the stream.
    void stream(const PhoneID& phone) {
        previews->startPreview(phone);
        // The connection is opened by a timer, not by the start itself. 0.2 seconds is long enough
        // for it to exist before the next line reports on it.
        advance(0.2);
        report(LANConnectionReady{});
        // The newest attempt is the one just made ready. If there were none, the index would wrap
        // around and the lookup would throw.
        authorizer->grant(authorizer->started.size() - 1);
        drainMainThread();
    }
};

// Each phone lacks something else: the first is reached by relay, the second has neither row nor
// route, and the third has a row but no route. The same sentence is recorded for each of them, and
// no command goes out.
TEST(PhonePreviewsTests, aPreviewNeedsALinkedNearbyPhoneWithAVideoRoute) {
    PreviewsFixture f;
    f.engine->previewable[phoneB] = true;  // a row without a route
    for (const PhoneID& phone : {relayPhone, phoneA, phoneB}) {
        f.previews->startPreview(phone);
        EXPECT_EQ(f.previews->errorsByPhone().value().at(phone), PhonePreviews::needsLocalNetworkSentence);
    }
    EXPECT_EQ(f.previews->lastError().value(), PhonePreviews::needsLocalNetworkSentence);
    EXPECT_TRUE(f.previews->monitoredPhones().empty());
    EXPECT_TRUE(f.engine->sent.empty());
}

TEST(PhonePreviewsTests, startingSendsTheSettingsThenTheStartAndAnAuthorizedStreamConnects) {
    PreviewsFixture f;
    f.engine->link(phoneA);
    f.previews->startPreview(phoneA);
    // The order matters here: the settings go out ahead of the start.
    EXPECT_EQ(f.engine->sentKinds(), (std::vector<std::string>{"quality", "start"}));
    const auto& quality = std::get<OperatorIntent::StreamQuality>(f.engine->sent.front().intent.value);
    EXPECT_EQ(quality, (OperatorIntent::StreamQuality{540, 10, 35}));
    // Starting asks for a fresh route once, before any connection is tried.
    EXPECT_EQ(f.engine->refreshes, 1);
    EXPECT_EQ(f.state(phoneA), Kind::starting);
    // The engine publishes once for the commands of the turn, after it.
    EXPECT_EQ(f.engine->publishes, 0);
    // Two commands were sent in this turn, yet ending it gives one publish and not two.
    f.advance(0);
    EXPECT_EQ(f.engine->publishes, 1);

    f.advance(0.2);
    ASSERT_EQ(f.connections.size(), 1u);
    EXPECT_TRUE(f.connections[0]->started);
    // The address comes from the route that the engine gave for the phone.
    EXPECT_EQ(f.connections[0]->endpoint(), LANEndpoint(LANHostPortEndpoint{"127.0.0.1", 7001}));
    // A second attempt cannot begin while one is pending.
    EXPECT_FALSE(f.previews->connectVideo(phoneA));
    EXPECT_EQ(f.connections.size(), 1u);

    f.report(LANConnectionReady{});
    ASSERT_EQ(f.authorizer->started.size(), 1u);
    const auto& request = f.authorizer->started[0].request;
    EXPECT_EQ(request.commandSession.commandSessionID, "session-1");
    // The request carries the number of the current attempt, which the grant must repeat to be
    // accepted.
    EXPECT_EQ(request.routeAttemptGeneration, f.previews->attempt(phoneA)->generation);
    // Ready again does not authorize twice.
    f.report(LANConnectionReady{});
    EXPECT_EQ(f.authorizer->started.size(), 1u);

    // The grant repeats the session and attempt of the request, so the stream is adopted. The
    // session then waits for its first frame.
    f.authorizer->grant(0);
    drainMainThread();
    EXPECT_TRUE(f.previews->attempt(phoneA)->adopted);
    EXPECT_TRUE(f.previews->receiver(phoneA)->authorizedStreamID().has_value());
    EXPECT_EQ(f.state(phoneA), Kind::noFramesYet);
    // Connected: no longer waiting to resume, but still monitored as active.
    EXPECT_FALSE(f.previews->isWaitingToResume(phoneA));
    EXPECT_EQ(f.previews->monitoredPhones(), std::set<PhoneID>{phoneA});

    // A stop by the operator sends the command, closes the connection and drops the attempt. It
    // also leaves no wish to resume, so the phone is no longer monitored.
    f.previews->stopPreview(phoneA);
    EXPECT_EQ(f.engine->sentKinds(), (std::vector<std::string>{"quality", "start", "stop"}));
    EXPECT_TRUE(f.connections[0]->cancelled);
    EXPECT_EQ(f.previews->attempt(phoneA), nullptr);
    EXPECT_TRUE(f.previews->monitoredPhones().empty());
}

TEST(PhonePreviewsTests, aGrantForAnotherSessionOrAttemptIsRefusedAndTheConnectionClosed) {
    // An empty value means the grant repeats what the request said.
    struct Case {
        const char* name;
        std::optional<std::string> sessionID;
        std::optional<std::uint64_t> sessionGeneration;
        std::optional<std::uint64_t> attemptGeneration;
    };
    // One value is wrong in each case. The linked session is session-1 with generation 4, so
    // session-2 and generation 3 do not match, and neither does attempt 0.
    const std::vector<Case> cases{
        {"another session", "session-2", std::nullopt, std::nullopt},
        {"the session's previous generation", std::nullopt, 3, std::nullopt},
        {"an earlier attempt", std::nullopt, std::nullopt, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        PreviewsFixture f;
        f.engine->link(phoneA);
        f.previews->startPreview(phoneA);
        // Taken after the start, which has already asked for the route once, so the check below
        // counts only the request caused by the refusal.
        const int refreshesBefore = f.engine->refreshes;
        f.advance(0.2);
        f.report(LANConnectionReady{});
        f.authorizer->grant(0, each.sessionID, each.sessionGeneration, each.attemptGeneration);
        drainMainThread();

        EXPECT_EQ(f.previews->attempt(phoneA), nullptr);
        EXPECT_TRUE(f.connections[0]->cancelled);
        EXPECT_FALSE(f.previews->receiver(phoneA)->authorizedStreamID().has_value());
        EXPECT_EQ(f.previews->errorsByPhone().value().at(phoneA), PhonePreviews::grantMismatchSentence);
        EXPECT_EQ(f.previews->lastError().value(), PhonePreviews::grantMismatchSentence);
        EXPECT_EQ(f.engine->refreshes, refreshesBefore + 1);
        // The session retries within its window.
        EXPECT_EQ(f.state(phoneA), Kind::starting);
        // The refusal ended the attempt but not the session, which opens another connection after
        // a short delay.
        f.advance(0.2);
        EXPECT_EQ(f.connections.size(), 2u);
    }
}

TEST(PhonePreviewsTests, anUnreachableConnectionFailsAtOnceAndTheSessionEndsWithItsText) {
    PreviewsFixture f;
    f.engine->link(phoneA);
    f.previews->startPreview(phoneA);
    // Collects the reasons of failed states only; the states passed through while retrying are
    // left out.
    std::vector<std::string> failures;
    auto subscription =
        f.previews->streamSession(phoneA)->subscribeToState([&](const RemoteStreamSession::State& state) {
            if (state.kind == Kind::failed) failures.push_back(state.failureReason);
        });
    const std::string expected = std::string(PhonePreviews::unreachablePrefix) + "Connection refused";
    f.advance(0.2);
    // A waiting connection is treated as a failure right away instead of being given time to
    // recover, and its reason ends up in the error text.
    f.report(LANConnectionWaiting{{"Connection refused"}});
    EXPECT_EQ(f.previews->errorsByPhone().value().at(phoneA), expected);
    EXPECT_EQ(f.previews->lastError().value(), expected);
    EXPECT_EQ(f.previews->attempt(phoneA), nullptr);
    EXPECT_TRUE(f.connections[0]->cancelled);
    // One request came from the start and one from this first failure.
    EXPECT_EQ(f.engine->refreshes, 2);
    // Refused on every retry until the window closes; the route is asked for once per start.
    while (failures.empty() && f.scheduler->now() < 20) {
        f.advance(0.1);
        // Between two retries there is no attempt, and the last connection in the list is then an
        // old, cancelled one. Reporting on it would test nothing.
        if (f.previews->attempt(phoneA)) f.report(LANConnectionWaiting{{"Connection refused"}});
    }
    // The frame deadline of the start comes first at 15 s.
    EXPECT_EQ(failures,
              std::vector<std::string>{"Could not connect to the VeskPlayer video channel. Stop and try again."});
    EXPECT_EQ(f.engine->refreshes, 2);
}

TEST(PhonePreviewsTests, lateEventsOfAReplacedAttemptChangeNothing) {
    PreviewsFixture f;
    f.engine->link(phoneA);
    f.previews->startPreview(phoneA);
    f.advance(0.2);
    f.report(LANConnectionReady{});
    // Kept because later reports through the fixture go to the newest connection.
    const auto firstConnection = f.connections[0];
    // The first attempt's authorization fails; the session opens a second connection.
    f.authorizer->fail(0);
    drainMainThread();
    EXPECT_EQ(f.previews->lastError().value(), "Rejected.");
    f.advance(0.2);
    ASSERT_EQ(f.connections.size(), 2u);
    // The number tells the second attempt from the first, so the checks below can show that it is
    // still the same one.
    const std::uint64_t second = f.previews->attempt(phoneA)->generation;

    // Both late events use the handlers of the first attempt. The failure must not close the
    // second connection, and the grant must not authorize it.
    firstConnection->report(LANConnectionFailed{{"late"}});
    f.authorizer->grant(0);
    drainMainThread();
    ASSERT_NE(f.previews->attempt(phoneA), nullptr);
    EXPECT_EQ(f.previews->attempt(phoneA)->generation, second);
    EXPECT_FALSE(f.previews->attempt(phoneA)->adopted);
    EXPECT_EQ(f.previews->lastError().value(), "Rejected.");
}

TEST(PhonePreviewsTests, aSuccessfulConnectionClearsThePhonesErrorOnly) {
    PreviewsFixture f;
    f.engine->link(phoneA);
    // This phone is not linked, so its start fails at once and leaves an error that the other
    // phone's success must not remove.
    f.previews->startPreview(phoneB);
    f.previews->startPreview(phoneA);
    f.advance(0.2);
    f.report(LANConnectionWaiting{{"Connection refused"}});
    // The later error is phone A's; phone B's stays in its entry.
    EXPECT_EQ(f.previews->errorsByPhone().value().size(), 2u);
    f.advance(0.2);
    f.report(LANConnectionReady{});
    // Index 0 although this is the second connection: the refused one never became ready, so it
    // never asked for authorization.
    f.authorizer->grant(0);
    drainMainThread();
    EXPECT_EQ(f.previews->errorsByPhone().value(),
              (std::map<PhoneID, std::string>{{phoneB, PhonePreviews::needsLocalNetworkSentence}}));
    // The last error was the one now cleared. It becomes empty and does not fall back to the error
    // still held for the other phone.
    EXPECT_EQ(f.previews->lastError().value(), std::nullopt);
}

TEST(PhonePreviewsTests, disconnectingAnAdoptedStreamClosesItWithoutTellingTheSession) {
    PreviewsFixture f;
    f.engine->link(phoneA);
    f.stream(phoneA);
    ASSERT_EQ(f.state(phoneA), Kind::noFramesYet);
    f.previews->disconnectVideo(phoneA);
    EXPECT_TRUE(f.connections[0]->cancelled);
    EXPECT_EQ(f.previews->attempt(phoneA), nullptr);
    // The state is unchanged because the session was not told, even though its connection is
    // closed.
    EXPECT_EQ(f.state(phoneA), Kind::noFramesYet);

    // A connection that fails after adoption reaches the session through the receiver: it restarts.
    PreviewsFixture g;
    g.engine->link(phoneA);
    g.stream(phoneA);
    g.report(LANConnectionFailed{{"Connection reset by peer"}});
    EXPECT_EQ(g.state(phoneA), Kind::starting);
    // The restart sends the settings and the start again, with no stop in between.
    EXPECT_EQ(g.engine->sentKinds(), (std::vector<std::string>{"quality", "start", "quality", "start"}));
    EXPECT_EQ(g.previews->lastError().value(),
              std::string(PhonePreviews::unreachablePrefix) + "Connection reset by peer");
}

TEST(PhonePreviewsTests, aDroppedLinkResumesAtMostThreeTimesWithoutAConnection) {
    PreviewsFixture f;
    f.engine->link(phoneA);
    f.stream(phoneA);
    // The drop removes the session but keeps the phone as waiting to resume, so it still counts as
    // monitored.
    f.engine->videoEnded(phoneA);
    EXPECT_EQ(f.previews->sessions().existingSession("lan:phone-a"), nullptr);
    EXPECT_EQ(f.previews->monitoredPhones(), std::set<PhoneID>{phoneA});

    // Each ready route uses up one resume, since no connection succeeds in between. The count goes
    // 1, 2, 3.
    for (int resume = 1; resume <= 3; ++resume) {
        f.engine->videoRouteReady(phoneA);
        EXPECT_EQ(f.state(phoneA), Kind::starting);
        EXPECT_EQ(f.previews->automaticResumes(phoneA), resume);
        // The link drops again before the video connected.
        f.engine->videoEnded(phoneA);
    }
    // The fourth ready route starts nothing and also drops the wish, so the phone is no longer
    // monitored.
    f.engine->videoRouteReady(phoneA);
    EXPECT_EQ(f.previews->sessions().existingSession("lan:phone-a"), nullptr);
    EXPECT_TRUE(f.previews->monitoredPhones().empty());

    // A successful connection in between starts the count again.
    PreviewsFixture g;
    g.engine->link(phoneA);
    g.stream(phoneA);
    // Five drops are more than the three resumes allowed in a row. The loop passes only because
    // each connection sets the count from 1 back to 0.
    for (int drop = 0; drop < 5; ++drop) {
        g.engine->videoEnded(phoneA);
        g.engine->videoRouteReady(phoneA);
        g.advance(0.2);
        g.report(LANConnectionReady{});
        g.authorizer->grant(g.authorizer->started.size() - 1);
        drainMainThread();
        EXPECT_EQ(g.state(phoneA), Kind::noFramesYet);
        EXPECT_EQ(g.previews->automaticResumes(phoneA), 0);
    }
}

TEST(PhonePreviewsTests, hidingTheMonitorStopsEveryStreamAndShowingItResumesThem) {
    PreviewsFixture f;
    f.engine->link(phoneA);
    f.engine->link(phoneB);
    f.stream(phoneA);
    f.stream(phoneB);
    // Clears the commands of the two starts, so that the stops can be compared alone.
    f.engine->sent.clear();
    f.previews->suspendForHiddenMonitor();
    EXPECT_EQ(f.engine->sentKinds(), (std::vector<std::string>{"stop", "stop"}));
    // Monitored includes phones that wait to resume, while active covers only those with a running
    // session. Hiding the monitor moves both phones from one to the other.
    EXPECT_EQ(f.previews->monitoredPhones(), (std::set<PhoneID>{phoneA, phoneB}));
    EXPECT_TRUE(f.previews->activePhones().empty());
    // Route-ready calls wait for the panel.
    f.engine->videoRouteReady(phoneA);
    EXPECT_TRUE(f.previews->activePhones().empty());

    f.previews->resumeAfterMonitorShown();
    EXPECT_EQ(f.previews->activePhones(), (std::set<PhoneID>{phoneA, phoneB}));
    // Resuming after the monitor is shown uses up a resume, just as a ready route does.
    EXPECT_EQ(f.previews->automaticResumes(phoneA), 1);
    EXPECT_EQ(f.previews->automaticResumes(phoneB), 1);
}

TEST(PhonePreviewsTests, showingTheMonitorResumesTheTilesOnScreenFirst) {
    PreviewsFixture f;
    std::set<PhoneID> phones;
    std::set<PhoneID> onScreen;
    for (int n = 0; n < 40; ++n) {
        // Numbers from 100 to 139 have equal length, so the names sort as text in number order.
        // The three seen tiles therefore come last and are not in the first slice by chance.
        const PhoneID phone{PhoneID::Route::lan, "phone-" + std::to_string(100 + n)};
        f.engine->link(phone);
        phones.insert(phone);
        // The tiles tell the sessions made for them whether they are seen: the last three are.
        const bool seen = n >= 37;
        f.previews->streamSession(phone)->setShown(seen);
        if (seen) onScreen.insert(phone);
    }
    f.previews->queueResume(phones);
    f.previews->resumeAfterMonitorShown();
    // Read before the queue is drained, so it holds only the slice started inside the call.
    const std::set<PhoneID> first = f.previews->activePhones();
    EXPECT_EQ(first.size(), PhonePreviews::resumesPerTurn);
    // Both sets are sorted by the same order, which std::includes requires.
    EXPECT_TRUE(std::includes(first.begin(), first.end(), onScreen.begin(), onScreen.end()));
    f.advance(0);
    EXPECT_EQ(f.previews->activePhones(), phones);
}

TEST(PhonePreviewsTests, showingTheMonitorResumesManyPreviewsInSlicesThatHidingItEnds) {
    PreviewsFixture f;
    std::set<PhoneID> phones;
    for (int n = 0; n < 40; ++n) {
        const PhoneID phone{PhoneID::Route::lan, "phone-" + std::to_string(100 + n)};
        f.engine->link(phone);
        phones.insert(phone);
    }
    const std::size_t slice = PhonePreviews::resumesPerTurn;
    f.previews->queueResume(phones);
    f.previews->resumeAfterMonitorShown();
    EXPECT_EQ(f.previews->activePhones().size(), slice) << "one slice at once";
    f.advance(0);
    EXPECT_EQ(f.previews->activePhones().size(), phones.size()) << "the rest in later turns";

    // Hidden before the slices are through: nothing more starts.
    f.previews->suspendForHiddenMonitor();
    // The first slice starts inside this call and the rest is posted. Hiding again before the
    // queue is drained must stop the first and cancel the rest, while every phone stays monitored.
    f.previews->resumeAfterMonitorShown();
    f.previews->suspendForHiddenMonitor();
    f.advance(1);
    EXPECT_EQ(f.previews->activePhones().size(), 0u);
    EXPECT_EQ(f.previews->monitoredPhones(), phones);
}

TEST(PhonePreviewsTests, queuedResumesKeepNearbyPhonesOnlyAndWaitForThePanelAndARoute) {
    PreviewsFixture f;
    f.previews->queueResume({relayPhone});
    f.previews->resumeAfterMonitorShown();
    EXPECT_TRUE(f.previews->monitoredPhones().empty());

    // Only the nearby phone is kept. Queueing makes it wait for the monitor to be shown again, so
    // the ready route below does not start it yet.
    f.previews->queueResume({relayPhone, phoneA});
    EXPECT_EQ(f.previews->monitoredPhones(), std::set<PhoneID>{phoneA});
    f.engine->link(phoneA);
    f.engine->videoRouteReady(phoneA);
    EXPECT_TRUE(f.previews->activePhones().empty());
    f.engine->unlink(phoneA);
    // The monitor is shown but the phone has no route, so it keeps waiting. The ready route that
    // follows is then enough to start it.
    f.previews->resumeAfterMonitorShown();
    EXPECT_TRUE(f.previews->activePhones().empty());
    f.engine->link(phoneA);
    f.engine->videoRouteReady(phoneA);
    EXPECT_EQ(f.previews->activePhones(), std::set<PhoneID>{phoneA});

    // Forgetting a phone that waits to resume drops the wish.
    f.previews->queueResume({phoneB});
    f.engine->videoForgotten(phoneB);
    EXPECT_EQ(f.previews->monitoredPhones(), std::set<PhoneID>{phoneA});
}

TEST(PhonePreviewsTests, aFailureAfterARouteRefreshRestartsOnceOnly) {
    PreviewsFixture f;
    f.engine->link(phoneA);
    // No port: no attempt can begin, and the route is looked up again once.
    f.engine->routes[phoneA].port = 0;
    f.previews->startPreview(phoneA);
    int failures = 0;
    auto subscription =
        f.previews->streamSession(phoneA)->subscribeToState([&](const RemoteStreamSession::State& state) {
            if (state.kind == Kind::failed) ++failures;
        });
    f.advance(0.2);
    // One request belongs to the start, the other to the connection that could not begin without a
    // port.
    EXPECT_EQ(f.engine->refreshes, 2);
    // Brings the time to 14.99 seconds, just before the deadline. The next step of 0.02 passes it
    // at 15.01.
    f.advance(14.79);
    EXPECT_EQ(failures, 0);
    // The failure at 15 s is followed by one fresh start, posted rather than run inside it.
    f.advance(0.02);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(f.state(phoneA), Kind::starting);
    // Unlike a restart after a lost connection, this one sends a stop before the new settings and
    // start.
    EXPECT_EQ(f.engine->sentKinds(), (std::vector<std::string>{"quality", "start", "stop", "quality", "start"}));
    // The restarted session runs into its own deadline, and this second failure is final: the
    // further wait changes nothing.
    f.advance(16);
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(f.state(phoneA), Kind::failed);
    f.advance(16);
    EXPECT_EQ(f.state(phoneA), Kind::failed);
    // A new start by the operator may be restarted once more.
    f.previews->startPreview(phoneA);
    f.advance(15.3);
    EXPECT_EQ(failures, 3);
    EXPECT_EQ(f.state(phoneA), Kind::starting);
}

TEST(PhonePreviewsTests, stopAllEndsEverySessionAndForgetsEveryWish) {
    PreviewsFixture f;
    f.engine->link(phoneA);
    f.stream(phoneA);
    // Adds a phone that only waits to resume, so that both a running session and a bare wish have
    // to be cleared.
    f.previews->queueResume({phoneB});
    int changes = 0;
    auto subscription = f.previews->subscribeToChanges([&] { ++changes; });
    f.previews->stopAll();
    EXPECT_TRUE(f.previews->monitoredPhones().empty());
    EXPECT_TRUE(f.connections[0]->cancelled);
    // The session is removed and not just stopped, so it has no receiver left to ask for.
    EXPECT_EQ(f.previews->receiver(phoneA), nullptr);
    // Ending the stream and dropping the wish are announced together, as one change.
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace vesk
