/*
 * Exercises the life of a relay room from claim to end, first over real HTTP and sockets against a
 * local test relay, then over a fake transport that delivers answers and closes in a chosen order.
 * Time comes from a manual clock, so a timeout needs two steps: advance the clock, then tick the
 * client. Messages from the test relay arrive on their own and have to be waited for, whereas the
 * fake transport's callbacks take effect before the call returns. Both fixtures record the
 * client's events in order, and many tests clear that record just before the step they check.
 */
#include "ControllerCore/Link/ControllerClock.hpp"
#include "ControllerCore/Relay/RelayEndpoint.hpp"
#include "ControllerCore/Relay/RelayRoomClient.hpp"
#include "ControllerCore/Relay/RelaySeatChannel.hpp"
#include "ControllerCore/Relay/URLSessionRelayHTTPClient.hpp"
#include "ControllerCore/Relay/URLSessionRelaySocketFactory.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "support/FakeRelayTransport.hpp"
#include "support/QtWait.hpp"
#include "support/TestRelay.hpp"
#include "support/WireExtensionSamples.hpp"
#include "support/WireJSONFromText.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The counters a test needs to wait for the relay's acknowledgements.
struct RelayRoomClientTestAccess {
    // Both counters belong to the current socket: once a dropped socket is replaced, the sent
    // count reads 0 again even if heartbeats had gone out before.
    static std::int64_t heartbeatsSent(const RelayRoomClient& client) { return client.heartbeatsSent_; }
    static std::int64_t heartbeatsAcked(const RelayRoomClient& client) { return client.heartbeatsAcked_; }
};

namespace {

using namespace std::chrono_literals;
using RoomStatus = RelayRoomClient::Status;
using Event = RelayRoomEvent;

constexpr auto networkBound = 10s;
// A fraction that binary floating point holds exactly, so sums such as 120 + 3.25 can be compared
// without rounding trouble. It is also unlike the whole-number delays, so a missing jitter would
// show.
constexpr double fixedJitter = 3.25;

WireFrame roomTestHello() {
    return WireFrame{
        WireFrame::Hello{WireHello::make(WireRole::phone, "PHONE-7", "Phone", "ios", "1", {}, std::nullopt, 1, 1)}};
}

WireFrame roomTestCommand(WireCommand command) {
    return WireFrame{WireFrame::CommandRequest{WireCommandRequest::make(std::move(command))}};
}

// Stands for traffic that is not a setting and must still pass when the send budget runs short.
WireFrame roomTestGo() {
    return roomTestCommand(WireCommand{WireCommand::Go{WireBeatTarget{"beat-1", 1, "rev-1"}}});
}

WireFrame roomTestBrightness() {
    return roomTestCommand(WireCommand{WireCommand::SetBrightness{0.5}});
}

// The parsed command is dereferenced without a check, so the text must be a valid extension
// command.
WireFrame roomTestExtension(const char* text) {
    return WireFrame{WireFrame::ExtCommandRequest{
        {testing::rigTableName, "cmd-1", *WireExtensionCommand::fromJSON(wireJSONFromText(text))}}};
}

// Parsing is told not to throw: malformed text gives a discarded value, which is no object and so
// yields "". A "type" that is present must be a string, because value() throws on any other kind.
std::string roomTestType(const std::string& text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    return json.is_object() ? json.value("type", "") : "";
}

// Runs the client on its real HTTP and socket classes against a relay in the test's control. Only
// the clock and the jitter are replaced, so network behaviour is real while delays can be checked
// to the half second.
class RelayRoomClientOnTestRelay : public ::testing::Test {
protected:
    void SetUp() override {
        client = makeClient(relay.baseURL());
        // The handler is installed before any claim, so the record starts with the very first
        // status change.
        client->setOnEvent([this](const Event& event) { events.push_back(event); });
    }

    std::shared_ptr<RelayRoomClient> makeClient(const std::string& baseURL) {
        return RelayRoomClient::make(RelayEndpoint(baseURL), std::make_shared<URLSessionRelayHTTPClient>(),
                                     std::make_shared<URLSessionRelaySocketFactory>(), clock,
                                     [] { return fixedJitter; });
    }

    // The manual clock stands still during the wait, so a slow network round trip does not count
    // towards the timeouts under test.
    bool waitFor(const std::function<bool()>& condition) { return waitUntil(condition, networkBound); }

    bool waitForStatus(const RoomStatus& status) {
        return waitFor([&] { return client->status() == status; });
    }

    // Waits for the client to go reconnecting with that attempt and checks
    // that the retry lies `delay` seconds ahead.
    void expectReconnect(int attempt, double delay) {
        // ASSERT macros need a function that returns void, and they leave only this helper, not
        // the calling test. The attempt is compared as well, so that a reconnecting status left
        // from an earlier attempt does not end the wait.
        ASSERT_TRUE(waitFor([&] {
            const auto* r = std::get_if<RoomStatus::Reconnecting>(&client->status().value);
            return r != nullptr && r->attempt == attempt;
        })) << "attempt "
            << attempt;
        const auto& reconnecting = std::get<RoomStatus::Reconnecting>(client->status().value);
        // The clock has not moved since the drop was noticed, so the whole delay must still lie
        // ahead.
        EXPECT_DOUBLE_EQ(reconnecting.retryAt.difference(clock->now()), delay) << "attempt " << attempt;
    }

    // Moves the clock to the retry time, checking that the socket does not
    // open a tick earlier.
    void runToRetry() {
        const auto& reconnecting = std::get<RoomStatus::Reconnecting>(client->status().value);
        const double wait = reconnecting.retryAt.difference(clock->now());
        // For a delay of 2 s this goes to 1.5 s, where the client must still be waiting, and then
        // to 2 s, where the tick itself opens the socket.
        clock->advance(wait - 0.5);
        client->tick();
        EXPECT_TRUE(client->status().is<RoomStatus::Reconnecting>());
        clock->advance(0.5);
        client->tick();
        EXPECT_TRUE(client->status().is<RoomStatus::Connecting>());
    }

    // Ticks through the seconds in the engine's 0.5 s steps, letting each
    // heartbeat's acknowledgement arrive while the relay answers.
    void advance(double seconds, bool awaitAcks = true) {
        // Half seconds add up exactly in binary, so advance(20) makes exactly 40 ticks.
        for (double passed = 0; passed < seconds; passed += 0.5) {
            clock->advance(0.5);
            client->tick();
            // Without this wait the manual clock could run 40 s ahead before a real answer came
            // in, and the client would drop a healthy relay as silent. Tests that silence the
            // relay pass false, since their acknowledgements would never come.
            if (awaitAcks) {
                ASSERT_TRUE(waitFor([&] {
                    return RelayRoomClientTestAccess::heartbeatsAcked(*client) ==
                           RelayRoomClientTestAccess::heartbeatsSent(*client);
                }));
            }
        }
    }

    std::string openRoom() {
        client->claimRoom();
        EXPECT_TRUE(waitForStatus(RoomStatus::Open{}));
        // If the room did not open, the failure is already recorded above, and the empty code lets
        // the helper return instead of dereferencing nothing.
        return client->roomCode().value_or("");
    }

    // Waits until the relay has received that many messages of the type, and
    // says whether it has exactly that many.
    bool relayGot(const std::string& code, const std::string& type, std::size_t count) {
        // The result of the wait is dropped on purpose: the comparison below catches too few
        // messages as well as too many. A surplus message is noticed only if it has arrived by
        // then.
        waitFor([&] { return sentOfType(code, type).size() >= count; });
        return sentOfType(code, type).size() == count;
    }

    std::vector<std::string> sentOfType(const std::string& code, const std::string& type) {
        std::vector<std::string> found;
        for (const std::string& text : relay.controllerMessages(code)) {
            if (roomTestType(text) == type) found.push_back(text);
        }
        return found;
    }

    // Searches the whole record since it was last cleared, so an equal event from an earlier step
    // would match as well.
    bool sawEvent(const Event& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }

    std::string joinAndApprove(const std::string& code) {
        const std::string peer = relay.joinPhone(code);
        // approveJoin needs a request the client has already heard, and the relay's copy of the
        // request travels over the socket, so it has to be waited for.
        EXPECT_TRUE(waitFor([&] { return sawEvent(Event::JoinRequested{peer}); }));
        EXPECT_TRUE(client->approveJoin(peer));
        // Waits for the relay's side to show the approval, because a phone is used for traffic
        // right after this. The approve message also counts towards the send budget.
        EXPECT_TRUE(waitFor([&] {
            const auto phone = relay.phone(code, peer);
            return phone && phone->approved;
        }));
        return peer;
    }

    // Members are destroyed in reverse order, so the fixture lets go of the client before the
    // relay it is connected to.
    TestRelay relay;
    std::shared_ptr<ManualControllerClock> clock = std::make_shared<ManualControllerClock>(ControllerInstant(1000));
    std::shared_ptr<RelayRoomClient> client;
    std::vector<Event> events;
};

TEST_F(RelayRoomClientOnTestRelay, ClaimsARoomThatOpens) {
    const std::string code = openRoom();
    EXPECT_TRUE(RelayRoomCode::isCanonical(code));
    EXPECT_EQ(relay.claimCount(), 1);
    EXPECT_EQ(relay.lastClaimBody(), R"({"protocolVersion":1})");
    // The token from the claim's answer is what authorizes the socket, and exactly one upgrade was
    // made.
    EXPECT_EQ(relay.lastUpgradeAuthorizations(), std::vector<std::string>{"Bearer " + client->claim()->token});
    // Comparing the whole list also rules out repeated or additional events on the way to open.
    EXPECT_EQ(events, (std::vector<Event>{Event::StatusChanged{RoomStatus::Claiming{}},
                                          Event::StatusChanged{RoomStatus::Connecting{}},
                                          Event::StatusChanged{RoomStatus::Open{}}}));
    // A room that has just opened does not count as quiet, even before its first heartbeat.
    EXPECT_FALSE(client->isQuiet());
    advance(20);
    // Heartbeats went out and were answered, so the room is not quiet.
    EXPECT_TRUE(relayGot(code, "heartbeat", 1));
    EXPECT_FALSE(client->isQuiet());
}

TEST_F(RelayRoomClientOnTestRelay, RefusedClaimsFailWithTheOperatorsSentence) {
    struct Case {
        TestRelay::Answer answer;
        std::string message;
    };
    // 409 and 429 give the same sentence whatever their Retry-After says. A 201 needs a body that
    // decodes as a claim. Other statuses quote the body's "error" if it is a string, as in
    // "(full)", and otherwise give the number, as in "(HTTP 503)".
    const Case cases[] = {
        {{409, R"({"error":"busy"})", "5"}, "The relay is busy. Try again in a minute."},
        {{429, "", "120"}, "The relay is busy. Try again in a minute."},
        {{201, R"({"code":"0123-4567-89AB","peerId":"C","token":"t"})", {}},
         "The relay answered with an unreadable room."},
        {{201, "", {}}, "The relay answered with an unreadable room."},
        {{500, R"({"error":"full"})", {}}, "The relay refused the room (full)."},
        {{500, "oops", {}}, "The relay refused the room (HTTP 500)."},
        {{503, R"({"error":7})", {}}, "The relay refused the room (HTTP 503)."},
    };
    for (const Case& c : cases) {
        relay.scriptClaimAnswer(c.answer);
        // Cleared in every round, so after the loop the record holds only the last case, which
        // began from the failed state the case before it left.
        events.clear();
        client->claimRoom();
        EXPECT_TRUE(waitForStatus(RoomStatus::Failed{c.message})) << c.answer.status << " " << c.answer.body;
        EXPECT_FALSE(client->claim().has_value());
    }
    // From failed, a new claim first reports the end of the old state.
    EXPECT_EQ(events.front(), Event(Event::StatusChanged{RoomStatus::Ended{}}));
    EXPECT_EQ(events.at(1), Event(Event::StatusChanged{RoomStatus::Claiming{}}));
    // A failed claim is never retried by itself.
    advance(30, false);
    // One claim per case and no socket at all: the 30 s that just passed added nothing.
    EXPECT_EQ(relay.claimCount(), static_cast<int>(std::size(cases)));
    EXPECT_EQ(relay.upgradeCount(), 0);
}

TEST_F(RelayRoomClientOnTestRelay, UnreachableRelayFailsWithTheTransportsText) {
    const std::string base = relay.baseURL();
    relay.stop();
    client->claimRoom();
    ASSERT_TRUE(waitFor([&] { return client->status().is<RoomStatus::Failed>(); }));
    // rfind at position 0 tests for a prefix. The rest of the sentence comes from the transport
    // and is not pinned.
    EXPECT_EQ(std::get<RoomStatus::Failed>(client->status().value).message.rfind("Could not reach the relay: ", 0), 0u);
}

TEST_F(RelayRoomClientOnTestRelay, KilledRelayIsRetriedAtTheSpacingAndTheRoomReopens) {
    // The relay hands out a claim without the client taking part, so the client can resume a room
    // whose relay has never answered it.
    const RelayClaim claim = relay.openRoom();
    relay.stop();
    // A room that never went live: 2, 5, 10, then 15 s.
    client->resumeClaim(claim);
    // Delays grow with the attempt and stay at 15 s from the fourth on.
    const double fresh[] = {2, 5, 10, 15, 15};
    for (int attempt = 1; attempt <= 5; ++attempt) {
        expectReconnect(attempt, fresh[attempt - 1]);
        // The fifth delay is left pending, so that the relay is back before the retry that is
        // meant to succeed.
        if (attempt < 5) runToRetry();
    }
    relay.restart();
    runToRetry();
    ASSERT_TRUE(waitForStatus(RoomStatus::Open{}));

    // A minute live resets the attempts: the next drop waits 2 s again.
    advance(60);
    relay.stop();
    // Attempt 1 with 2 s shows that both the attempt count and the 10 s floor are gone after a
    // minute live.
    expectReconnect(1, 2);
    relay.restart();
    runToRetry();
    ASSERT_TRUE(waitForStatus(RoomStatus::Open{}));

    // A socket that was live for less than a minute: at least the 10 s floor.
    client->resumeClaim(claim);
    ASSERT_TRUE(waitForStatus(RoomStatus::Open{}));
    relay.stop();
    // The floor raises the usual delays without replacing them: 2 and 5 become 10, 10 stays, and
    // 15 is above it already. The failed attempts in between were never live, yet the floor holds
    // through all of them.
    const double floored[] = {10, 10, 10, 15, 15};
    for (int attempt = 1; attempt <= 5; ++attempt) {
        expectReconnect(attempt, floored[attempt - 1]);
        if (attempt < 5) runToRetry();
    }
    relay.restart();
    runToRetry();
    ASSERT_TRUE(waitForStatus(RoomStatus::Open{}));
    EXPECT_EQ(client->roomCode(), claim.code);
}

TEST_F(RelayRoomClientOnTestRelay, RateLimitedUpgradeWaitsAtLeastTheFloorPlusJitter) {
    const std::string code = openRoom();
    advance(60);
    // The wait is the larger of Retry-After and 60 s, capped at the maximum, plus jitter. So "120"
    // gives 123.25 s, while "30" and a missing header both give 63.25 s.
    struct Case {
        std::optional<std::string> retryAfter;
        double wait;
    };
    // A finite but absurd Retry-After waits the cap, not three thousand years.
    const Case cases[] = {{"120", 120 + fixedJitter},
                          {"30", 60 + fixedJitter},
                          {std::nullopt, 60 + fixedJitter},
                          {"99999999999", RelayRoomClient::maximumRetryAfter + fixedJitter}};
    // Counts on through all the cases, because a refused upgrade is a failed attempt like a
    // dropped socket.
    int attempt = 0;
    relay.dropController(code);
    // The room was live for a full minute before the drop, so this first wait is the plain 2 s
    // without the floor.
    expectReconnect(++attempt, 2);
    for (const Case& c : cases) {
        // The refusal must be in place before the clock reaches the retry time, since the socket
        // opens during that step.
        relay.scriptUpgradeRefusal({429, "", c.retryAfter});
        runToRetry();
        expectReconnect(++attempt, c.wait);
        // A path change does not cut the relay's rate limit short.
        client->networkPathChanged();
        EXPECT_TRUE(client->status().is<RoomStatus::Reconnecting>());
    }
    runToRetry();
    ASSERT_TRUE(waitForStatus(RoomStatus::Open{}));
}

TEST_F(RelayRoomClientOnTestRelay, PathChangeWhileReconnectingOpensAtOnce) {
    const std::string code = openRoom();
    relay.dropController(code);
    // Live for less than a minute, so the floor of 10 s applies, and there is a real wait for the
    // path change to cut short.
    expectReconnect(1, 10);
    client->networkPathChanged();
    // Checked without a tick: the path change itself opens the socket.
    EXPECT_TRUE(client->status().is<RoomStatus::Connecting>());
    ASSERT_TRUE(waitForStatus(RoomStatus::Open{}));
}

TEST_F(RelayRoomClientOnTestRelay, SilentRelayIsDroppedAfterFortySeconds) {
    const std::string code = openRoom();
    relay.setAnswering(false);
    // Half a second short of the limit the room is still open, though already reported as quiet,
    // and two heartbeats have gone unanswered. The next half second reaches 40 s and drops the
    // socket.
    advance(39.5, false);
    EXPECT_TRUE(client->isOpen());
    EXPECT_TRUE(client->isQuiet());
    EXPECT_TRUE(relayGot(code, "heartbeat", 2));
    advance(0.5, false);
    expectReconnect(1, 10);
    // The client has to close its socket and not just forget it, or the relay would still count
    // the controller as connected.
    EXPECT_TRUE(waitFor([&] { return !relay.controllerConnected(code); }));
}

TEST_F(RelayRoomClientOnTestRelay, PathProbeNeedsAnAnswerWithinFiveSeconds) {
    const std::string code = openRoom();
    advance(1);
    // Answered: the probe clears and the room stays. The answer must come
    // after the change, so the clock moves on before it is let in.
    client->networkPathChanged();
    clock->advance(0.5);
    // Only 1.5 s have passed since the room opened, too early for a regular heartbeat, so this one
    // was sent by the path change itself.
    EXPECT_TRUE(relayGot(code, "heartbeat", 1));
    ASSERT_TRUE(waitFor([&] { return RelayRoomClientTestAccess::heartbeatsAcked(*client) == 1; }));
    // Goes beyond the 5 s limit of the probe to show that the answer really cancelled it.
    advance(5.5);
    EXPECT_TRUE(client->isOpen());

    // Unanswered: the socket is dropped 5 s after the change.
    relay.setAnswering(false);
    client->networkPathChanged();
    // The second heartbeat is the second probe, as no regular one was due in between.
    EXPECT_TRUE(relayGot(code, "heartbeat", 2));
    // The room survives 4.5 s after the change and is dropped at 5 s, far sooner than the 40 s
    // allowed for plain silence.
    advance(4.5, false);
    EXPECT_TRUE(client->isOpen());
    advance(0.5, false);
    expectReconnect(1, 10);
}

TEST_F(RelayRoomClientOnTestRelay, ApprovedPhoneSpeaksThroughItsSeatChannel) {
    const std::string code = openRoom();
    const std::string peer = joinAndApprove(code);
    ASSERT_TRUE(waitFor([&] { return client->seats().count(peer) == 1; }));
    EXPECT_TRUE(sawEvent(Event::PhoneAvailable{peer}));
    EXPECT_TRUE(client->pendingJoins().empty());

    // The channel gets only a weak reference, so it does not keep the room client alive; the end
    // of this test depends on that.
    auto channel =
        std::make_shared<RelaySeatChannel>(peer, testing::rigTableSet(), std::weak_ptr<RelayRoomClient>(client));
    std::vector<LinkEvent> linkEvents;
    channel->setOnEvent([&](const LinkEvent& event) { linkEvents.push_back(event); });
    // This handler takes the place of the fixture's, so it has to record the events itself. It
    // passes on only this phone's frames, as events for the whole room come through the same
    // handler.
    client->setOnEvent([&](const Event& event) {
        events.push_back(event);
        if (const auto* frame = std::get_if<Event::Frame>(&event.value); frame && frame->from == peer) {
            channel->receiveText(frame->message);
        }
    });
    channel->start();

    const WireFrame hello = roomTestHello();
    relay.phoneSends(code, peer, std::string(textOf(*WireCodec::encode(hello))));
    ASSERT_TRUE(waitFor([&] { return !linkEvents.empty(); }));
    EXPECT_EQ(linkEvents.front(), LinkEvent::frame(hello));

    const WireFrame go = roomTestGo();
    EXPECT_TRUE(channel->send(go));
    EXPECT_TRUE(channel->send(roomTestExtension(R"({"kind":"rigPan","angle":10})")));
    // A nearby-only extension command never leaves for the relay.
    EXPECT_FALSE(channel->send(roomTestExtension(R"({"kind":"rigFeed","on":true})")));
    // The two frames are the go and the rigPan command; the refused rigFeed must not add a third.
    ASSERT_TRUE(waitFor([&] { return relay.phone(code, peer)->frames.size() == 2; }));
    EXPECT_EQ(relay.phone(code, peer)->frames.front(), textOf(*WireCodec::encode(go)));

    // A phone's bytes that are no frame end the channel.
    relay.phoneSends(code, peer, "{not json");
    ASSERT_TRUE(waitFor([&] { return linkEvents.size() == 2; }));
    EXPECT_TRUE(std::holds_alternative<LinkEvent::Undecodable>(linkEvents.back().value));
    // The channel stays closed after the bad text, even for a frame it sent without trouble
    // before.
    EXPECT_FALSE(channel->send(go));

    // Once the room client is gone, the channel sends nothing.
    auto second =
        std::make_shared<RelaySeatChannel>(peer, testing::rigTableSet(), std::weak_ptr<RelayRoomClient>(client));
    // A new channel for the same phone works, so the bad text ended the first channel and not the
    // seat.
    EXPECT_TRUE(second->send(go));
    client.reset();
    EXPECT_FALSE(second->send(go));
}

TEST_F(RelayRoomClientOnTestRelay, DeniedAndUnansweredJoinsEnd) {
    const std::string code = openRoom();
    const std::string denied = relay.joinPhone(code);
    ASSERT_TRUE(waitFor([&] { return sawEvent(Event::JoinRequested{denied}); }));
    EXPECT_TRUE(client->denyJoin(denied));
    // A denial is final: the request is no longer pending, so it cannot be approved afterwards.
    EXPECT_FALSE(client->approveJoin(denied));
    EXPECT_TRUE(sawEvent(Event::SeatRemoved{denied}));
    ASSERT_TRUE(waitFor([&] { return relay.phone(code, denied)->denied; }));
    // The denied phone's later requests are ignored.
    events.clear();
    relay.sendToController(code, R"({"type":"joinRequested","peerId":")" + denied + R"("})");
    // Silence cannot be waited for, so a marker is sent after the ignored request. Messages arrive
    // in order on one socket, so once the marker is seen the request has been handled.
    relay.sendToController(code, R"({"type":"recipient_offline","peerId":"marker"})");
    ASSERT_TRUE(waitFor([&] { return sawEvent(Event::RecipientOffline{"marker"}); }));
    EXPECT_EQ(events, std::vector<Event>{Event::RecipientOffline{"marker"}});

    // An unanswered request runs out after 120 s from its first hearing.
    const std::string ignored = relay.joinPhone(code);
    ASSERT_TRUE(waitFor([&] { return sawEvent(Event::JoinRequested{ignored}); }));
    advance(60);
    // Repeats the request halfway through. If that restarted the 120 s, the expiry at the end
    // would not come; at 119.5 s the request is still pending.
    relay.sendToController(code, R"({"type":"joinRequested","peerId":")" + ignored + R"("})");
    advance(59.5);
    EXPECT_EQ(client->pendingJoins().count(ignored), 1u);
    events.clear();
    advance(0.5);
    // The seat's removal is reported before the expiry, with nothing else in between.
    EXPECT_EQ(events, (std::vector<Event>{Event::SeatRemoved{ignored}, Event::JoinExpired{ignored}}));
    // Running out also sends a reject, so the phone learns that it was turned away.
    EXPECT_TRUE(waitFor([&] { return relay.phone(code, ignored)->denied; }));

    // An approval the relay never confirms is withdrawn after 10 s.
    const std::string unconfirmed = relay.joinPhone(code);
    ASSERT_TRUE(waitFor([&] { return sawEvent(Event::JoinRequested{unconfirmed}); }));
    // Keeps the relay from confirming, so the approval stays open and its 10 s can run out.
    relay.setAnswering(false);
    ASSERT_TRUE(client->approveJoin(unconfirmed));
    advance(9.5, false);
    EXPECT_FALSE(sawEvent(Event::JoinExpired{unconfirmed}));
    advance(0.5, false);
    EXPECT_TRUE(sawEvent(Event::JoinExpired{unconfirmed}));
    EXPECT_EQ(client->seats().count(unconfirmed), 0u);
    // One reject each for the denied, the ignored and the unconfirmed phone. The denied phone's
    // repeated request caused no further one.
    EXPECT_TRUE(relayGot(code, "reject", 3));
}

TEST_F(RelayRoomClientOnTestRelay, OverBudgetSettingsWaitWhileGoStillPasses) {
    const std::string code = openRoom();
    const std::string peer = joinAndApprove(code);
    EXPECT_EQ(client->sendBudgetPerMinute(), 240);
    // The approve counts; 179 frames bring the last minute to 180 sends, three
    // quarters of the budget.
    for (int i = 0; i < 179; ++i) ASSERT_TRUE(client->sendFrame(roomTestGo(), peer, testing::rigTableSet())) << i;
    EXPECT_FALSE(client->maySendSettings());
    EXPECT_FALSE(client->sendFrame(roomTestBrightness(), peer, testing::rigTableSet()));
    EXPECT_FALSE(client->sendFrame(roomTestExtension(R"({"kind":"rigPan","angle":1})"), peer, testing::rigTableSet()));
    EXPECT_TRUE(client->sendFrame(roomTestGo(), peer, testing::rigTableSet()));
    // 179 frames from the loop and the one go after it make 180, so neither of the refused
    // settings reached the phone.
    ASSERT_TRUE(waitFor([&] { return relay.phone(code, peer)->frames.size() == 180; }));

    // A minute later the history is gone and settings go out again.
    advance(60);
    EXPECT_TRUE(client->sendFrame(roomTestBrightness(), peer, testing::rigTableSet()));

    // The relay's rate limit holds settings back for a minute, history or not.
    relay.sendToController(code, R"({"type":"rate_limited"})");
    ASSERT_TRUE(waitFor([&] { return sawEvent(Event::RateLimited{}); }));
    advance(59.5);
    // At 59.5 s the hold is still on although the send history alone would allow the setting, and
    // a go passes all the same. Half a second later the setting goes out.
    EXPECT_FALSE(client->sendFrame(roomTestBrightness(), peer, testing::rigTableSet()));
    EXPECT_TRUE(client->sendFrame(roomTestGo(), peer, testing::rigTableSet()));
    advance(0.5);
    EXPECT_TRUE(client->sendFrame(roomTestBrightness(), peer, testing::rigTableSet()));
}

TEST_F(RelayRoomClientOnTestRelay, ReleaseCompletesAtItsHeartbeatBarrier) {
    const std::string code = openRoom();
    const std::string peer = joinAndApprove(code);
    advance(1);
    events.clear();
    EXPECT_TRUE(client->releaseSeat(peer));
    EXPECT_EQ(client->releasingPeerIds(), std::set<std::string>{peer});
    // A seat being released takes no more frames, even of the kind that passes an exhausted
    // budget.
    EXPECT_FALSE(client->sendFrame(roomTestGo(), peer, testing::rigTableSet()));
    // The fast heartbeat carries the barrier; its acknowledgement completes the release.
    advance(6);
    // A release gets no answer of its own. The client takes it as done when a heartbeat sent after
    // it is acknowledged, and sends that heartbeat early so the wait is only seconds.
    EXPECT_TRUE(client->releasingPeerIds().empty());
    EXPECT_EQ(events, std::vector<Event>{Event::SeatRemoved{peer}});
    EXPECT_TRUE(relay.phone(code, peer)->released);
}

TEST_F(RelayRoomClientOnTestRelay, EndRepeatsUntilTheRelayConfirms) {
    const std::string code = openRoom();
    relay.setAnswering(false);
    std::vector<bool> outcomes;
    client->endRoom([&](bool gone) { outcomes.push_back(gone); });
    EXPECT_TRUE(client->isEnding());
    // This callback stores the opposite of what it is given, so an immediate false shows up as
    // true. If the first callback had been called with false, the list would show that as a false.
    client->endRoom([&](bool gone) { outcomes.push_back(!gone); });
    EXPECT_EQ(outcomes, std::vector<bool>{true});  // the second end got false at once
    outcomes.clear();

    advance(30, false);
    // The end is sent again while the relay stays silent, three times within 30 s, and no
    // heartbeats go out during that time.
    EXPECT_TRUE(relayGot(code, "end", 3));
    EXPECT_TRUE(sentOfType(code, "heartbeat").empty());
    // The silent relay is reconnected to, and the end goes out again there.
    advance(10, false);
    // An unfinished end does not stop reconnecting: after 40 s of silence the socket is dropped as
    // usual, with the 10 s floor.
    expectReconnect(1, 10);
    // Must come before the retry, so that the end sent on the new socket is answered.
    relay.setAnswering(true);
    runToRetry();
    ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_EQ(client->status(), RoomStatus(RoomStatus::Ended{}));
    EXPECT_FALSE(client->claim().has_value());
    // Exactly one more end went out on the new socket, and the relay's confirmation stopped the
    // repeats.
    EXPECT_TRUE(relayGot(code, "end", 4));
}

TEST_F(RelayRoomClientOnTestRelay, RoomGoneOnTheRelayFailsWithoutReconnecting) {
    const std::string code = openRoom();
    const std::string peer = joinAndApprove(code);
    ASSERT_TRUE(waitFor([&] { return sawEvent(Event::PhoneAvailable{peer}); }));
    // "room_end" while not ending is a server close like any other; the
    // relay's refusal of the next socket ends the room.
    relay.closeController(code, 1000, "room_end");
    expectReconnect(1, 10);
    // Set before the retry time is reached, so that the next socket meets the 404. Only this
    // refusal tells the client that the room is gone.
    relay.scriptUpgradeRefusal({404, "", {}});
    events.clear();
    runToRetry();
    ASSERT_TRUE(waitFor([&] { return client->status().is<RoomStatus::Failed>(); }));
    // The seat is removed before the failure is reported, so a handler that reacts to the failed
    // status finds the phones already gone.
    EXPECT_EQ(events,
              (std::vector<Event>{Event::StatusChanged{RoomStatus::Connecting{}}, Event::SeatRemoved{peer},
                                  Event::StatusChanged{RoomStatus::Failed{RelayRoomClient::roomEndedSentence}}}));
    EXPECT_FALSE(client->claim().has_value());
    advance(30, false);
    // The first upgrade opened the room and the second was refused. Another 30 s bring no third,
    // because the claim has been given up.
    EXPECT_EQ(relay.upgradeCount(), 2);
}

// Orderings a live relay cannot be made to produce, on a transport in the test's hand.
class RelayRoomClientOnFakeTransport : public ::testing::Test {
protected:
    void SetUp() override {
        // Without jitter, retry times are whole numbers that can be worked out from the clock's
        // start at 50.
        client =
            RelayRoomClient::make(RelayEndpoint("https://relay.example"), http, sockets, clock, [] { return 0.0; });
        client->setOnEvent([this](const Event& event) { events.push_back(event); });
    }

    // Resuming a claim skips the HTTP step, and the fake factory has its socket ready at once, so
    // no waiting is needed. The events of opening stay in the record until a test clears them.
    std::shared_ptr<testing::FakeRelaySocket> openWith(const std::string& connected) {
        client->resumeClaim(RelayClaim{"0123456789AB", "C1", "secret"});
        const auto socket = sockets->current();
        socket->deliver(connected);
        return socket;
    }

    std::shared_ptr<testing::FakeRelayHTTPClient> http = std::make_shared<testing::FakeRelayHTTPClient>();
    std::shared_ptr<testing::FakeRelaySocketFactory> sockets = std::make_shared<testing::FakeRelaySocketFactory>();
    std::shared_ptr<ManualControllerClock> clock = std::make_shared<ManualControllerClock>(ControllerInstant(50));
    std::shared_ptr<RelayRoomClient> client;
    std::vector<Event> events;
};

TEST_F(RelayRoomClientOnFakeTransport, LateClaimAnswersAndSocketCallbacksChangeNothing) {
    // The second claim replaces the first. The answer to the first, AAAAAAAAAAAA, arrives while
    // the client is still claiming and must not be taken for the second's.
    client->claimRoom();
    client->claimRoom();
    ASSERT_EQ(http->posts.size(), 2u);
    const auto room = [](const char* code) {
        return RelayHTTPResult::Response{
            201, bytesOf(std::string(R"({"code":")") + code + R"(","peerId":"C1","token":"t"})"), {}};
    };
    EXPECT_TRUE(http->answer(room("AAAAAAAAAAAA")));
    EXPECT_TRUE(client->status().is<RoomStatus::Claiming>());
    EXPECT_TRUE(http->answer(room("BBBBBBBBBBBB")));
    EXPECT_EQ(client->roomCode(), "BBBBBBBBBBBB");
    const auto first = sockets->current();
    EXPECT_EQ(first->token, "t");

    client->shutDown();
    // Callbacks already under way may still arrive after shutdown. Neither a "connected" nor a
    // close may bring the room back or start a reconnect.
    first->deliver(R"({"type":"connected","peerId":"C1"})");
    first->fail(RelaySocketClose::Network{"gone"});
    EXPECT_EQ(client->status(), RoomStatus(RoomStatus::Ended{}));
    EXPECT_TRUE(first->closed);
}

TEST_F(RelayRoomClientOnFakeTransport, ConnectedListReconcilesSeatsAndDecisions) {
    const auto socket = openWith(R"({"type":"connected","peerId":"C1"})");
    // Sets up one phone for each situation: P1 approved here, P2 denied, P3 still waiting, and P4
    // connected without a request, as if approved elsewhere.
    for (const char* peer : {"P1", "P2", "P3"}) {
        socket->deliver(std::string(R"({"type":"joinRequested","peerId":")") + peer + R"("})");
    }
    ASSERT_TRUE(client->approveJoin("P1"));
    ASSERT_TRUE(client->denyJoin("P2"));
    socket->deliver(R"({"type":"phoneConnected","peerId":"P4"})");
    events.clear();
    // Cleared so that only messages caused by the next list are compared, not the approve and
    // reject already sent.
    socket->sent.clear();
    // P1 still unapproved on the relay within the window: approved again.
    // P2 denied but listed: rejected again. P3's request is gone with its
    // seat. P4 is listed twice: the first entry wins.
    socket->deliver(
        R"({"type":"connected","peerId":"C1","phones":[)"
        R"({"peerId":"P1","connected":true},{"peerId":"P2","connected":true},)"
        R"({"peerId":"P4","approved":true,"connected":false},{"peerId":"P4","approved":true,"connected":true}]})");
    // The decisions made here win over the relay's list while they are unconfirmed, so they are
    // repeated. P4 needs no message, because the relay lists it as approved.
    EXPECT_EQ(socket->sent,
              (std::vector<std::string>{R"({"peerId":"P1","type":"approve"})", R"({"peerId":"P2","type":"reject"})"}));
    EXPECT_TRUE(client->pendingJoins().empty());
    EXPECT_EQ(client->seats().size(), 2u);
    EXPECT_TRUE(client->seats().at("P1").approved);
    // The first entry says not connected. Had the second one won, P4 would count as connected and
    // no disconnect would be reported.
    EXPECT_FALSE(client->seats().at("P4").connected);
    // P1 was approved here and the relay lists it unapproved: approved again,
    // it is still in the room, so it is reported available, never removed.
    EXPECT_EQ(events, (std::vector<Event>{Event::SeatRemoved{"P3"}, Event::PhoneAvailable{"P1"},
                                          Event::PhoneDisconnected{"P4"}}));

    // A seat approved elsewhere that the relay now lists unapproved is gone.
    events.clear();
    socket->deliver(R"({"type":"connected","peerId":"C1","phones":[{"peerId":"P1","approved":true,"connected":true},)"
                    R"({"peerId":"P4","connected":true}]})");
    // P1 is now confirmed. P4 is treated differently from P1 in the earlier list because no
    // approval for it was given here that could be repeated.
    EXPECT_EQ(events, (std::vector<Event>{Event::SeatRemoved{"P4"}, Event::PhoneAvailable{"P1"}}));
}

TEST_F(RelayRoomClientOnFakeTransport, TheRelaysConfirmationOfAnApprovalOpensNoSecondSeat) {
    const auto socket = openWith(R"({"type":"connected","peerId":"C1"})");
    socket->deliver(R"({"type":"joinRequested","peerId":"P1"})");
    ASSERT_TRUE(client->approveJoin("P1"));
    // The phone is reported available as soon as it is approved, without waiting for the relay.
    EXPECT_EQ(events.back(), Event(Event::PhoneAvailable{"P1"}));
    events.clear();
    socket->deliver(R"({"type":"phoneConnected","peerId":"P1"})");
    // A second report for the same arrival would make the owner open a second channel for one
    // phone.
    EXPECT_TRUE(events.empty());
    // Confirmed now: the phone coming back after it left is available again.
    socket->deliver(R"({"type":"phoneDisconnected","peerId":"P1"})");
    socket->deliver(R"({"type":"phoneConnected","peerId":"P1"})");
    EXPECT_EQ(events, (std::vector<Event>{Event::PhoneDisconnected{"P1"}, Event::PhoneAvailable{"P1"}}));
    // So is a phone whose approval went away with the phone before the relay confirmed it.
    socket->deliver(R"({"type":"joinRequested","peerId":"P2"})");
    ASSERT_TRUE(client->approveJoin("P2"));
    socket->deliver(R"({"type":"phoneDisconnected","peerId":"P2"})");
    events.clear();
    socket->deliver(R"({"type":"phoneConnected","peerId":"P2"})");
    // The disconnect came before any confirmation, so the next connect is a real return and must
    // not be swallowed as the late confirmation of the approval.
    EXPECT_EQ(events, std::vector<Event>{Event::PhoneAvailable{"P2"}});
}

TEST_F(RelayRoomClientOnFakeTransport, NetworkCloseKeepsSeatsButMarksThemDisconnected) {
    const auto socket =
        openWith(R"({"type":"connected","peerId":"C1","phones":[{"peerId":"P1","approved":true,"connected":true}]})");
    events.clear();
    socket->fail(RelaySocketClose::ClosedByServer{1001, "going away"});
    ASSERT_EQ(client->seats().count("P1"), 1u);
    EXPECT_FALSE(client->seats().at("P1").connected);
    // 50 + 10 = 60, the floor for a room live for less than a minute. The status change is the
    // only event: the phones are marked disconnected without an event for each.
    EXPECT_EQ(events, (std::vector<Event>{Event::StatusChanged{RoomStatus::Reconnecting{1, ControllerInstant(60)}}}));
}

TEST_F(RelayRoomClientOnFakeTransport, HeartbeatAcksNeverOutnumberHeartbeats) {
    const auto socket = openWith(R"({"type":"connected","peerId":"C1","phones":[{"peerId":"P1","approved":true}]})");
    // No heartbeat has been sent yet, so these acknowledgements answer nothing. If they were
    // counted, they would complete a later release too early.
    socket->deliver(R"({"type":"heartbeatAck"})");
    socket->deliver(R"({"type":"heartbeatAck"})");
    EXPECT_EQ(RelayRoomClientTestAccess::heartbeatsAcked(*client), 0);
    // A release sent now completes at the first acknowledgement after its barrier, not at a stale one.
    ASSERT_TRUE(client->releaseSeat("P1"));
    EXPECT_EQ(RelayRoomClientTestAccess::heartbeatsSent(*client), 0);
    // Six seconds are enough for the early heartbeat that a pending release asks for. Sending it
    // does not free the seat; only its acknowledgement does.
    clock->advance(6);
    client->tick();
    EXPECT_EQ(RelayRoomClientTestAccess::heartbeatsSent(*client), 1);
    EXPECT_EQ(client->seats().count("P1"), 1u);
    socket->deliver(R"({"type":"heartbeatAck"})");
    EXPECT_EQ(client->seats().count("P1"), 0u);
    // A heartbeat that cannot be sent does not count.
    socket->fail(RelaySocketClose::Network{"x"});
    clock->advance(15);
    // Opens a new socket that the relay has not confirmed yet, so no heartbeat can go out on it.
    // The count reads 0, not the 1 left from the old socket.
    client->networkPathChanged();
    EXPECT_EQ(RelayRoomClientTestAccess::heartbeatsSent(*client), 0);
}

TEST_F(RelayRoomClientOnFakeTransport, SocketNeverConfirmedGivesUpAfterFortySeconds) {
    client->resumeClaim(RelayClaim{"0123456789AB", "C1", "secret"});
    clock->advance(20);
    sockets->current()->deliver("not a message");  // any text counts as hearing from the relay
    // The text arrived at 70, so the 40 s end at 110, not at 90. At 109.5 the client is still
    // connecting.
    clock->advance(39.5);
    client->tick();
    EXPECT_TRUE(client->status().is<RoomStatus::Connecting>());
    clock->advance(0.5);
    client->tick();
    // Dropped at 110 with the retry at 112: the room was never live, so the plain 2 s apply
    // without the floor.
    EXPECT_EQ(client->status(), RoomStatus(RoomStatus::Reconnecting{1, ControllerInstant(112)}));
    EXPECT_TRUE(sockets->sockets.front()->closed);
}

TEST_F(RelayRoomClientOnFakeTransport, ShutDownDuringAnEndCompletesItWithFalse) {
    openWith(R"({"type":"connected","peerId":"C1"})");
    std::vector<bool> outcomes;
    client->endRoom([&](bool gone) { outcomes.push_back(gone); });
    client->shutDown();
    // The relay never confirmed the end, so the waiting callback gets false. It has to be called
    // even so, or its owner would wait forever.
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    client->endRoom([&](bool gone) { outcomes.push_back(gone); });
    // With no room left to end, the callback is called at once with true.
    EXPECT_EQ(outcomes, (std::vector<bool>{false, true}));
}

TEST_F(RelayRoomClientOnFakeTransport, HandlersMayDropTheRoomOrTheClientMidStep) {
    const auto socket = openWith(R"({"type":"connected","peerId":"C1","phones":[)"
                                 R"({"peerId":"P1","approved":true,"connected":true}]})");
    // Shutting down from inside the reconciliation's events ends it, and the
    // events still to come are not reported.
    client->setOnEvent([this](const Event& event) {
        events.push_back(event);
        // Calls back into the client while it is still working through the list. P2 comes after P1
        // in that list and must not be reported once the room has ended.
        if (std::holds_alternative<Event::PhoneAvailable>(event.value)) client->shutDown();
    });
    events.clear();
    socket->deliver(
        R"({"type":"connected","peerId":"C1","phones":[)"
        R"({"peerId":"P1","approved":true,"connected":true},{"peerId":"P2","approved":true,"connected":true}]})");
    EXPECT_EQ(events, (std::vector<Event>{Event::PhoneAvailable{"P1"}, Event::StatusChanged{RoomStatus::Ended{}}}));
    EXPECT_TRUE(socket->closed);

    // The owner may let go of the client while it reports; it lives to the end of the step.
    const auto again = openWith(R"({"type":"connected","peerId":"C1","phones":[{"peerId":"P1","approved":true}]})");
    std::weak_ptr<RelayRoomClient> weak = client;
    client->setOnEvent([this](const Event& event) {
        events.push_back(event);
        // Drops the owner's last reference at the first event, yet the second event still has to
        // arrive, so the client must hold itself alive for the step. Resetting the empty pointer
        // again then does nothing.
        client.reset();
    });
    events.clear();
    again->fail(RelaySocketClose::Unauthorized{});
    // Nothing may hold on to the client after the step, or it would outlive its owner.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(events,
              (std::vector<Event>{Event::SeatRemoved{"P1"},
                                  Event::StatusChanged{RoomStatus::Failed{RelayRoomClient::roomEndedSentence}}}));
}

TEST(RelayReconnectSpacing, FloorStaysUntilAMinuteLive) {
    RelayReconnectSpacing spacing;
    EXPECT_EQ(spacing.floored(2), 2);
    // A negative delay is raised to 0, even when no floor applies.
    EXPECT_EQ(spacing.floored(-1), 0);
    spacing.markLive(ControllerInstant(10));
    // Calling it again does not move the start; otherwise repeated signs of life would keep
    // putting off the full minute.
    spacing.markLive(ControllerInstant(20));
    EXPECT_EQ(spacing.liveSince, ControllerInstant(10));
    EXPECT_EQ(spacing.floored(2), 10);
    EXPECT_EQ(spacing.floored(15), 15);
    // A delay that is not a number gives the floor, so it cannot end up in a retry time.
    EXPECT_EQ(spacing.floored(std::nan("")), 10);
    EXPECT_FALSE(spacing.settleIfStable(ControllerInstant(69.5)));
    // 69.5 is only 59.5 s after the start at 10, so the drop keeps the floor. The next minute is
    // counted afresh from 100 and is complete at exactly 160.
    spacing.markDropped(ControllerInstant(69.5));
    EXPECT_TRUE(spacing.needsFloor);
    EXPECT_FALSE(spacing.liveSince);
    spacing.markLive(ControllerInstant(100));
    EXPECT_TRUE(spacing.settleIfStable(ControllerInstant(160)));
    // Settling is reported once; after that there is nothing left to settle.
    EXPECT_FALSE(spacing.settleIfStable(ControllerInstant(161)));
    EXPECT_EQ(spacing.floored(2), 2);
}

TEST(RelayRoomClientSettings, SettingKindsAreHeldBackFirst) {
    std::set<WireCommandKind> settings;
    // Goes through all the command kinds, so one that newly counts as a setting fails this test
    // until it is added to the list below.
    for (const auto kind : allCases<WireCommandKind>()) {
        if (RelayRoomClient::isSettingKind(kind)) settings.insert(kind);
    }
    using K = WireCommandKind;
    EXPECT_EQ(settings,
              (std::set<K>{K::setRecordFrameRate, K::setBrightness, K::setMute, K::setKeyboardClicks,
                           K::setColorGrading, K::adjustTextScale, K::setVFXMode, K::setVFXSettings, K::keyboard,
                           K::touch, K::streamStart, K::streamStop, K::streamQuality, K::mapsSeek, K::setDisplayName}));
    EXPECT_TRUE(RelayRoomClient::isSettingsFrame(roomTestExtension(R"({"kind":"rigPan","angle":1})")));
    EXPECT_TRUE(RelayRoomClient::isSettingsFrame(roomTestBrightness()));
    EXPECT_FALSE(RelayRoomClient::isSettingsFrame(roomTestGo()));
    // A frame that is no command is never held back as a setting, so a hello passes whatever the
    // budget says.
    EXPECT_FALSE(RelayRoomClient::isSettingsFrame(roomTestHello()));
}

TEST(RelayRoomClientJitter, StaysWithinZeroToFiveSeconds) {
    // The values are random, so many draws are checked against the bounds; both 0 and 5 are
    // allowed.
    for (int i = 0; i < 1000; ++i) {
        const double jitter = RelayRoomClient::randomJitter();
        ASSERT_GE(jitter, 0);
        ASSERT_LE(jitter, 5);
    }
}

}  // namespace
}  // namespace vesk
