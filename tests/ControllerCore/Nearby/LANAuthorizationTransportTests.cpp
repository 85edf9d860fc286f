#include "ControllerCore/Nearby/LANAuthorizationTransport.hpp"

#include "ControllerCore/Nearby/NetworkLANConnection.hpp"
#include "support/LoopbackTCPPeer.hpp"
#include "support/QtWait.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk {
namespace {

using namespace std::chrono_literals;

const NearbyAuthorizationTransportError closedError{"closed"};
const NearbyAuthorizationTransportError outstandingError{"readAlreadyOutstanding"};

struct Received {
    std::optional<Bytes> bytes;
    bool endOfStream = false;
    std::optional<NearbyAuthorizationTransportError> error;
};

// Completions may come on any thread; the test reads them on the main thread.
// Each one wakes the main thread's wait, which otherwise sleeps until an event.
class Completions {
public:
    NearbyAuthorizationTransport::ReceiveCompletion receive(std::string name) {
        return [this, name](std::optional<Bytes> bytes, bool endOfStream,
                            std::optional<NearbyAuthorizationTransportError> error) {
            std::lock_guard lock(mutex_);
            received_.emplace_back(name, Received{std::move(bytes), endOfStream, std::move(error)});
            threads_.emplace(name, std::this_thread::get_id());
            wakeMainThread();
        };
    }
    NearbyAuthorizationTransport::SendCompletion send(std::string name) {
        return [this, name](std::optional<NearbyAuthorizationTransportError> error) {
            std::lock_guard lock(mutex_);
            sent_.emplace_back(name, std::move(error));
            threads_.emplace(name, std::this_thread::get_id());
            wakeMainThread();
        };
    }

    std::optional<Received> received(const std::string& name) {
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : received_) {
            if (key == name) return value;
        }
        return std::nullopt;
    }
    std::optional<std::optional<NearbyAuthorizationTransportError>> sent(const std::string& name) {
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : sent_) {
            if (key == name) return value;
        }
        return std::nullopt;
    }
    // Where the completion ran.
    std::thread::id thread(const std::string& name) {
        std::lock_guard lock(mutex_);
        const auto found = threads_.find(name);
        return found == threads_.end() ? std::thread::id() : found->second;
    }
    Received waitForReceive(const std::string& name) {
        EXPECT_TRUE(waitUntil([&] { return received(name).has_value(); }, 5s)) << name;
        return received(name).value_or(Received{});
    }
    std::optional<NearbyAuthorizationTransportError> waitForSend(const std::string& name) {
        EXPECT_TRUE(waitUntil([&] { return sent(name).has_value(); }, 5s)) << name;
        return sent(name).value_or(std::nullopt);
    }

private:
    static void wakeMainThread() {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    }

    std::mutex mutex_;
    std::vector<std::pair<std::string, Received>> received_;
    std::vector<std::pair<std::string, std::optional<NearbyAuthorizationTransportError>>> sent_;
    std::map<std::string, std::thread::id> threads_;
};

class LANAuthorizationTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.listen());
        connection = NetworkLANConnection::make(peer.endpoint());
        connection->start();
        ASSERT_TRUE(peer.accept());
        transport = LANAuthorizationTransport::make(connection);
    }
    void TearDown() override {
        transport.reset();
        connection.reset();
        // The connection is let go through posted events; deliver them before
        // the process ends, or they show as leaks.
        QCoreApplication::sendPostedEvents();
    }

    LoopbackTCPPeer peer;
    std::shared_ptr<NetworkLANConnection> connection;
    std::shared_ptr<LANAuthorizationTransport> transport;
    Completions completions;
};

TEST_F(LANAuthorizationTransportTest, CarriesBytesBothWaysAndACompletionMayReadAgainAtOnce) {
    transport->send(bytesOf("hello"), completions.send("hello"));
    EXPECT_EQ(peer.read(5), bytesOf("hello"));
    EXPECT_EQ(completions.waitForSend("hello"), std::nullopt);

    // Each completion asks for the next read from inside itself, until the end.
    Bytes collected;
    bool ended = false;
    std::optional<NearbyAuthorizationTransportError> failure;
    std::function<void()> readOn = [&] {
        transport->receive(
            [&](std::optional<Bytes> bytes, bool endOfStream, std::optional<NearbyAuthorizationTransportError> error) {
                if (bytes) collected.insert(collected.end(), bytes->begin(), bytes->end());
                failure = error;
                ended = endOfStream;
                if (!endOfStream && !error) readOn();
            });
    };
    readOn();
    peer.write(bytesOf("challenge"));
    ASSERT_TRUE(waitUntil([&] { return collected.size() == 9; }, 5s));
    peer.write(bytesOf(" and result"));
    peer.close();
    ASSERT_TRUE(waitUntil([&] { return ended || failure; }, 5s));
    EXPECT_EQ(textOf(collected), "challenge and result");
    EXPECT_EQ(failure, std::nullopt);
}

TEST_F(LANAuthorizationTransportTest, SecondReadIsRefusedWithoutDisturbingTheFirst) {
    transport->receive(completions.receive("first"));
    transport->receive(completions.receive("second"));
    const auto second = completions.waitForReceive("second");
    // Refused later on another thread, never on the caller's stack.
    EXPECT_NE(completions.thread("second"), std::this_thread::get_id());
    EXPECT_EQ(second.bytes, std::nullopt);
    EXPECT_TRUE(second.endOfStream);
    EXPECT_EQ(second.error, outstandingError);
    EXPECT_FALSE(completions.received("first").has_value());

    peer.write(bytesOf("for the first"));
    const auto first = completions.waitForReceive("first");
    EXPECT_EQ(first.bytes, bytesOf("for the first"));
    EXPECT_FALSE(first.endOfStream);
    EXPECT_EQ(first.error, std::nullopt);

    transport->receive(completions.receive("third"));
    peer.write(bytesOf("next"));
    EXPECT_EQ(completions.waitForReceive("third").bytes, bytesOf("next"));
}

TEST_F(LANAuthorizationTransportTest, CloseEndsTheConnectionAndRefusesWhatFollows) {
    transport->receive(completions.receive("in flight"));
    transport->close();
    transport->close();
    EXPECT_TRUE(peer.waitUntilDisconnected());

    transport->send(bytesOf("late"), completions.send("late"));
    EXPECT_EQ(completions.waitForSend("late"), closedError);
    EXPECT_NE(completions.thread("late"), std::this_thread::get_id());
    // Closed wins over a read still in flight at the time of the close.
    transport->receive(completions.receive("after close"));
    const auto refused = completions.waitForReceive("after close");
    EXPECT_EQ(refused.bytes, std::nullopt);
    EXPECT_TRUE(refused.endOfStream);
    EXPECT_EQ(refused.error, closedError);
    // The read in flight is left to the connection, which ends it with its own error.
    EXPECT_EQ(completions.waitForReceive("in flight").error,
              NearbyAuthorizationTransportError{"The connection was cancelled"});
}

TEST_F(LANAuthorizationTransportTest, ConnectionErrorsPassThroughWithTheirText) {
    LoopbackTCPPeer nobody;
    auto refused = NetworkLANConnection::make(nobody.refusingEndpoint());
    auto refusedTransport = LANAuthorizationTransport::make(refused);
    refused->start();
    refusedTransport->receive(completions.receive("read"));
    refusedTransport->send(bytesOf("hello"), completions.send("send"));
    EXPECT_EQ(completions.waitForReceive("read").error, NearbyAuthorizationTransportError{"Connection refused"});
    EXPECT_EQ(completions.waitForSend("send"), NearbyAuthorizationTransportError{"Connection refused"});
    EXPECT_NE(refusedTransport->id(), transport->id());
}

TEST_F(LANAuthorizationTransportTest, CallsFromAnotherThreadWhileTheMainThreadRunsTheLoop) {
    std::atomic<bool> finished{false};
    std::thread other([&] {
        transport->send(bytesOf("from the other thread"), completions.send("send"));
        transport->receive(completions.receive("read"));
        transport->receive(completions.receive("refused"));
        finished = true;
    });
    ASSERT_TRUE(waitUntil([&] { return finished.load(); }, 5s));
    other.join();
    EXPECT_EQ(peer.read(21), bytesOf("from the other thread"));
    EXPECT_EQ(completions.waitForSend("send"), std::nullopt);
    EXPECT_EQ(completions.waitForReceive("refused").error, outstandingError);
    peer.write(bytesOf("answer"));
    EXPECT_EQ(completions.waitForReceive("read").bytes, bytesOf("answer"));

    std::thread closer([&] {
        transport->close();
        transport->receive(completions.receive("after close"));
    });
    closer.join();
    EXPECT_EQ(completions.waitForReceive("after close").error, closedError);
    EXPECT_TRUE(peer.waitUntilDisconnected());
}

// Counts what the transport asks of its connection; nothing is carried.
class CountingConnection final : public LANConnection {
public:
    const LANEndpoint& endpoint() const override { return endpoint_; }
    std::optional<LANConnectionPath> currentPath() const override { return std::nullopt; }
    void setStateUpdateHandler(StateUpdateHandler) override {}
    void start() override {}
    void send(Bytes, SendCompletion) override { ++sends; }
    void receive(std::size_t minimumLength, std::size_t maximumLength, ReceiveCompletion) override {
        asked.emplace_back(minimumLength, maximumLength);
    }
    void cancel() override { ++cancels; }

    int sends = 0;
    int cancels = 0;
    std::vector<std::pair<std::size_t, std::size_t>> asked;

private:
    LANEndpoint endpoint_ = LANHostPortEndpoint{"127.0.0.1", 1};
};

TEST(LANAuthorizationTransport, AsksForOneToAQuarterMebibyteAndCancelsOnce) {
    auto counting = std::make_shared<CountingConnection>();
    auto transport = LANAuthorizationTransport::make(counting);
    transport->receive([](std::optional<Bytes>, bool, std::optional<NearbyAuthorizationTransportError>) {});
    EXPECT_EQ(counting->asked, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 262144}}));
    transport->close();
    transport->close();
    transport->send(bytesOf("late"), [](std::optional<NearbyAuthorizationTransportError>) {});
    EXPECT_EQ(counting->cancels, 1);
    EXPECT_EQ(counting->sends, 0);
}

}  // namespace
}  // namespace vesk
