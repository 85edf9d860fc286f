#include "VideoMonitor/RemoteVideoReceiver.hpp"

#include "ControllerCore/Nearby/LANAuthorizationTransport.hpp"
#include "ControllerCore/Nearby/NetworkLANConnection.hpp"
#include "VideoMonitor/TransportVideoStream.hpp"
#include "VideoMonitor/VideoStreamDecoder.hpp"
#include "support/LoopbackTCPPeer.hpp"
#include "support/QtWait.hpp"
#include "support/VideoPacketWriter.hpp"
#include "support/VideoTestClip.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using testing::framePacketBytes;

// A stream whose reads the test completes by hand, as the network would, on the
// main thread but never inside `receive`.
class ScriptedVideoStream final : public RemoteVideoAuthorizedStream {
public:
    explicit ScriptedVideoStream(Uuid id = Uuid::random()) : id_(id) {}

    Uuid id() const override { return id_; }
    void receive(ReceiveCompletion completion) override { reads.push_back(std::move(completion)); }
    void close() override { ++closeCount; }

    // Completes the oldest read.
    void complete(std::optional<Bytes> bytes, bool isComplete = false,
                  std::optional<RemoteVideoStreamError> error = std::nullopt) {
        ASSERT_FALSE(reads.empty());
        auto completion = std::move(reads.front());
        reads.pop_front();
        completion(std::move(bytes), isComplete, std::move(error));
    }

    std::deque<ReceiveCompletion> reads;
    int closeCount = 0;

private:
    Uuid id_;
};

// The receiver's reports in order, as text.
struct ReceiverLog {
    std::vector<std::string> events;

    void attach(RemoteVideoReceiver& receiver) {
        receiver.setOnConnected([this] { events.push_back("connected"); });
        receiver.setOnDisconnected([this](std::optional<std::string> reason) {
            events.push_back("disconnected " + reason.value_or("-"));
        });
        receiver.setOnPacket([this](const VideoPacket& packet) {
            events.push_back("frame " + std::to_string(packet.framePacket()->sequenceNumber));
        });
    }
};

void deliverPosted() {
    QCoreApplication::sendPostedEvents();
}

VideoFramePacket sampleFrame(std::uint64_t sequenceNumber) {
    return {sequenceNumber, 0.1 * static_cast<double>(sequenceNumber), sequenceNumber == 0, {0, 0, 1, 0x65}};
}

Bytes frames(std::initializer_list<std::uint64_t> numbers) {
    Bytes out;
    for (const auto number : numbers) {
        const Bytes bytes = framePacketBytes(sampleFrame(number));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

class RemoteVideoReceiverTests : public ::testing::Test {
protected:
    std::shared_ptr<RemoteVideoReceiver> receiver = RemoteVideoReceiver::make();
    ReceiverLog log;

    void SetUp() override { log.attach(*receiver); }
};

TEST_F(RemoteVideoReceiverTests, UnconsumedBytesAreParsedRightAfterConnectingAndTheRestComesWithTheReads) {
    auto stream = std::make_shared<ScriptedVideoStream>();
    const Bytes third = frames({3});
    Bytes unconsumed = frames({1, 2});
    unconsumed.insert(unconsumed.end(), third.begin(), third.begin() + 10);

    EXPECT_TRUE(receiver->adopt(stream, unconsumed));
    EXPECT_EQ(log.events, (std::vector<std::string>{"connected", "frame 1", "frame 2"}));
    EXPECT_EQ(receiver->authorizedStreamID(), stream->id());
    ASSERT_EQ(stream->reads.size(), 1u);

    // Completions are brought to the main thread first.
    stream->complete(Bytes(third.begin() + 10, third.end()));
    EXPECT_EQ(log.events.size(), 3u);
    deliverPosted();
    EXPECT_EQ(log.events.back(), "frame 3");
    EXPECT_EQ(stream->reads.size(), 1u);

    // Data that ends the stream is delivered before the end is reported.
    stream->complete(frames({4}), true);
    deliverPosted();
    EXPECT_EQ(log.events, (std::vector<std::string>{"connected", "frame 1", "frame 2", "frame 3", "frame 4",
                                                    "disconnected -"}));
    EXPECT_EQ(stream->closeCount, 1);
    EXPECT_EQ(receiver->authorizedStreamID(), std::nullopt);
    EXPECT_TRUE(stream->reads.empty());
}

TEST_F(RemoteVideoReceiverTests, BytesThatBreakThePacketFormatEndTheStreamWithAProtocolError) {
    // In the unconsumed bytes: reported after connecting, and nothing is read.
    auto early = std::make_shared<ScriptedVideoStream>();
    EXPECT_TRUE(receiver->adopt(early, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 2}));
    EXPECT_EQ(log.events, (std::vector<std::string>{"connected", "disconnected Video protocol error"}));
    EXPECT_TRUE(early->reads.empty());
    EXPECT_EQ(early->closeCount, 1);

    // In a chunk: a length field of 0.
    log.events.clear();
    auto later = std::make_shared<ScriptedVideoStream>();
    receiver->adopt(later, {});
    Bytes chunk = frames({1});
    chunk.insert(chunk.end(), {0, 0, 0, 0, 2});
    later->complete(chunk);
    deliverPosted();
    // Packets the failing chunk completed before the error are lost with it.
    EXPECT_EQ(log.events, (std::vector<std::string>{"connected", "disconnected Video protocol error"}));
    EXPECT_EQ(later->closeCount, 1);
    EXPECT_TRUE(later->reads.empty());
}

TEST_F(RemoteVideoReceiverTests, AStreamErrorEndsTheStreamWithItsDescription) {
    auto stream = std::make_shared<ScriptedVideoStream>();
    receiver->adopt(stream, {});
    stream->complete(std::nullopt, true, RemoteVideoStreamError{"Connection reset by peer"});
    deliverPosted();
    EXPECT_EQ(log.events, (std::vector<std::string>{"connected", "disconnected Connection reset by peer"}));
}

TEST_F(RemoteVideoReceiverTests, AdoptingTheHeldStreamAgainChangesNothing) {
    auto stream = std::make_shared<ScriptedVideoStream>();
    receiver->adopt(stream, {});
    log.events.clear();
    // Another object with the same id counts as the same stream.
    auto sameID = std::make_shared<ScriptedVideoStream>(stream->id());
    EXPECT_FALSE(receiver->adopt(stream, frames({1})));
    EXPECT_FALSE(receiver->adopt(sameID, frames({1})));
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(stream->closeCount, 0);
    EXPECT_EQ(stream->reads.size(), 1u);
}

TEST_F(RemoteVideoReceiverTests, ANewStreamClosesTheOldOneSilentlyAndItsLateReadsChangeNothing) {
    auto first = std::make_shared<ScriptedVideoStream>();
    receiver->adopt(first, {});
    auto second = std::make_shared<ScriptedVideoStream>();
    receiver->adopt(second, {});
    EXPECT_EQ(first->closeCount, 1);
    EXPECT_EQ(log.events, (std::vector<std::string>{"connected", "connected"}));

    first->complete(frames({9}), true);
    deliverPosted();
    EXPECT_EQ(log.events.size(), 2u);
    EXPECT_EQ(receiver->authorizedStreamID(), second->id());

    second->complete(frames({1}));
    deliverPosted();
    EXPECT_EQ(log.events.back(), "frame 1");
}

TEST_F(RemoteVideoReceiverTests, DisconnectingIsSilentAndTheReadInFlightChangesNothing) {
    auto stream = std::make_shared<ScriptedVideoStream>();
    receiver->adopt(stream, frames({1}));
    receiver->disconnect();
    EXPECT_EQ(stream->closeCount, 1);
    stream->complete(frames({2}), true);
    deliverPosted();
    EXPECT_EQ(log.events, (std::vector<std::string>{"connected", "frame 1"}));
    EXPECT_EQ(receiver->authorizedStreamID(), std::nullopt);
}

TEST_F(RemoteVideoReceiverTests, DisconnectingAStreamReportsOnlyForTheVeryStreamHeld) {
    auto stream = std::make_shared<ScriptedVideoStream>();
    receiver->adopt(stream, {});
    ScriptedVideoStream impostor(stream->id());
    receiver->disconnectAuthorizedStream(impostor, "stale");
    EXPECT_EQ(receiver->authorizedStreamID(), stream->id());

    receiver->disconnectAuthorizedStream(*stream, "Phone stopped streaming");
    EXPECT_EQ(log.events, (std::vector<std::string>{"connected", "disconnected Phone stopped streaming"}));
    EXPECT_EQ(stream->closeCount, 1);

    // Once it is gone, or replaced, nothing more.
    auto next = std::make_shared<ScriptedVideoStream>();
    receiver->adopt(next, {});
    receiver->disconnectAuthorizedStream(*stream, "late");
    EXPECT_EQ(log.events.back(), "connected");
    EXPECT_EQ(receiver->authorizedStreamID(), next->id());
}

TEST_F(RemoteVideoReceiverTests, AHandlerThatLetsGoOfTheStreamStopsTheDelivery) {
    auto stream = std::make_shared<ScriptedVideoStream>();
    receiver->setOnPacket([&](const VideoPacket& packet) {
        log.events.push_back("frame " + std::to_string(packet.framePacket()->sequenceNumber));
        receiver->disconnect();
    });
    receiver->adopt(stream, frames({1, 2}));
    EXPECT_EQ(log.events, (std::vector<std::string>{"connected", "frame 1"}));
    EXPECT_TRUE(stream->reads.empty());
}

TEST_F(RemoteVideoReceiverTests, AReceiverThatGoesAwayClosesItsStreamWithoutReporting) {
    auto stream = std::make_shared<ScriptedVideoStream>();
    receiver->adopt(stream, {});
    receiver.reset();
    EXPECT_EQ(stream->closeCount, 1);
    stream->complete(frames({1}));
    deliverPosted();
    EXPECT_EQ(log.events, (std::vector<std::string>{"connected"}));
}

// A phone's real stream over loopback TCP, read through the transport the
// authorization would have run on (no handshake here: the test stands in for it).
TEST(RemoteVideoReceiverLoopbackTests, APhonesEncodedStreamIsReceivedParsedAndDecoded) {
    const auto clip = testing::encodeVideoTestClip(VideoCodec::h264, 540, 1170, 10, 5);
    ASSERT_TRUE(clip.has_value());
    Bytes stream = testing::configPacketBytes(clip->config());
    for (const auto& frame : clip->frames) {
        const Bytes bytes = framePacketBytes(frame);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }

    LoopbackTCPPeer phone;
    ASSERT_TRUE(phone.listen());
    auto connection = NetworkLANConnection::make(phone.endpoint());
    connection->start();
    ASSERT_TRUE(phone.accept());
    ASSERT_TRUE(waitUntil([&] { return connection->currentPath().has_value(); }, 5s));

    auto receiver = RemoteVideoReceiver::make();
    VideoStreamDecoder decoder;
    std::atomic<int> pictures = 0;
    decoder.setOnDecodedFrame([&](const QImage& picture) {
        if (picture.size() == QSize(540, 1170)) ++pictures;
    });
    std::optional<std::optional<std::string>> ended;
    receiver->setOnPacket([&](const VideoPacket& packet) {
        if (const auto* config = packet.configPacket()) decoder.configure(*config);
        if (const auto* frame = packet.framePacket()) decoder.decode(*frame);
    });
    receiver->setOnDisconnected([&](std::optional<std::string> reason) { ended = reason; });

    // The handshake's last read took the first 7 bytes of the stream with it.
    const std::size_t taken = 7;
    receiver->adopt(std::make_shared<TransportVideoStream>(LANAuthorizationTransport::make(connection)),
                    Bytes(stream.begin(), stream.begin() + taken));
    phone.write(ByteView(stream).subspan(taken));
    ASSERT_TRUE(waitUntil([&] { return pictures == static_cast<int>(clip->frames.size()); }, 20s));

    phone.close();
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }, 5s));
    EXPECT_EQ(*ended, std::nullopt);
}

}  // namespace
}  // namespace vesk
