/*
 * Runs the relay's HTTP client and its socket against servers on loopback and checks what they
 * report for answers, refusals, closes and limits. Most tests use a scripted test relay; a raw
 * byte server covers malformed or slow HTTP answers, and a last group repeats the basic exchange
 * over TLS. Results come through callbacks that store them in probes, while waitUntil() holds the
 * test until they arrive or a time limit passes. A socket test normally opens a room first, builds
 * a probe with the room's code and token, calls start(), and then waits for two events: the
 * opening and the relay's greeting.
 */
#include "ControllerCore/Relay/RelayClaim.hpp"
#include "ControllerCore/Relay/RelayClientMessage.hpp"
#include "ControllerCore/Relay/RelayEndpoint.hpp"
#include "ControllerCore/Relay/RelayServerMessage.hpp"
#include "ControllerCore/Relay/URLSessionRelayHTTPClient.hpp"
#include "ControllerCore/Relay/URLSessionRelaySocket.hpp"
#include "ControllerCore/Relay/URLSessionRelaySocketFactory.hpp"
#include "support/LiveHeapBytes.hpp"
#include "support/LoopbackTCPPeer.hpp"
#include "support/QtWait.hpp"
#include "support/TemporaryFolder.hpp"
#include "support/TestCertificates.hpp"
#include "support/TestRelay.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// An upper limit for a wait, not a delay: waitUntil() returns as soon as its condition holds, so
// passing tests finish much sooner.
constexpr auto networkBound = 10s;

// Waits for one post's result.
std::optional<RelayHTTPResult> postAndWait(RelayHTTPClient& client, const QUrl& url, Bytes body) {
    // The result is shared with the callback because an answer may come after this function has
    // given up and returned. The callback then still writes to live memory.
    auto result = std::make_shared<std::optional<RelayHTTPResult>>();
    client.post(url, std::move(body), [result](RelayHTTPResult answer) { *result = std::move(answer); });
    waitUntil([&] { return result->has_value(); }, networkBound);
    // Stays empty when no answer came in time, which responseOf() and isFailure() both treat as a
    // test failure or a non-match.
    return *result;
}

// Records a failure and returns a default response instead of stopping, so the caller's own
// comparisons still run and show what was missing.
RelayHTTPResult::Response responseOf(const std::optional<RelayHTTPResult>& result) {
    if (!result) {
        ADD_FAILURE() << "no result";
        return {};
    }
    const auto* response = std::get_if<RelayHTTPResult::Response>(&result->value);
    if (response == nullptr) {
        ADD_FAILURE() << "failure: " << std::get<RelayHTTPResult::Failure>(result->value).text;
        return {};
    }
    return *response;
}

// A missing result does not count as a failure, so a post that hangs cannot pass for one that was
// refused.
bool isFailure(const std::optional<RelayHTTPResult>& result) {
    return result && std::holds_alternative<RelayHTTPResult::Failure>(result->value);
}

// Everything a socket reported, in order: "open", the texts, and its closes.
struct SocketProbe {
    // Since "open" takes index 0, the relay's first text is at index 1 and the tests' indexes are
    // shifted by one.
    std::vector<std::string> events;
    std::vector<RelaySocketClose> closes;
    std::shared_ptr<RelaySocket> socket;

    // The handlers are set before the test calls start(), so no early event is missed. They
    // capture this, so the probe must not be moved or copied while its socket lives.
    SocketProbe(RelaySocketFactory& factory, const QUrl& url, const std::string& token)
        : socket(factory.makeSocket(url, token)) {
        socket->setOnOpen([this] { events.push_back("open"); });
        socket->setOnText([this](const std::string& text) { events.push_back(text); });
        socket->setOnClose([this](const RelaySocketClose& close) { closes.push_back(close); });
    }

    // A close also ends the wait, so a refused socket is noticed at once instead of after ten
    // seconds. The second check then returns false if too few events had come before that close.
    bool waitForEvents(std::size_t count) {
        return waitUntil([&] { return events.size() >= count || !closes.empty(); }, networkBound) &&
               events.size() >= count;
    }
    bool waitForClose() {
        return waitUntil([&] { return !closes.empty(); }, networkBound);
    }
    // An index past the end gives no message, so a comparison fails cleanly instead of reading
    // outside the vector.
    std::optional<RelayServerMessage> message(std::size_t index) const {
        if (index >= events.size()) return std::nullopt;
        return RelayServerMessage::fromText(events[index]);
    }
};

class RelayTransport : public ::testing::Test {
protected:
    // The relay is declared first and therefore destroyed last, after the HTTP client and the
    // socket factory that talk to it. Each test gets a new relay, so its counters start afresh.
    TestRelay relay;
    URLSessionRelayHTTPClient http;
    URLSessionRelaySocketFactory sockets;

    RelayEndpoint endpoint() const { return RelayEndpoint(relay.baseURL()); }
};

// Digits with an optional fraction are accepted, and a fraction needs digits on both sides of the
// point. Signs, spaces, exponents, hex and HTTP dates give no value. The 400 nines have the right
// form but exceed what a double can hold, so they are refused as well.
TEST(RelayHTTPResult, RetryAfterCountsOnlyFiniteNonNegativePlainDecimals) {
    struct Case {
        std::string value;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"30", 30.0},          {"2.5", 2.5},  {"0", 0.0},          {"007", 7.0},
        {" 30", std::nullopt}, {"30 ", std::nullopt}, {"", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt}, {"-1", std::nullopt},  {"+1", std::nullopt}, {"1e999", std::nullopt},
        {"1e3", std::nullopt}, {".5", std::nullopt},  {"5.", std::nullopt}, {"0x10", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {std::string(400, '9'), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(RelayHTTPResult::retryAfterSeconds(c.value), c.seconds) << c.value;
}

TEST_F(RelayTransport, ClaimPostGivesTheRelaysAnswer) {
    const auto result = postAndWait(http, endpoint().claimURL(), RelayClaim::requestBody());
    const auto response = responseOf(result);
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.retryAfter, std::nullopt);
    const auto claim = RelayClaim::fromJSON(response.body);
    ASSERT_TRUE(claim.has_value());
    // The code is checked for its canonical form rather than a value, since the relay chooses it.
    // The body and content type are checked from the relay's side, as they actually arrived.
    EXPECT_TRUE(RelayRoomCode::isCanonical(claim->code));
    EXPECT_EQ(relay.lastClaimBody(), R"({"protocolVersion":1})");
    EXPECT_EQ(relay.lastClaimContentType(), "application/json");
}

// A status such as 429 or 500 is still a response, not a transport failure, so the caller can act
// on it. An unusable Retry-After is left out without spoiling the rest of the answer.
TEST_F(RelayTransport, EveryStatusIsAnAnswerWithItsBodyAndRetryAfter) {
    struct Case {
        TestRelay::Answer answer;
        std::optional<double> retryAfter;
    };
    const Case cases[] = {
        {{201, "", std::nullopt}, std::nullopt},
        {{429, R"({"error":"busy"})", "30"}, 30.0},
        {{409, R"({"error":"busy"})", "2.5"}, 2.5},
        {{429, "", "1e999"}, std::nullopt},
        {{503, "", "Wed, 21 Oct 2015 07:28:00 GMT"}, std::nullopt},
        {{401, R"({"error":"nope"})", std::nullopt}, std::nullopt},
        {{404, "", std::nullopt}, std::nullopt},
        {{500, "oops", std::nullopt}, std::nullopt},
    };
    // The answers are queued up front and used in order, so the second loop must post once per
    // case in the same order.
    for (const Case& c : cases) relay.scriptClaimAnswer(c.answer);
    for (const Case& c : cases) {
        const auto response = responseOf(postAndWait(http, endpoint().claimURL(), RelayClaim::requestBody()));
        EXPECT_EQ(response.status, c.answer.status);
        EXPECT_EQ(textOf(response.body), c.answer.body) << c.answer.status;
        EXPECT_EQ(response.retryAfter, c.retryAfter) << c.answer.status;
    }
}

TEST_F(RelayTransport, PostFailsWithoutAnAnswerOrWithOneTooLarge) {
    LoopbackTCPPeer refusing;
    // Nothing answers at this address, so the post has to end in a failure rather than a response
    // with a status.
    const LANHostPortEndpoint nowhere = refusing.refusingEndpoint();
    const QUrl unreachable(QString::fromStdString("http://" + nowhere.host + ":" + std::to_string(nowhere.port) + "/claim"));
    EXPECT_TRUE(isFailure(postAndWait(http, unreachable, RelayClaim::requestBody())));

    // One byte over the limit fails the whole post, status included, while the answer below with
    // exactly the limit arrives complete. Together they fix the limit as inclusive.
    relay.scriptClaimAnswer({201, std::string(URLSessionRelayHTTPClient::maxAnswerBytes + 1, 'x'), std::nullopt});
    const auto tooLarge = postAndWait(http, endpoint().claimURL(), RelayClaim::requestBody());
    ASSERT_TRUE(isFailure(tooLarge));
    EXPECT_EQ(std::get<RelayHTTPResult::Failure>(tooLarge->value).text, "The relay's answer is too large.");

    relay.scriptClaimAnswer({201, std::string(URLSessionRelayHTTPClient::maxAnswerBytes, 'x'), std::nullopt});
    EXPECT_EQ(responseOf(postAndWait(http, endpoint().claimURL(), RelayClaim::requestBody())).body.size(),
              static_cast<std::size_t>(URLSessionRelayHTTPClient::maxAnswerBytes));
}

// A relay of raw bytes on loopback for the answers the test relay would never
// give: it reads the claim post whole, then answers with what the test writes.
struct HostileRelay {
    LoopbackTCPPeer peer;

    // EXPECT rather than ASSERT, because a fatal GoogleTest assertion returns from the function
    // and cannot be used in a constructor.
    HostileRelay() { EXPECT_TRUE(peer.listen()); }

    QUrl claimURL() const {
        const LANHostPortEndpoint at = peer.endpoint();
        return QUrl(QString::fromStdString("http://" + at.host + ":" + std::to_string(at.port) + "/claim"));
    }

    // Accepts the post and reads it up to the end of its body.
    bool takePost() {
        if (!peer.accept()) return false;
        std::string head;
        // Reading one byte at a time stops exactly after the blank line, so no part of the body is
        // swallowed before its length is known.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const auto byte = peer.read(1);
            if (!byte) return false;
            head.push_back(static_cast<char>(byte->front()));
        }
        // Without this field the post is taken to have no body. Otherwise 16 characters, the
        // length of "Content-Length: ", are skipped, and stoul() stops at the carriage return
        // after the digits.
        const auto length = head.find("Content-Length: ");
        if (length == std::string::npos) return true;
        return peer.read(std::stoul(head.substr(length + 16))).has_value();
    }

    void write(const std::string& text) { peer.write(bytesOf(text)); }
};

// A post whose result the test awaits while it drives the scheduler.
struct PendingPost {
    std::shared_ptr<std::optional<RelayHTTPResult>> result = std::make_shared<std::optional<RelayHTTPResult>>();

    PendingPost(RelayHTTPClient& client, const QUrl& url) {
        // The callback holds its own reference to the result instead of the probe's address, so an
        // answer that comes after the probe is gone does no damage.
        client.post(url, RelayClaim::requestBody(), [result = result](RelayHTTPResult answer) { *result = std::move(answer); });
    }
    bool waitForResult() { return waitUntil([&] { return result->has_value(); }, networkBound); }
    std::string failureText() const {
        // Returns a fixed text both when nothing has arrived and when the post was answered, so a
        // comparison with an expected failure text fails in either case.
        const auto* failure = result->has_value() ? std::get_if<RelayHTTPResult::Failure>(&(*result)->value) : nullptr;
        return failure != nullptr ? failure->text : "no failure";
    }
};

TEST(RelayHTTPClientDeadline, ADrippingAnswerFailsFifteenSecondsAfterThePost) {
    // The client takes its time from this scheduler, so fifteen seconds pass in test steps and the
    // boundary can be hit to the millisecond.
    const auto scheduler = std::make_shared<ManualScheduler>();
    URLSessionRelayHTTPClient http({}, scheduler);
    HostileRelay hostile;
    PendingPost post(http, hostile.claimURL());
    ASSERT_TRUE(hostile.takePost());
    // One byte a second keeps a connection busy, but not the post alive.
    const std::string answer = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n{}";
    // Fifteen bytes go out, "HTTP/1.1 201 Cr", so even the status line is incomplete when the
    // deadline comes.
    for (int second = 0; second < 15; ++second) {
        hostile.write(answer.substr(static_cast<std::size_t>(second), 1));
        // The condition is never true, so this simply gives the byte 20 ms of real time to reach
        // the client before the test clock moves.
        waitUntil([] { return false; }, 20ms);
        // Fourteen steps of 1 s and one of 0.999 s reach 14.999 s, the last moment at which the
        // post must still be pending.
        scheduler->advance(second == 14 ? 0.999 : 1);
        EXPECT_FALSE(post.result->has_value()) << "after " << second + 1 << " s";
    }
    scheduler->advance(0.001);
    // Checked without waiting: the failure has to be delivered by the advance to 15 s itself.
    ASSERT_TRUE(post.result->has_value());
    EXPECT_EQ(post.failureText(), "The request timed out.");
    // The rest of the answer changes nothing.
    hostile.write(answer.substr(15));
    waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(post.failureText(), "The request timed out.");
}

TEST(RelayHTTPClientLimits, TheAnswersHeaderSectionIsCappedAsItsBodyIs) {
    URLSessionRelayHTTPClient http;
    // The status line, the fields and the blank line after them, padded to `size` bytes.
    const auto answerWithHeader = [](std::size_t size) {
        const std::string start = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\nX-Padding: ";
        const std::string end = "\r\n\r\n";
        // The fixed text is 52 bytes before the padding and 4 after it, so a size of 100 gives 44
        // padding characters. The size must be at least 56, or the unsigned subtraction wraps
        // round.
        return start + std::string(size - start.size() - end.size(), 'p') + end + "{}";
    };
    struct Case {
        std::size_t headerBytes;
        bool answered;
    };
    // The limit itself is accepted and one byte more is refused. The 64 MiB header shows that a
    // huge one ends in the same failure.
    const Case cases[] = {{URLSessionRelayHTTPClient::maxHeaderBytes, true},
                          {URLSessionRelayHTTPClient::maxHeaderBytes + 1, false},
                          {64u << 20, false}};
    for (const Case& c : cases) {
        HostileRelay hostile;
        PendingPost post(http, hostile.claimURL());
        ASSERT_TRUE(hostile.takePost());
        hostile.write(answerWithHeader(c.headerBytes));
        ASSERT_TRUE(post.waitForResult()) << c.headerBytes;
        if (c.answered) {
            EXPECT_EQ(responseOf(*post.result).status, 201);
        } else {
            EXPECT_EQ(post.failureText(), "The relay's answer is too large.") << c.headerBytes;
        }
    }
}

// The raw server takes the first post and answers with a redirect; the test relay is the target.
// Its claim count then tells whether a second post was really made, which the status alone would
// not prove.
TEST_F(RelayTransport, RedirectsAreFollowedOnlyWhereTheFirstAddressCouldHaveGone) {
    struct Case {
        std::string status;
        std::string location;
        // The answer's status, or none for a failure with that text.
        std::optional<int> answered;
        std::string failure;
    };
    const std::string relayClaim = endpoint().claimURL().toString().toStdString();
    const Case cases[] = {
        {"307 Temporary Redirect", relayClaim, 201, ""},
        {"308 Permanent Redirect", relayClaim, 201, ""},
        // Plain http to another host: the answer would carry the room's token in the clear.
        {"307 Temporary Redirect", "http://relay.example/claim", std::nullopt,
         "The relay redirected to an address that does not use https."},
        {"308 Permanent Redirect", "ws://127.0.0.1/claim", std::nullopt,
         "The relay redirected to an address that does not use https."},
        // Only the redirects that keep the post as it is are followed.
        {"302 Found", relayClaim, 302, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status + " to " + c.location);
        // One relay serves the whole loop, so its count carries over from earlier cases and is
        // compared with the value before this one.
        const int claimsBefore = relay.claimCount();
        HostileRelay hostile;
        PendingPost post(http, hostile.claimURL());
        ASSERT_TRUE(hostile.takePost());
        hostile.write("HTTP/1.1 " + c.status + "\r\nLocation: " + c.location + "\r\nContent-Length: 0\r\n\r\n");
        ASSERT_TRUE(post.waitForResult());
        if (c.answered) {
            EXPECT_EQ(responseOf(*post.result).status, *c.answered);
        } else {
            EXPECT_EQ(post.failureText(), c.failure);
        }
        // An empty optional compares unequal to 201, so refused redirects count as not followed,
        // and so does the 302 that is handed back as the answer.
        const bool followed = c.answered == 201;
        EXPECT_EQ(relay.claimCount(), claimsBefore + (followed ? 1 : 0));
        if (followed) {
            EXPECT_EQ(relay.lastClaimBody(), R"({"protocolVersion":1})");
        }
    }
}

// Other tests here use plain http and ws on loopback, so it is the host that makes the difference.
// Both clients must refuse by themselves, with their own message, and the socket must not report
// an opening first.
TEST_F(RelayTransport, PlainTransportIsRefusedOffLoopbackBeforeAnythingIsSent) {
    const auto post = postAndWait(http, QUrl("http://relay.example/claim"), RelayClaim::requestBody());
    ASSERT_TRUE(isFailure(post));
    EXPECT_EQ(std::get<RelayHTTPResult::Failure>(post->value).text, "The relay address must use https.");

    SocketProbe probe(sockets, QUrl("ws://relay.example/room?code=0123456789AB"), "token");
    probe.socket->start();
    ASSERT_TRUE(probe.waitForClose());
    EXPECT_EQ(probe.closes, std::vector<RelaySocketClose>{RelaySocketClose::Network{"The relay address must use wss."}});
    EXPECT_TRUE(probe.events.empty());
}

TEST_F(RelayTransport, SocketOpensAtItsFirstMessageAndCarriesTextsBothWays) {
    const RelayClaim claim = relay.openRoom();
    SocketProbe probe(sockets, endpoint().socketURL(claim.code), claim.token);
    probe.socket->start();
    // The opening and the greeting are awaited together. The greeting carries the room's own peer
    // id and an empty seat list, as no phone has joined.
    ASSERT_TRUE(probe.waitForEvents(2));
    EXPECT_EQ(probe.events[0], "open");
    EXPECT_EQ(probe.message(1), std::optional<RelayServerMessage>(RelayServerMessage::Connected{claim.peerId, {}}));
    EXPECT_EQ(relay.lastUpgradeAuthorizations(), std::vector<std::string>{"Bearer " + claim.token});

    // A message that is not text is dropped; the next text comes through alone.
    relay.sendBinaryToController(claim.code, "\x01\x02");
    relay.sendToController(claim.code, R"({"type":"rate_limited"})");
    probe.socket->send(RelayClientMessage(RelayClientMessage::Heartbeat{}).encodedText());
    // Four events are the opening, the greeting, the rate-limit text and the heartbeat's answer.
    // Had the binary message been reported, it would sit at index 2 and the checks below would
    // fail.
    ASSERT_TRUE(probe.waitForEvents(4));
    EXPECT_EQ(probe.events[2], R"({"type":"rate_limited"})");
    EXPECT_EQ(probe.message(3), std::optional<RelayServerMessage>(RelayServerMessage::HeartbeatAck{}));
    EXPECT_EQ(relay.controllerMessages(claim.code), std::vector<std::string>{R"({"type":"heartbeat"})"});

    // The owner's close reports nothing and ends the connection.
    probe.socket->close();
    // The relay must have seen the connection end before the next text is sent, so that text tests
    // a closed socket and not one still closing.
    EXPECT_TRUE(waitUntil([&] { return !relay.controllerConnected(claim.code); }, networkBound));
    relay.sendToController(claim.code, R"({"type":"ended"})");
    EXPECT_TRUE(probe.closes.empty());
    EXPECT_EQ(probe.events.size(), 4u);
}

TEST_F(RelayTransport, SendsBeforeTheUpgradeGoOutInOrderOnceOpen) {
    const RelayClaim claim = relay.openRoom();
    SocketProbe probe(sockets, endpoint().socketURL(claim.code), claim.token);
    // This text is handed over before start(), the next one after it but before the upgrade can
    // have finished. Both must be kept and sent in that order.
    probe.socket->send(R"({"peerId":"P1","type":"approve"})");
    probe.socket->start();
    probe.socket->send(R"({"type":"heartbeat"})");
    ASSERT_TRUE(waitUntil([&] { return relay.controllerMessages(claim.code).size() == 2; }, networkBound));
    EXPECT_EQ(relay.controllerMessages(claim.code),
              (std::vector<std::string>{R"({"peerId":"P1","type":"approve"})", R"({"type":"heartbeat"})"}));
}

TEST_F(RelayTransport, RefusedUpgradesMapToTheirCloses) {
    const RelayClaim claim = relay.openRoom();
    struct Case {
        std::optional<TestRelay::Answer> scripted;
        std::string code;
        std::string token;
        RelaySocketClose expected;
    };
    // Scripted rows make the relay refuse with a given status; rows without a script let it judge
    // a wrong token or an unknown code itself. A 429 keeps its Retry-After only when that is a
    // usable number, so "inf" still means rate limited but with no time.
    const Case cases[] = {
        {TestRelay::Answer{429, "", "30"}, claim.code, claim.token, RelaySocketClose::RateLimited{30.0}},
        {TestRelay::Answer{429, "", "inf"}, claim.code, claim.token, RelaySocketClose::RateLimited{std::nullopt}},
        {TestRelay::Answer{429, "", std::nullopt}, claim.code, claim.token, RelaySocketClose::RateLimited{std::nullopt}},
        {std::nullopt, claim.code, "wrong-token", RelaySocketClose::Unauthorized{}},
        {std::nullopt, "FFFFFFFFFFFF", claim.token, RelaySocketClose::NotFound{}},
        {TestRelay::Answer{401, "", std::nullopt}, claim.code, claim.token, RelaySocketClose::Unauthorized{}},
        {TestRelay::Answer{404, "", std::nullopt}, claim.code, claim.token, RelaySocketClose::NotFound{}},
    };
    for (const Case& c : cases) {
        if (c.scripted) relay.scriptUpgradeRefusal(*c.scripted);
        SocketProbe probe(sockets, endpoint().socketURL(c.code), c.token);
        probe.socket->start();
        ASSERT_TRUE(probe.waitForClose());
        EXPECT_EQ(probe.closes, std::vector<RelaySocketClose>{c.expected});
        // A refused upgrade must not look like a connection that opened and then closed.
        EXPECT_TRUE(probe.events.empty());
    }

    // Any other refusal is a network failure.
    relay.scriptUpgradeRefusal({500, "", std::nullopt});
    SocketProbe probe(sockets, endpoint().socketURL(claim.code), claim.token);
    probe.socket->start();
    ASSERT_TRUE(probe.waitForClose());
    ASSERT_EQ(probe.closes.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<RelaySocketClose::Network>(probe.closes[0].value));
}

TEST_F(RelayTransport, ServerCloseGivesItsCodeAndReason) {
    const RelayClaim claim = relay.openRoom();
    SocketProbe probe(sockets, endpoint().socketURL(claim.code), claim.token);
    probe.socket->start();
    ASSERT_TRUE(probe.waitForEvents(2));
    // A code outside the normal range shows that the code and reason are passed on as sent, not
    // turned into a general network failure.
    relay.closeController(claim.code, 4000, "room_end");
    ASSERT_TRUE(probe.waitForClose());
    EXPECT_EQ(probe.closes, (std::vector<RelaySocketClose>{RelaySocketClose::ClosedByServer{4000, "room_end"}}));

    // "end" is answered with "ended" and a close whose reason ends the room.
    const RelayClaim second = relay.openRoom();
    SocketProbe ended(sockets, endpoint().socketURL(second.code), second.token);
    ended.socket->start();
    ASSERT_TRUE(ended.waitForEvents(2));
    ended.socket->send(RelayClientMessage(RelayClientMessage::End{}).encodedText());
    ASSERT_TRUE(ended.waitForClose());
    // The text at index 2 has to be delivered although the close follows right behind it. The
    // close carries 1000 here and 4000 above, with the same reason.
    EXPECT_EQ(ended.message(2), std::optional<RelayServerMessage>(RelayServerMessage::Ended{}));
    EXPECT_EQ(ended.closes, (std::vector<RelaySocketClose>{RelaySocketClose::ClosedByServer{1000, "room_end"}}));
}

TEST_F(RelayTransport, SendAndReceiveErrorsTogetherCloseOnce) {
    const RelayClaim claim = relay.openRoom();
    SocketProbe probe(sockets, endpoint().socketURL(claim.code), claim.token);
    probe.socket->start();
    ASSERT_TRUE(probe.waitForEvents(2));
    relay.dropController(claim.code);
    // Writes into a connection the relay dropped fail while the read fails too.
    for (int i = 0; i < 64; ++i) probe.socket->send(std::string(16 * 1024, 'x'));
    ASSERT_TRUE(probe.waitForClose());
    // Any second report would have been posted by now: give it a bounded chance to arrive.
    waitUntil([&] { return probe.closes.size() > 1; }, 300ms);
    ASSERT_EQ(probe.closes.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<RelaySocketClose::Network>(probe.closes[0].value));
}

TEST_F(RelayTransport, MessageOverOneMebibyteClosesTheSocket) {
    const RelayClaim claim = relay.openRoom();
    SocketProbe probe(sockets, endpoint().socketURL(claim.code), claim.token);
    probe.socket->start();
    ASSERT_TRUE(probe.waitForEvents(2));
    // A message of exactly the limit is still delivered, as the third event after the opening and
    // the greeting.
    relay.sendToController(claim.code, std::string(URLSessionRelaySocket::maxMessageBytes, 'a'));
    ASSERT_TRUE(probe.waitForEvents(3));
    // The oversized text must not be handed over, even in part, so the event count stays at three
    // after the close.
    relay.sendToController(claim.code, std::string(2 * URLSessionRelaySocket::maxMessageBytes, 'a'));
    ASSERT_TRUE(probe.waitForClose());
    EXPECT_EQ(probe.closes,
              std::vector<RelaySocketClose>{RelaySocketClose::Network{"The relay sent a message larger than 1 MiB."}});
    EXPECT_EQ(probe.events.size(), 3u);
}

TEST_F(RelayTransport, AFloodOfLargeMessagesWaitsInTheNetworkNotInMemory) {
    const RelayClaim claim = relay.openRoom();
    const auto socket = sockets.makeSocket(endpoint().socketURL(claim.code), claim.token);
    int texts = 0;
    std::size_t lastSize = 0;
    bool closed = false;
    // Keeps just a count and the last size. Storing the texts would make the test itself hold the
    // flood in memory and spoil the measurement.
    socket->setOnText([&](const std::string& text) {
        ++texts;
        lastSize = text.size();
    });
    socket->setOnClose([&](const RelaySocketClose&) { closed = true; });
    socket->start();
    ASSERT_TRUE(waitUntil([&] { return texts == 1; }, networkBound));
    // Measured after the greeting, so the cost of setting up the connection is not counted as
    // growth.
    const std::size_t before = testing::liveHeapBytes();
    constexpr int floodCount = 300;
    relay.floodController(claim.code, std::string(URLSessionRelaySocket::maxMessageBytes, 'f'), floodCount);
    // The main thread is busy elsewhere for a while: the socket reads no more
    // than the message it hands over, whatever the relay sends meanwhile.
    std::size_t peak = 0;
    // Sleeping 30 times for 50 ms keeps this thread from handling events for 1.5 s. The heap is
    // sampled throughout because a short peak could be gone by the end.
    for (int check = 0; check < 30; ++check) {
        std::this_thread::sleep_for(50ms);
        peak = std::max(peak, testing::liveHeapBytes());
    }
    // Taking the smaller value first avoids an unsigned wrap when the heap has shrunk; the growth
    // is then 0. The allowance is 8 MiB against a flood of 300 messages at the size limit.
    EXPECT_LT(peak - std::min(peak, before), std::size_t{8} << 20) << "bytes grown while the main thread was away";
    // Then every message arrives, in full.
    ASSERT_TRUE(waitUntil([&] { return texts == 1 + floodCount || closed; }, 120s));
    EXPECT_FALSE(closed);
    EXPECT_EQ(lastSize, URLSessionRelaySocket::maxMessageBytes);
    // The handlers refer to locals that were declared after the socket and so are destroyed before
    // it. Closing here stops reports while those locals still exist.
    socket->close();
}

TEST_F(RelayTransport, TokenThatCouldEndItsHeaderLineIsRefused) {
    const RelayClaim claim = relay.openRoom();
    // The token goes into the Authorization header, where a line break would start a header of its
    // own. The whole token is refused rather than cut at the break.
    SocketProbe probe(sockets, endpoint().socketURL(claim.code), claim.token + "\r\nX-Injected: 1");
    probe.socket->start();
    ASSERT_TRUE(probe.waitForClose());
    EXPECT_EQ(probe.closes, std::vector<RelaySocketClose>{RelaySocketClose::Network{"The relay token is not valid."}});
    // The count of zero shows that the refusal came before any upgrade request reached the relay.
    EXPECT_EQ(relay.upgradeCount(), 0);
}

TEST_F(RelayTransport, DroppedSocketCallsNothingAndLeavesTheRoom) {
    const RelayClaim claim = relay.openRoom();
    bool called = false;
    {
        auto socket = sockets.makeSocket(endpoint().socketURL(claim.code), claim.token);
        socket->setOnOpen([&] { called = true; });
        socket->setOnText([&](const std::string&) { called = true; });
        socket->setOnClose([&](const RelaySocketClose&) { called = true; });
        socket->start();
        // The opening may be reported during this wait and set the flag. That is legitimate, so
        // the flag is cleared just before the socket goes out of scope.
        ASSERT_TRUE(waitUntil([&] { return relay.controllerConnected(claim.code); }, networkBound));
        // The relay's greeting may already be on its way to the main thread: it must not arrive.
        called = false;
    }
    // Dropping the last reference must end the connection without a call to close(). The wait also
    // gives callbacks already under way the time to show up in the flag.
    EXPECT_TRUE(waitUntil([&] { return !relay.controllerConnected(claim.code); }, networkBound));
    EXPECT_FALSE(called);
}

// The fixture later end-to-end tests stand on: phones join by code, wait for
// the operator, and exchange relayed frames with the controller's socket.
TEST_F(RelayTransport, PhonesJoinAreApprovedOrDeniedAndExchangeFrames) {
    const RelayClaim claim = relay.openRoom();
    SocketProbe probe(sockets, endpoint().socketURL(claim.code), claim.token);
    probe.socket->start();
    ASSERT_TRUE(probe.waitForEvents(2));

    const std::string phone = relay.joinPhone(claim.code);
    const std::string other = relay.joinPhone(claim.code);
    // The two requests follow the opening and the greeting, in the order in which the phones
    // joined.
    ASSERT_TRUE(probe.waitForEvents(4));
    EXPECT_EQ(probe.message(2), std::optional<RelayServerMessage>(RelayServerMessage::JoinRequested{phone}));
    EXPECT_EQ(probe.message(3), std::optional<RelayServerMessage>(RelayServerMessage::JoinRequested{other}));

    probe.socket->send(RelayClientMessage(RelayClientMessage::Approve{phone}).encodedText());
    probe.socket->send(RelayClientMessage(RelayClientMessage::Reject{other}).encodedText());
    // Two decisions were sent but just one new event is expected: the approval is confirmed, while
    // the rejection brings the controller no message of its own.
    ASSERT_TRUE(probe.waitForEvents(5));
    EXPECT_EQ(probe.message(4), std::optional<RelayServerMessage>(RelayServerMessage::PhoneConnected{phone}));
    EXPECT_TRUE(relay.phone(claim.code, phone)->approved);
    EXPECT_TRUE(relay.phone(claim.code, other)->denied);

    const auto ping = RelayClientMessage::relayFrameV1(phone, WireFrame{WireFrame::Ping{}});
    ASSERT_TRUE(ping.has_value());
    probe.socket->send(ping->encodedText());
    // The denied phone is addressed on purpose. The relay answers that the recipient is offline,
    // and since this frame was sent after the one for the approved phone, that answer also shows
    // the first was handled.
    probe.socket->send(RelayClientMessage::relayFrameV1(other, WireFrame{WireFrame::Ping{}})->encodedText());
    ASSERT_TRUE(probe.waitForEvents(6));
    EXPECT_EQ(probe.message(5), std::optional<RelayServerMessage>(RelayServerMessage::RecipientOffline{other}));
    EXPECT_EQ(relay.phone(claim.code, phone)->frames, std::vector<std::string>{R"({"type":"ping"})"});

    // The phone's text comes back wrapped with its peer id, which is how the controller tells
    // phones apart on one socket.
    relay.phoneSends(claim.code, phone, R"({"type":"pong"})");
    ASSERT_TRUE(probe.waitForEvents(7));
    EXPECT_EQ(probe.message(6), std::optional<RelayServerMessage>(RelayServerMessage::Relay{phone, R"({"type":"pong"})"}));

    // A reconnecting controller is told the seats.
    probe.socket->close();
    // The same code and token work again, since closing the socket leaves the room open. The
    // greeting now lists one seat, for the approved phone, and none for the rejected one.
    SocketProbe again(sockets, endpoint().socketURL(claim.code), claim.token);
    again.socket->start();
    ASSERT_TRUE(again.waitForEvents(2));
    EXPECT_EQ(again.message(1), std::optional<RelayServerMessage>(
                                    RelayServerMessage::Connected{claim.peerId, {RelaySeat{phone, true, true}}}));
}

// TLS: the relay must present a certificate that chains to a trusted
// authority and names the host the URL names.
class RelayTransportTLS : public ::testing::Test {
protected:
    // The folder must stay declared before the certificates, which are built from its path, and so
    // also outlives them.
    TemporaryFolder folder;
    TestCertificates certificates{folder.path()};

    struct Outcome {
        bool claimed = false;
        bool opened = false;
    };

    // Starts a new relay with the given certificate and tries both a post and a socket against it.
    // The host goes into the address the clients check, and trustAuthority decides whether they
    // are given the test authority's file.
    Outcome tryRelay(const TestCertificates::ServerCertificate& certificate, const std::string& host, bool trustAuthority) {
        TestRelay relay(TestRelay::TLS{certificate.certificateFile, certificate.keyFile});
        const std::string extraCA = trustAuthority ? certificates.authorityFile() : std::string();
        URLSessionRelayHTTPClient http(extraCA);
        URLSessionRelaySocketFactory sockets(extraCA);
        const RelayEndpoint endpoint(relay.baseURL(host));

        Outcome outcome;
        const auto post = postAndWait(http, endpoint.claimURL(), RelayClaim::requestBody());
        // Any response counts, whatever its status, because reaching an HTTP answer already proves
        // that the TLS handshake succeeded.
        outcome.claimed = post && std::holds_alternative<RelayHTTPResult::Response>(post->value);

        // The room is opened on the relay object directly, not through the post, so the socket
        // gets its own attempt even when the post was refused.
        const RelayClaim claim = relay.openRoom();
        SocketProbe probe(sockets, endpoint.socketURL(claim.code), claim.token);
        probe.socket->start();
        outcome.opened = probe.waitForEvents(2);
        if (!outcome.opened) {
            // A refused certificate must be reported as one network failure, not as a bad token or
            // an unknown room. The second check guards the index below against an empty list.
            EXPECT_EQ(probe.closes.size(), 1u);
            if (!probe.closes.empty()) {
                EXPECT_TRUE(std::holds_alternative<RelaySocketClose::Network>(probe.closes[0].value));
            }
        }
        probe.socket->close();
        return outcome;
    }
};

TEST_F(RelayTransportTLS, SelfSignedCertificateIsRefused) {
    // The authority is trusted here, so the refusal comes from the certificate not being issued by
    // it.
    const Outcome outcome = tryRelay(certificates.selfSigned({"localhost"}), "localhost", true);
    EXPECT_FALSE(outcome.claimed);
    EXPECT_FALSE(outcome.opened);
}

TEST_F(RelayTransportTLS, CertificateFromTheTestsOwnAuthorityIsAcceptedOnlyWhenTrusted) {
    const auto certificate = certificates.issue({"localhost"});
    // The same certificate is tried twice and trust is the one thing that changes, so the
    // different outcomes can have no other cause.
    const Outcome trusted = tryRelay(certificate, "localhost", true);
    EXPECT_TRUE(trusted.claimed);
    EXPECT_TRUE(trusted.opened);
    const Outcome untrusted = tryRelay(certificate, "localhost", false);
    EXPECT_FALSE(untrusted.claimed);
    EXPECT_FALSE(untrusted.opened);
    // An address is checked against the certificate's address entries.
    const Outcome byAddress = tryRelay(certificates.issue({"127.0.0.1"}), "127.0.0.1", true);
    EXPECT_TRUE(byAddress.claimed);
    EXPECT_TRUE(byAddress.opened);
}

TEST_F(RelayTransportTLS, CertificateForAnotherHostIsRefused) {
    const Outcome named = tryRelay(certificates.issue({"relay.example"}), "localhost", true);
    EXPECT_FALSE(named.claimed);
    EXPECT_FALSE(named.opened);
    const Outcome address = tryRelay(certificates.issue({"localhost"}), "127.0.0.1", true);
    EXPECT_FALSE(address.claimed);
    EXPECT_FALSE(address.opened);
}

}  // namespace
}  // namespace vesk
