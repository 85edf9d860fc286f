/*
 * Drives one socket against a scripted loopback peer and checks its framing, its size limits and
 * its time-outs. `outcome` turns each asynchronous operation into a blocking call by running the
 * event loop until the completion arrives, and `startedSocket`, `read` and `readReply` build on
 * it. Time-outs depend on the manual scheduler, while the network traffic is real, so tests wait
 * for timers to be armed before they advance the clock.
 */
#include "ControllerCore/SceneTransfer/SceneFileSocket.hpp"

#include "support/LoopbackTCPPeer.hpp"
#include "support/QtWait.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using SceneFileChannel::Reply;

// A message whose JSON is whatever the test wants.
struct RawMessage {
    // Returned unchanged by `encoded`, so a test can choose the exact size of a message without
    // building valid JSON.
    Bytes json;
    Expected<Bytes, SceneFileMessageError> encoded() const { return json; }
};

Bytes framedReply(std::string_view state) {
    return SceneFileChannel::framed(
        Reply{std::string(state), std::nullopt, std::nullopt, std::nullopt}.encoded().value());
}

class SceneFileSocketTest : public ::testing::Test {
protected:
    // The peer has to listen before a test asks for its endpoint and connects.
    void SetUp() override { ASSERT_TRUE(peer.listen()); }

    std::unique_ptr<SceneFileSocket> socketTo(const LANHostPortEndpoint& endpoint) {
        return std::make_unique<SceneFileSocket>(endpoint, scheduler);
    }

    // Waits for the one completion an operation started by `operation` gets.
    template <typename T, typename Operation>
    std::optional<T> outcome(Operation operation) {
        std::optional<T> result;
        operation([&](T value) { result = std::move(value); });
        // On a time-out this records a failure and the result stays empty; callers that
        // dereference it rely on the completion having come.
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 5s));
        return result;
    }

    std::unique_ptr<SceneFileSocket> startedSocket() {
        auto socket = socketTo(peer.endpoint());
        const auto started = outcome<Expected<void, SceneFileError>>([&](auto done) { socket->start(done); });
        EXPECT_TRUE(started && *started);
        // Accepted after the start has completed, which gives the test a peer end to read from and
        // write to.
        EXPECT_TRUE(peer.accept());
        return socket;
    }

    Expected<Bytes, SceneFileError> read(SceneFileSocket& socket, std::int64_t count) {
        return *outcome<Expected<Bytes, SceneFileError>>([&](auto done) { socket.read(count, done); });
    }

    Expected<Reply, SceneFileTransferError> readReply(SceneFileSocket& socket, std::size_t limit = 1'024) {
        return *outcome<Expected<Reply, SceneFileTransferError>>(
            [&](auto done) { socket.readMessage<Reply>(limit, done); });
    }

    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    LoopbackTCPPeer peer;
};

// Both messages go out in one write. Reading the first must keep the bytes behind it for the next
// read, and a read of zero bytes in between completes with nothing and takes nothing.
TEST_F(SceneFileSocketTest, ReadsMessagesThatShareASegmentOneByOne) {
    auto socket = startedSocket();
    Bytes both = framedReply("processing");
    const Bytes second = framedReply("opened");
    both.insert(both.end(), second.begin(), second.end());
    peer.write(both);

    EXPECT_EQ(readReply(*socket)->state, "processing");
    EXPECT_EQ(read(*socket, 0), Bytes{});
    EXPECT_EQ(readReply(*socket)->state, "opened");
}

TEST_F(SceneFileSocketTest, RefusesSizesOutsideItsLimitsBeforeReadingOn) {
    auto socket = startedSocket();
    // One byte over the chunk size of 262144. Neither this refusal nor the next one closes the
    // connection, as the reads below go on using it.
    EXPECT_EQ(read(*socket, 262'145), Unexpected(SceneFileError::invalidHeader()));
    EXPECT_EQ(read(*socket, -1), Unexpected(SceneFileError::invalidHeader()));

    // Each length prefix is refused without its body being read: the body is still there afterwards.
    for (const std::uint32_t length : {0u, 1'025u}) {
        // Just outside the accepted range of 1 to 1024 on either side.
        const Bytes body(length, 'x');
        peer.write(SceneFileChannel::framed(body));
        EXPECT_EQ(readReply(*socket, 1'024).error(), SceneFileTransferError{SceneFileError::invalidHeader()});
        // Only the prefix was consumed. For 1025 this returns the whole body; for 0 it is an empty
        // read.
        EXPECT_EQ(read(*socket, length), body);
    }
}

TEST_F(SceneFileSocketTest, APeerThatClosesMidMessageClosesTheConnection) {
    auto socket = startedSocket();
    Bytes partial = framedReply("opened");
    // The prefix still announces the full length, so the read is three bytes short when the peer
    // closes and must fail rather than return a partial message.
    partial.erase(partial.end() - 3, partial.end());
    peer.write(partial);
    peer.close();
    EXPECT_EQ(readReply(*socket).error(), SceneFileTransferError{SceneFileError::connectionClosed()});
}

TEST_F(SceneFileSocketTest, WritesMessagesOfUpTo4096BytesAndChunksOfUpTo262144) {
    auto socket = startedSocket();
    const auto writeMessage = [&](std::size_t size) {
        return *outcome<Expected<void, SceneFileTransferError>>(
            [&](auto done) { socket->writeMessage(RawMessage{Bytes(size, 'j')}, done); });
    };
    // Refused before anything is written: the peer's first bytes below belong to the next message.
    EXPECT_EQ(writeMessage(4'097).error(), SceneFileTransferError{SceneFileError::invalidHeader()});
    EXPECT_TRUE(writeMessage(4'096));
    // 4100 is the 4 byte length prefix plus 4096 bytes of JSON.
    EXPECT_EQ(peer.read(4'100), SceneFileChannel::framed(Bytes(4'096, 'j')));

    // An oversized chunk is reported as too large, whereas an oversized message above is an
    // invalid header.
    const auto tooLarge = outcome<Expected<void, SceneFileError>>(
        [&](auto done) { socket->write(Bytes(SceneFileChannel::chunkBytes + 1, 0), done); });
    EXPECT_EQ(*tooLarge, Unexpected(SceneFileError::tooLarge()));
}

TEST_F(SceneFileSocketTest, AnUnreachablePhoneFailsAtOnceOnlyWhenAskedTo) {
    const LANHostPortEndpoint refusing = peer.refusingEndpoint();
    {
        auto socket = socketTo(refusing);
        socket->setFailsWhenWaiting(true);
        const auto started = outcome<Expected<void, SceneFileError>>([&](auto done) { socket->start(done); });
        EXPECT_EQ(*started, Unexpected(SceneFileError::unreachable()));
        // Failing at once must leave neither a retry nor a time-out behind.
        EXPECT_EQ(scheduler->pendingDelays(), std::vector<double>{});
    }

    auto socket = socketTo(refusing);
    std::optional<Expected<void, SceneFileError>> started;
    socket->start([&](auto result) { started = result; });
    // It keeps trying, once a second, until its time-out.
    for (int second = 1; second < 30; ++second) {
        // The two delays are the next retry and the overall time-out. The retry is armed only
        // after the refusal has come back, so advancing without this wait would skip an attempt.
        // The loop covers seconds 1 to 29 and the step after it reaches 30.
        ASSERT_TRUE(waitUntil([&] { return scheduler->pendingDelays().size() == 2; }, 5s)) << second;
        scheduler->advance(1);
        EXPECT_FALSE(started.has_value());
    }
    ASSERT_TRUE(waitUntil([&] { return scheduler->pendingDelays().size() == 2; }, 5s));
    scheduler->advance(1);
    ASSERT_TRUE(waitUntil([&] { return started.has_value(); }, 5s));
    EXPECT_EQ(*started, Unexpected(SceneFileError::timedOut()));
    EXPECT_EQ(scheduler->pendingDelays(), std::vector<double>{});
}

TEST_F(SceneFileSocketTest, AReceiveTimesOutOnlyWhileItWaits) {
    auto socket = startedSocket();
    int closes = 0;
    socket->setOnClose([&] { ++closes; });
    socket->setTimeout(30);

    // A time-out after its receive completed does nothing.
    peer.write(Bytes{1, 2});
    EXPECT_EQ(read(*socket, 2), (Bytes{1, 2}));
    // If the finished receive had left its timer active, this would cancel the connection and the
    // next read would fail early.
    scheduler->advance(30);

    std::optional<Expected<Bytes, SceneFileError>> waiting;
    socket->read(4, [&](auto result) { waiting = result; });
    scheduler->advance(29);
    // Delivers any completion already queued, so a time-out at 29 seconds would be seen here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(waiting.has_value());
    scheduler->advance(1);
    ASSERT_TRUE(waitUntil([&] { return waiting.has_value(); }, 5s));
    EXPECT_EQ(*waiting, Unexpected(SceneFileError::timedOut()));
    // The connection was cancelled with it.
    EXPECT_TRUE(peer.waitUntilDisconnected());
    // The close handler runs once, for the time-out; the earlier completed read did not trigger
    // it.
    EXPECT_TRUE(waitUntil([&] { return closes == 1; }, 5s));
}

}  // namespace
}  // namespace vesk
