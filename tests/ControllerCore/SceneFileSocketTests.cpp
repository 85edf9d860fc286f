/*
 * Drives SceneFileSocket over a real TCP connection on loopback and checks what its completions
 * report. Network events arrive in real time and are awaited with waitUntil, while the socket's
 * time-outs and retries run on a ManualScheduler that moves when a test calls advance(). Most
 * tests start a socket against the hand-driven peer, let the peer send or close, and then wait for
 * a completion. Where both clocks matter, network events must be handled before time is advanced.
 */
#include "ControllerCore/SceneFileSocket.hpp"

#include "support/QtWait.hpp"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using SceneFileChannel::Reply;

// The far end of one connection on loopback, driven by hand.
class LoopbackPeer {
public:
    LoopbackPeer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            accepted_ = server_.nextPendingConnection();
            QObject::connect(accepted_, &QTcpSocket::readyRead, accepted_, [this] {
                // TCP keeps no message boundaries, so one write may arrive in several pieces. They
                // are appended in order for tests to compare as a whole.
                const QByteArray data = accepted_->readAll();
                received.insert(received.end(), data.begin(), data.end());
            });
            QObject::connect(accepted_, &QTcpSocket::disconnected, accepted_, [this] { closedByOtherSide = true; });
        });
    }

    std::uint16_t port() const { return server_.serverPort(); }
    void send(const Bytes& bytes) {
        // The client can see the connection as made before this side has accepted it. A failed
        // assertion here leaves send(), not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return accepted_ != nullptr; }, 5s));
        accepted_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    // Qt sends what is still buffered before it disconnects, so bytes from a preceding send()
    // still go out. That send() also guarantees that accepted_ is set.
    void close() { accepted_->disconnectFromHost(); }

    Bytes received;
    bool closedByOtherSide = false;

private:
    QTcpServer server_;
    QTcpSocket* accepted_ = nullptr;
};

// A message whose JSON is whatever the test wants.
struct RawMessage {
    Bytes json;
    Expected<Bytes, SceneFileMessageError> encoded() const { return json; }
};

Bytes framedReply(std::string_view state) {
    return SceneFileChannel::framed(
        Reply{std::string(state), std::nullopt, std::nullopt, std::nullopt}.encoded().value());
}

// A port that was free a moment ago and has nothing listening on it.
std::uint16_t closedPort() {
    // The server is destroyed on return, which releases the port after its number has been read.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

class SceneFileSocketTest : public ::testing::Test {
protected:
    std::unique_ptr<SceneFileSocket> socketTo(std::uint16_t port) {
        return std::make_unique<SceneFileSocket>(LANHostPortEndpoint{"127.0.0.1", port}, scheduler);
    }

    // Waits for the one completion an operation started by `operation` gets.
    template <typename T, typename Operation>
    std::optional<T> outcome(Operation operation) {
        std::optional<T> result;
        operation([&](T value) { result = std::move(value); });
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The optional stays empty if no completion came.
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 5s));
        return result;
    }

    std::unique_ptr<SceneFileSocket> startedSocket() {
        auto socket = socketTo(peer.port());
        const auto started = outcome<Expected<void, SceneFileError>>([&](auto done) { socket->start(done); });
        EXPECT_TRUE(started && *started);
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
    LoopbackPeer peer;
};

TEST_F(SceneFileSocketTest, ReadsMessagesThatShareASegmentOneByOne) {
    auto socket = startedSocket();
    Bytes both = framedReply("processing");
    const Bytes second = framedReply("opened");
    both.insert(both.end(), second.begin(), second.end());
    // Both frames go out in one write, so the second may already be here while the first is read.
    // Its bytes must be kept for the next read.
    peer.send(both);

    EXPECT_EQ(readReply(*socket)->state, "processing");
    // A read of zero bytes completes with no data and takes nothing from the second message.
    EXPECT_EQ(read(*socket, 0), Bytes{});
    EXPECT_EQ(readReply(*socket)->state, "opened");
}

TEST_F(SceneFileSocketTest, RefusesSizesOutsideItsLimitsBeforeReadingOn) {
    auto socket = startedSocket();
    EXPECT_EQ(read(*socket, 262'145), Unexpected(SceneFileError::invalidHeader()));
    EXPECT_EQ(read(*socket, -1), Unexpected(SceneFileError::invalidHeader()));

    // Each length prefix is refused without its body being read: the body is still there afterwards.
    for (const std::uint32_t length : {0u, 1'025u}) {
        const Bytes body(length, 'x');
        peer.send(SceneFileChannel::framed(body));
        EXPECT_EQ(readReply(*socket, 1'024).error(), SceneFileTransferError{SceneFileError::invalidHeader()});
        // Taking the body also clears the stream, so the next round starts at a length prefix.
        EXPECT_EQ(read(*socket, length), body);
    }
}

TEST_F(SceneFileSocketTest, APeerThatClosesMidMessageClosesTheConnection) {
    auto socket = startedSocket();
    Bytes partial = framedReply("opened");
    // The prefix still announces the full length, so the reader is three bytes short when the
    // connection ends.
    partial.resize(partial.size() - 3);
    peer.send(partial);
    peer.close();
    EXPECT_EQ(readReply(*socket).error(), SceneFileTransferError{SceneFileError::connectionClosed()});
}

TEST_F(SceneFileSocketTest, WritesMessagesOfUpTo4096BytesAndChunksOfUpTo262144) {
    auto socket = startedSocket();
    const auto writeMessage = [&](std::size_t size) {
        return *outcome<Expected<void, SceneFileTransferError>>(
            [&](auto done) { socket->writeMessage(RawMessage{Bytes(size, 'j')}, done); });
    };
    EXPECT_EQ(writeMessage(4'097).error(), SceneFileTransferError{SceneFileError::invalidHeader()});
    EXPECT_TRUE(writeMessage(4'096));
    // Four prefix bytes plus 4'096 body bytes. Comparing everything received also shows that the
    // refused message put nothing on the wire.
    ASSERT_TRUE(waitUntil([&] { return peer.received.size() >= 4'100; }, 5s));
    EXPECT_EQ(peer.received, SceneFileChannel::framed(Bytes(4'096, 'j')));

    const auto tooLarge = outcome<Expected<void, SceneFileError>>(
        [&](auto done) { socket->write(Bytes(SceneFileChannel::chunkBytes + 1, 0), done); });
    EXPECT_EQ(*tooLarge, Unexpected(SceneFileError::tooLarge()));
}

TEST_F(SceneFileSocketTest, AnUnreachablePhoneFailsAtOnceOnlyWhenAskedTo) {
    const std::uint16_t port = closedPort();
    {
        auto socket = socketTo(port);
        socket->setFailsWhenWaiting(true);
        const auto started = outcome<Expected<void, SceneFileError>>([&](auto done) { socket->start(done); });
        EXPECT_EQ(*started, Unexpected(SceneFileError::unreachable()));
        // Neither a retry nor a time-out may stay scheduled once the start has failed.
        EXPECT_EQ(scheduler->pendingDelays(), std::vector<double>{});
    }

    auto socket = socketTo(port);
    std::optional<Expected<void, SceneFileError>> started;
    // outcome() does not fit here: it would wait in real time for a completion that needs the
    // scheduler to move.
    socket->start([&](auto result) { started = result; });
    // It keeps trying, once a second, until its time-out.
    for (int second = 1; second < 30; ++second) {
        // The two delays are the overall time-out and the next retry. Waiting for both makes sure
        // the failed attempt has scheduled its retry before time moves on.
        ASSERT_TRUE(waitUntil([&] { return scheduler->pendingDelays().size() == 2; }, 5s)) << second;
        scheduler->advance(1);
        EXPECT_FALSE(started.has_value());
    }
    ASSERT_TRUE(waitUntil([&] { return scheduler->pendingDelays().size() == 2; }, 5s));
    // The loop advanced 29 seconds, so this step reaches 30 and the time-out ends the start.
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
    peer.send({1, 2});
    EXPECT_EQ(read(*socket, 2), (Bytes{1, 2}));
    scheduler->advance(30);

    // This receive gets its own 30 seconds: it still waits after 29 and fails one second later.
    std::optional<Expected<Bytes, SceneFileError>> waiting;
    socket->read(4, [&](auto result) { waiting = result; });
    scheduler->advance(29);
    // Runs completions that are already queued, so an early time-out would show in the next check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(waiting.has_value());
    scheduler->advance(1);
    ASSERT_TRUE(waitUntil([&] { return waiting.has_value(); }, 5s));
    EXPECT_EQ(*waiting, Unexpected(SceneFileError::timedOut()));
    // The connection was cancelled with it.
    EXPECT_TRUE(waitUntil([&] { return peer.closedByOtherSide && closes == 1; }, 5s));
}

}  // namespace
}  // namespace vesk
