/*
 * Drives a network connection against a TCP peer on the loopback address, with each test run over
 * IPv4 and over IPv6. State changes are collected as text in the fixture, and reads and sends
 * report to small pending objects. Completions arrive through the main thread's event loop, so a
 * test asks first, lets the loop run while it waits, and then looks at the result. Several tests
 * hold the loop back on purpose, to show what must not happen inside a call or what must happen
 * without polling the socket.
 */
#include "ControllerCore/Nearby/NetworkLANConnection.hpp"

#include "support/LoopbackTCPPeer.hpp"
#include "support/QtWait.hpp"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// The error's description is part of the text for waiting and failed, so comparing a list of
// states checks the errors too. With no catch-all overload, a new alternative in the state does
// not compile until it gets a text here.
std::string text(const LANConnectionState& state) {
    struct Text {
        std::string operator()(const LANConnectionSetup&) const { return "setup"; }
        std::string operator()(const LANConnectionPreparing&) const { return "preparing"; }
        std::string operator()(const LANConnectionWaiting& waiting) const {
            return "waiting: " + waiting.error.description;
        }
        std::string operator()(const LANConnectionReady&) const { return "ready"; }
        std::string operator()(const LANConnectionFailed& failed) const {
            return "failed: " + failed.error.description;
        }
        std::string operator()(const LANConnectionCancelled&) const { return "cancelled"; }
    };
    return std::visit(Text{}, state);
}

// The three fields are read together: the end of the stream with nothing left is no content,
// `isComplete` true and no error, while a refused or cancelled read has an error and no content.
struct ReceivedMessage {
    std::optional<Bytes> content;
    bool isComplete = false;
    std::optional<LANConnectionError> error;
};

// A read or a send whose completion is awaited on the main thread.
struct PendingReceive {
    std::optional<ReceivedMessage> result;
    bool completedOnMainThread = false;

    // The closure writes through `this`, so the object must outlive the completion and must not be
    // moved before it.
    LANConnection::ReceiveCompletion completion() {
        return [this](std::optional<Bytes> content, bool isComplete, std::optional<LANConnectionError> error) {
            completedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            result = ReceivedMessage{std::move(content), isComplete, std::move(error)};
        };
    }
    bool wait() {
        return waitUntil([this] { return result.has_value(); }, 5s);
    }
};

struct PendingSend {
    // The outer optional tells whether the send completed, the inner one whether it met an error.
    // A finished send without an error is therefore a set outer optional holding an empty one.
    std::optional<std::optional<LANConnectionError>> result;

    LANConnection::SendCompletion completion() {
        return [this](std::optional<LANConnectionError> error) { result = std::move(error); };
    }
    bool wait() {
        return waitUntil([this] { return result.has_value(); }, 5s);
    }
};

// Connections are let go through posted events (pending calls, the socket's
// deletion); deliver them before the process ends, or they show as leaks.
void deliverLeftoverEvents() {
    QCoreApplication::sendPostedEvents();
}

// The parameter picks the address family of the peer: false is IPv4, true is IPv6.
class NetworkLANConnectionTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so a host without IPv6 loopback does
        // not count as a failure.
        if (!peer.listen(GetParam())) GTEST_SKIP() << "the loopback address cannot be bound";
    }
    void TearDown() override { deliverLeftoverEvents(); }

    std::shared_ptr<NetworkLANConnection> connect(LANEndpoint endpoint) {
        auto connection = NetworkLANConnection::make(std::move(endpoint));
        // Set before start(), so that the first change, to preparing, is recorded too.
        connection->setStateUpdateHandler([this](const LANConnectionState& state) { states.push_back(text(state)); });
        connection->start();
        return connection;
    }

    // Connected to the peer, which took the connection.
    std::shared_ptr<NetworkLANConnection> connected() {
        auto connection = connect(peer.endpoint());
        // These are non-fatal checks because gtest's fatal assertions cannot be used in a function
        // that returns a value. The caller gets the connection even if it did not become ready.
        EXPECT_TRUE(peer.accept());
        EXPECT_TRUE(waitUntil([this] { return !states.empty() && states.back() == "ready"; }, 5s));
        return connection;
    }

    // Blocks the test while the event loop runs. On a timeout the check fails and the caller gets
    // a message without content, end or error.
    ReceivedMessage receive(LANConnection& connection, std::size_t minimum, std::size_t maximum) {
        PendingReceive pending;
        connection.receive(minimum, maximum, pending.completion());
        EXPECT_TRUE(pending.wait());
        return pending.result.value_or(ReceivedMessage{});
    }

    LoopbackTCPPeer peer;
    // Shared by every connection a test makes through connect(), in the order their handlers ran.
    Strings states;
};

TEST_P(NetworkLANConnectionTest, ConnectsReportsItsPathAndCancels) {
    auto connection = connect(peer.endpoint());
    EXPECT_EQ(connection->endpoint(), LANEndpoint(peer.endpoint()));
    // There is no path before the connection is ready, and none again after a cancel.
    EXPECT_EQ(connection->currentPath(), std::nullopt);
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(waitUntil([this] { return states.size() == 2; }, 5s));
    EXPECT_EQ(states, (Strings{"preparing", "ready"}));
    EXPECT_EQ(connection->currentPath(), LANConnectionPath{peer.endpoint()});

    connection->cancel();
    // Neither a second cancel nor a start after it may have an effect: the list below holds
    // "cancelled" once and no new "preparing".
    connection->cancel();
    connection->start();
    EXPECT_TRUE(peer.waitUntilDisconnected());
    EXPECT_EQ(states, (Strings{"preparing", "ready", "cancelled"}));
    EXPECT_EQ(connection->currentPath(), std::nullopt);
}

TEST_P(NetworkLANConnectionTest, RefusedConnectWaitsWithTheErrorAndFailsWhatWasAsked) {
    auto connection = connect(peer.refusingEndpoint(GetParam()));
    PendingReceive read;
    PendingSend send;
    // Both are asked before the loop has run, so the outcome of the connect is not yet reported.
    // They must complete with its error and not stay pending while the connection waits.
    connection->receive(1, 16, read.completion());
    connection->send(bytesOf("hello"), send.completion());
    ASSERT_TRUE(read.wait());
    ASSERT_TRUE(send.wait());
    EXPECT_EQ(states, (Strings{"preparing", "waiting: Connection refused"}));
    EXPECT_EQ(read.result->error, LANConnectionError{"Connection refused"});
    EXPECT_EQ(read.result->content, std::nullopt);
    EXPECT_EQ(*send.result, LANConnectionError{"Connection refused"});

    // Waiting is left only by cancelling.
    connection->cancel();
    EXPECT_TRUE(waitUntil([this] { return states.size() == 3; }, 5s));
    EXPECT_EQ(states.back(), "cancelled");
    // The error is now that of the cancel and no longer the refusal that came first.
    const auto late = receive(*connection, 1, 16);
    EXPECT_EQ(late.error, LANConnectionError{"The connection was cancelled"});
}

TEST_P(NetworkLANConnectionTest, ServiceIsDialledAtItsAddressesInOrder) {
    const auto refusing = peer.refusingEndpoint(GetParam());
    // The first address refuses and the second is the peer. The refusal must stay inside the
    // connection: no waiting state shows between preparing and ready, and the path names the
    // address that answered.
    auto connection = connect(LANServiceEndpoint{"Phone", "_trellimond._tcp", "local", {refusing, peer.endpoint()}});
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(waitUntil([this] { return states.size() == 2; }, 5s));
    EXPECT_EQ(states, (Strings{"preparing", "ready"}));
    EXPECT_EQ(connection->currentPath(), LANConnectionPath{peer.endpoint()});

    // The next connection reports to the same list, so the states of the first are removed before
    // it starts.
    states.clear();
    auto noAddress = connect(LANServiceEndpoint{"Phone", "_trellimond._tcp", "local", {}});
    ASSERT_TRUE(waitUntil([this] { return states.size() == 2; }, 5s));
    EXPECT_EQ(states, (Strings{"preparing", "waiting: The service has no address"}));
}

TEST_P(NetworkLANConnectionTest, ReadsAtMostTheAskedLengthAndWaitForTheMinimum) {
    auto connection = connected();
    peer.write(bytesOf("0123456789"));
    // Ten bytes were written and at most four are asked for, so the other six must be kept for the
    // next read.
    EXPECT_EQ(receive(*connection, 1, 4).content, bytesOf("0123"));
    const auto rest = receive(*connection, 1, 100);
    EXPECT_EQ(rest.content, bytesOf("456789"));
    EXPECT_FALSE(rest.isComplete);
    EXPECT_EQ(rest.error, std::nullopt);

    peer.write(bytesOf("abcde"));
    // Leaves "cde" unread, three bytes against the minimum of eight that the next read asks for.
    EXPECT_EQ(receive(*connection, 2, 2).content, bytesOf("ab"));
    PendingReceive atLeastEight;
    connection->receive(8, 100, atLeastEight.completion());
    // Calls are served in order: once this send is through, the read has seen
    // what there was and must still be waiting.
    PendingSend marker;
    connection->send(bytesOf("m"), marker.completion());
    ASSERT_TRUE(marker.wait());
    EXPECT_FALSE(atLeastEight.result.has_value());

    peer.write(bytesOf("fghijkl"));
    ASSERT_TRUE(atLeastEight.wait());
    ASSERT_TRUE(atLeastEight.result->content.has_value());
    const auto& content = *atLeastEight.result->content;
    // Three bytes kept and seven new ones make ten, but TCP may deliver the seven in pieces.
    // Anything from eight to ten bytes is right, as long as it is the beginning of "cdefghijkl".
    EXPECT_GE(content.size(), 8u);
    EXPECT_EQ(textOf(content), std::string("cdefghijkl").substr(0, content.size()));
    EXPECT_TRUE(atLeastEight.completedOnMainThread);
}

TEST_P(NetworkLANConnectionTest, BytesWaitingInTheSystemCountAsUnreadBeforeTheEventLoopReadsThem) {
    auto connection = connected();
    EXPECT_FALSE(connection->hasUnreadInput());
    peer.write(bytesOf("ping"));
    // The event loop does not run here, as on a busy main thread: the bytes
    // stay with the system until it does.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Sleeps instead of using the waiting helper, which would run the event loop and so let the
    // socket take the bytes in.
    while (!connection->hasUnreadInput() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(connection->hasUnreadInput());
    EXPECT_EQ(receive(*connection, 4, 4).content, bytesOf("ping"));
    EXPECT_FALSE(connection->hasUnreadInput());
    connection->cancel();
    EXPECT_TRUE(waitUntil([this] { return states.back() == "cancelled"; }, 5s));
    EXPECT_FALSE(connection->hasUnreadInput());
}

TEST_P(NetworkLANConnectionTest, ReadsOnPastWhatTheSocketReadsAhead) {
    auto connection = connected();
    // More than the socket buffers ahead of the reads: it must pick up again.
    Bytes sent(3 * 1024 * 1024);
    // A period of 251 does not line up with power-of-two block sizes, so a lost or repeated block
    // shows in the comparison. Leaving out 4096 bytes, for instance, shifts the pattern by 80.
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i % 251);
    peer.write(sent);
    peer.close();
    Bytes received;
    bool ended = false;
    while (!ended) {
        const auto chunk = receive(*connection, 1, 65536);
        ASSERT_EQ(chunk.error, std::nullopt);
        // The end of the stream may come alone, without content, so the bytes are appended only
        // when there are some.
        if (chunk.content) {
            ASSERT_LE(chunk.content->size(), 65536u);
            received.insert(received.end(), chunk.content->begin(), chunk.content->end());
        }
        // The peer closed right after writing, so the end may be reported only once the last of
        // the 3 MiB was handed over. At 65536 bytes a read, that takes at least 48 of them.
        ended = chunk.isComplete;
    }
    EXPECT_EQ(received, sent);
}

// A reader that asks for its next read from each completion, as the framed
// channel does: what is there is served in the same pass, what comes later
// when it comes, every byte in order, and never inside the asking call.
TEST_P(NetworkLANConnectionTest, ReadsAskedFromACompletionGetEveryByteInOrder) {
    auto connection = connected();
    std::string received;
    bool ended = false;
    bool insideReceive = false;
    bool completedInsideReceive = false;
    // A std::function and not a plain lambda, because the body has to name itself to ask for the
    // next read.
    std::function<void()> readNext = [&] {
        insideReceive = true;
        // With at most three bytes a read, the eight bytes below need at least three completions,
        // each asking for the next.
        connection->receive(1, 3,
                            [&](std::optional<Bytes> content, bool isComplete, std::optional<LANConnectionError>) {
                                // Latches: once a completion ran while receive() was still on the
                                // stack, it stays true whatever follows.
                                completedInsideReceive = completedInsideReceive || insideReceive;
                                if (content) received += textOf(*content);
                                ended = isComplete;
                                if (!ended) readNext();
                            });
        insideReceive = false;
    };
    readNext();
    peer.write(bytesOf("abcdefgh"));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 8; }, 5s));
    peer.write(bytesOf("ijk"));
    peer.close();
    ASSERT_TRUE(waitUntil([&] { return ended; }, 5s));
    EXPECT_EQ(received, "abcdefghijk");
    EXPECT_FALSE(completedInsideReceive);
}

TEST_P(NetworkLANConnectionTest, WhatIsAskedBeforeReadyIsServedInOrderOnceConnected) {
    auto connection = connect(peer.endpoint());
    PendingSend first;
    PendingSend second;
    PendingReceive read;
    // The peer has not accepted yet and the loop has not run, so the requests have to be queued
    // and then served in the order they were made.
    connection->send(bytesOf("first,"), first.completion());
    connection->send(bytesOf("second"), second.completion());
    connection->receive(1, 64, read.completion());
    ASSERT_TRUE(peer.accept());
    EXPECT_EQ(peer.read(12), bytesOf("first,second"));
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(second.wait());
    // The first dereference gives the send's error, which must be empty.
    EXPECT_EQ(*first.result, std::nullopt);
    EXPECT_EQ(*second.result, std::nullopt);

    peer.write(bytesOf("answer"));
    ASSERT_TRUE(read.wait());
    EXPECT_EQ(read.result->content, bytesOf("answer"));
}

TEST_P(NetworkLANConnectionTest, SendsArriveWholeAndCompleteInOrder) {
    auto connection = connected();
    // Far more than the system buffers, so the socket writes it in many steps.
    Bytes large(32 * 1024 * 1024);
    // Multiplying by 7 alone repeats every 256 bytes, so one 4096-byte block would look like the
    // next. Adding the block number tells neighbours apart: byte 0 is 0 and byte 4096 is 1.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    std::vector<std::string> completed;
    connection->send(large,
                     [&](std::optional<LANConnectionError> error) { completed.push_back(error ? "error" : "large"); });
    // An empty send has nothing to write but must still complete, and not ahead of the large one
    // before it.
    connection->send({},
                     [&](std::optional<LANConnectionError> error) { completed.push_back(error ? "error" : "empty"); });
    EXPECT_EQ(peer.read(large.size(), 30s), large);
    ASSERT_TRUE(waitUntil([&] { return completed.size() == 2; }, 5s));
    EXPECT_EQ(completed, (Strings{"large", "empty"}));
}

TEST_P(NetworkLANConnectionTest, EndOfStreamComesWithTheLastBytesThenAlone) {
    auto connection = connected();
    peer.write(bytesOf("abc"));
    peer.close();

    const auto first = receive(*connection, 1, 2);
    EXPECT_EQ(first.content, bytesOf("ab"));
    // One byte is still unread, so the end must not be reported yet, although the peer has closed.
    EXPECT_FALSE(first.isComplete);
    // Fewer bytes than the minimum are left: they come when the stream ends.
    const auto last = receive(*connection, 2, 100);
    EXPECT_EQ(last.content, bytesOf("c"));
    EXPECT_TRUE(last.isComplete);
    EXPECT_EQ(last.error, std::nullopt);
    const auto after = receive(*connection, 1, 100);
    EXPECT_EQ(after.content, std::nullopt);
    EXPECT_TRUE(after.isComplete);
    EXPECT_EQ(after.error, std::nullopt);

    PendingSend send;
    connection->send(bytesOf("x"), send.completion());
    ASSERT_TRUE(send.wait());
    EXPECT_EQ(*send.result, LANConnectionError{"The remote host closed the connection"});
    // The end of the stream is not a failure of the connection.
    EXPECT_EQ(states, (Strings{"preparing", "ready"}));
}

TEST_P(NetworkLANConnectionTest, CancelFailsWhatIsPendingAndNothingCompletesInsideACall) {
    auto connection = connected();
    PendingReceive read;
    connection->receive(1, 16, read.completion());
    connection->cancel();
    // No event loop has run since the cancel, so a result here would mean that the completion was
    // called from inside cancel().
    EXPECT_FALSE(read.result.has_value());
    ASSERT_TRUE(read.wait());
    EXPECT_EQ(read.result->error, LANConnectionError{"The connection was cancelled"});
    EXPECT_EQ(read.result->content, std::nullopt);

    // A send asked after the cancel follows the same rule: it fails, but later and not within the
    // call.
    PendingSend send;
    connection->send(bytesOf("late"), send.completion());
    EXPECT_FALSE(send.result.has_value());
    ASSERT_TRUE(send.wait());
    EXPECT_EQ(*send.result, LANConnectionError{"The connection was cancelled"});
    EXPECT_TRUE(peer.waitUntilDisconnected());
    EXPECT_EQ(states, (Strings{"preparing", "ready", "cancelled"}));
}

// A press's commands are sent and then the window redraws, in the same turn
// of the event loop: they must leave before it, not when the loop next polls
// the socket.
TEST_P(NetworkLANConnectionTest, SentBytesLeaveBeforeTheEventLoopPollsTheSocket) {
    auto connection = connected();
    PendingSend send;
    connection->send(bytesOf("go"), send.completion());
    // The send's own hop to the main thread runs, and nothing else does.
    QCoreApplication::sendPostedEvents();
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    // Again without the event loop: the two bytes of "go" must reach the peer's side through the
    // posted call alone. Waiting with the loop would let the socket be polled and hide a late
    // write.
    while (peer.waitingInSystem() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(peer.waitingInSystem(), 2u);
    ASSERT_TRUE(send.wait());
    EXPECT_EQ(*send.result, std::nullopt);
    EXPECT_EQ(peer.read(2), bytesOf("go"));
}

// A handshake that fails sends its cancel frame and closes at once; the frame
// must not be dropped with the connection.
TEST_P(NetworkLANConnectionTest, WhatWasSentBeforeACancelStillReachesThePeer) {
    auto connection = connected();
    // No completion is passed, which a send has to accept.
    connection->send(bytesOf("cancel frame"), {});
    connection->cancel();
    // The cancel follows at once and the loop has not run in between, so the twelve bytes must be
    // flushed before the socket closes.
    EXPECT_EQ(peer.read(12), bytesOf("cancel frame"));
    EXPECT_TRUE(peer.waitUntilDisconnected());
}

TEST_P(NetworkLANConnectionTest, CallsFromAnotherThreadRunOnTheMainThreadInOrder) {
    auto connection = connected();
    PendingSend sent;
    PendingReceive read;
    std::thread other([&] {
        // Of the three sends only the last has a completion. As sends complete in order, it stands
        // for the ones before it.
        for (const char* part : {"one,", "two,"}) connection->send(bytesOf(part), {});
        connection->send(bytesOf("three"), sent.completion());
        connection->receive(1, 64, read.completion());
    });
    // The parts have 4, 4 and 5 bytes, and the thirteen must arrive in the order the other thread
    // asked for them.
    EXPECT_EQ(peer.read(13), bytesOf("one,two,three"));
    // The thread refers to locals of this test and must be joined before they go; destroying a
    // joinable std::thread would also end the process.
    other.join();
    ASSERT_TRUE(sent.wait());
    peer.write(bytesOf("back"));
    ASSERT_TRUE(read.wait());
    EXPECT_EQ(read.result->content, bytesOf("back"));
    EXPECT_TRUE(read.completedOnMainThread);
}

TEST_P(NetworkLANConnectionTest, ReplacedHandlerHearsNothingMore) {
    auto connection = connected();
    // The cancel still takes effect, as the peer sees the disconnect, but no "cancelled" is added
    // to the list.
    connection->setStateUpdateHandler(nullptr);
    connection->cancel();
    EXPECT_TRUE(peer.waitUntilDisconnected());
    EXPECT_EQ(states, (Strings{"preparing", "ready"}));
}

TEST_P(NetworkLANConnectionTest, DroppedConnectionClosesTheSocket) {
    auto connection = connected();
    // Lets go of the test's reference without a cancel(), which must be enough to close the
    // socket.
    connection.reset();
    EXPECT_TRUE(peer.waitUntilDisconnected());
}

// Runs every test above once per address family and names the runs after it instead of by number.
INSTANTIATE_TEST_SUITE_P(Loopback, NetworkLANConnectionTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "IPv6" : "IPv4"; });

}  // namespace
}  // namespace vesk
