/*
 * Exercises LANFramedChannel from both ends: bytes go into a connection, the channel turns them
 * into frames, and the resulting LinkEvents are collected in a vector that the tests compare as a
 * whole. Loopback runs the channel over real TCP against a raw peer, so its tests write, wait for
 * events or bytes read, then compare. Scripted replaces the socket with a connection whose reads
 * and writes complete when the test says so, which gives exact control over errors and late
 * answers. In both harnesses the handler has to be set before start to see frames that are ready
 * at once.
 */
#include "ControllerCore/Nearby/LANFramedChannel.hpp"

#include "ControllerCore/Nearby/NetworkLANConnection.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "support/LoopbackTCPPeer.hpp"
#include "support/QtWait.hpp"
#include "support/WireFrameSamples.hpp"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace vesk {

// Failure messages name the event instead of dumping its bytes.
void PrintTo(const LinkEvent& event, std::ostream* out) {
    // One overload for each kind of event; a new alternative in the variant without an overload
    // here stops std::visit from compiling.
    struct Print {
        std::ostream* out;
        void operator()(const LinkEvent::Frame& frame) const { *out << "frame " << rawValue(frame.frame.type()); }
        void operator()(const LinkEvent::Undecodable& undecodable) const {
            *out << "undecodable (case " << undecodable.error.value.index() << ")";
        }
        void operator()(const LinkEvent::Closed& closed) const {
            *out << "closed " << (closed.reason ? "\"" + *closed.reason + "\"" : "without reason");
        }
    };
    std::visit(Print{out}, event.value);
}

namespace {

using namespace std::chrono_literals;
using LinkEvents = std::vector<LinkEvent>;

// Encodes with the same baseline tables the channels under test are made with, so both sides agree
// on the bytes. The result is unwrapped with no fallback, so this is for frames that can be
// encoded.
Bytes framed(const WireFrame& frame) {
    return WireCodec::encodeFramedWithTables(frame, WireTableSet::baseline()).value();
}

// Big-endian, four bytes: 32769 is 0x8001 and gives 00 00 80 01. Writing the prefix by hand lets a
// test announce lengths that no encoded frame would have.
Bytes lengthPrefix(std::uint32_t length) {
    return {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
}

// The parts are views, so whatever they point at has to live until the call returns. Temporaries
// such as framed(pong) inside the braces do, since they last to the end of the full expression.
Bytes joined(std::initializer_list<ByteView> parts) {
    Bytes bytes;
    for (const ByteView part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// Frames a phone sends, small and large.
const WireFrame pong{WireFrame::Pong{}};
const WireFrame receipt = testing::sampleReceiptFrame();
const WireFrame state = testing::sampleStateFrame();

LinkEvent frameEvent(const WireFrame& frame) {
    return LinkEvent::frame(frame);
}

// The live connection, counting what the channel's reads took and how many
// reads it asked for, so that a test can let the peer write on only once the
// channel has read up to a point.
class FramedCountingConnection final : public LANConnection,
                                       public std::enable_shared_from_this<FramedCountingConnection> {
public:
    explicit FramedCountingConnection(std::shared_ptr<LANConnection> inner) : inner_(std::move(inner)) {}

    const LANEndpoint& endpoint() const override { return inner_->endpoint(); }
    std::optional<LANConnectionPath> currentPath() const override { return inner_->currentPath(); }
    void setStateUpdateHandler(StateUpdateHandler handler) override {
        inner_->setStateUpdateHandler(std::move(handler));
    }
    void start() override { inner_->start(); }
    void send(Bytes content, SendCompletion completion) override {
        inner_->send(std::move(content), std::move(completion));
    }
    void receive(std::size_t minimumLength, std::size_t maximumLength, ReceiveCompletion completion) override {
        // Counted when the read is asked for, not when it is answered, so a test can see a pending
        // read before any byte arrives.
        ++readsAsked;
        inner_->receive(minimumLength, maximumLength,
                        [counter = weak_from_this(), completion = std::move(completion)](
                            std::optional<Bytes> content, bool isComplete, std::optional<LANConnectionError> error) {
                            const auto self = counter.lock();
                            // The size has to be taken here, because the next line moves the
                            // content away.
                            if (self && content) self->bytesRead += content->size();
                            completion(std::move(content), isComplete, std::move(error));
                        });
    }
    void cancel() override { inner_->cancel(); }

    int readsAsked = 0;
    std::size_t bytesRead = 0;

private:
    const std::shared_ptr<LANConnection> inner_;
};

// A channel over a real TCP connection to a raw peer on the loopback interface.
struct Loopback {
    Loopback() = default;
    // The connection ends through calls posted to the event loop, and lets go
    // of its socket through one more; both run before the test is over.
    ~Loopback() {
        // The channel goes before the connection it uses. The peer and the event list are members,
        // so they still exist while the posted calls below run.
        channel.reset();
        connection.reset();
        QCoreApplication::sendPostedEvents();
    }
    // The recorder captures the address of this object, so a copy would own a channel that still
    // records into the original.
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

    // False when the peer could not listen or take the connection.
    bool open(Bytes unconsumedSuffix = {}, bool withHandler = true) {
        // The order matters: the peer listens before its endpoint is dialled, and the dial starts
        // before accept waits for it.
        if (!peer.listen()) return false;
        auto network = NetworkLANConnection::make(peer.endpoint());
        network->start();
        connection = std::make_shared<FramedCountingConnection>(network);
        if (!peer.accept()) return false;
        // The suffix stands for bytes that arrived before the channel took over the connection.
        // The channel is left unstarted, so that a test can check or cancel it first.
        channel = LANFramedChannel::make(connection, WireTableSet::baseline(), std::move(unconsumedSuffix));
        if (withHandler) channel->setOnEvent(recorder());
        return true;
    }
    LinkEventHandler recorder() {
        return [this](const LinkEvent& event) { events.push_back(event); };
    }
    // Waits for at least this many events, so a surplus does not fail here. The tests compare the
    // whole list or its size afterwards to catch extra events.
    bool waitForEvents(std::size_t count) {
        return waitUntil([&] { return events.size() >= count; }, 5s);
    }
    // The count runs over the whole life of the connection and leaves out the suffix given at
    // construction, because those bytes never pass through a read.
    bool waitForBytesRead(std::size_t count) {
        return waitUntil([&] { return connection->bytesRead >= count; }, 5s);
    }

    LoopbackTCPPeer peer;
    std::shared_ptr<FramedCountingConnection> connection;
    std::shared_ptr<LANFramedChannel> channel;
    LinkEvents events;
};

TEST(LANFramedChannel, FramesHandedOverAtConstructionComeFirstInOrder) {
    const Bytes stateBytes = framed(state);
    // Ten bytes are the four of the prefix and six of the body, so the channel starts out holding
    // a partial frame that it must finish with bytes it reads later.
    const ByteView stateHead = ByteView(stateBytes).first(10);
    Loopback link;
    ASSERT_TRUE(link.open(joined({framed(receipt), framed(pong), stateHead})));
    EXPECT_EQ(link.connection->readsAsked, 0);

    link.channel->start();
    // Delivered inside start, before anything was read.
    EXPECT_EQ(link.events, (LinkEvents{frameEvent(receipt), frameEvent(pong)}));
    link.channel->start();
    // Still one read after two calls to start: the second call neither reads again nor repeats the
    // frames already delivered.
    EXPECT_EQ(link.connection->readsAsked, 1);

    link.peer.write(ByteView(stateBytes).subspan(stateHead.size()));
    ASSERT_TRUE(link.waitForEvents(3));
    EXPECT_EQ(link.events, (LinkEvents{frameEvent(receipt), frameEvent(pong), frameEvent(state)}));
}

TEST(LANFramedChannel, FramesSplitAtEveryByteBoundaryArriveWholeAndInOrder) {
    const Bytes first = framed(receipt);
    const Bytes stream = joined({first, framed(pong)});
    Loopback link;
    ASSERT_TRUE(link.open());
    link.channel->start();

    // Bytes of all finished rounds. One connection serves every split and its byte count is never
    // reset, so each wait has to add this to the part just written.
    std::size_t sent = 0;
    // Starts at 1 and stops before the full size, so that both writes carry at least one byte.
    for (std::size_t split = 1; split < stream.size(); ++split) {
        const std::size_t before = link.events.size();
        link.peer.write(ByteView(stream).first(split));
        // The channel read the first part on its own before the rest is written.
        ASSERT_TRUE(link.waitForBytesRead(sent + split)) << "split at " << split;
        // The first frame may arrive as soon as its last byte is in, and no earlier. If it were 40
        // bytes long, a split at 39 would give no event yet and a split at 40 would give one.
        EXPECT_EQ(link.events.size(), before + (split >= first.size() ? 1 : 0)) << "split at " << split;
        link.peer.write(ByteView(stream).subspan(split));
        sent += stream.size();
        ASSERT_TRUE(link.waitForEvents(before + 2)) << "split at " << split;
        ASSERT_EQ(link.events.size(), before + 2) << "split at " << split;
        EXPECT_EQ(link.events[before], frameEvent(receipt)) << "split at " << split;
        EXPECT_EQ(link.events[before + 1], frameEvent(pong)) << "split at " << split;
    }
}

// TCP may hand the write over in one read or in several, and the expected events are the same
// either way.
TEST(LANFramedChannel, SeveralFramesInOneWriteGiveOneEventEachInOrder) {
    Loopback link;
    ASSERT_TRUE(link.open());
    link.channel->start();
    link.peer.write(joined({framed(state), framed(pong), framed(receipt)}));
    ASSERT_TRUE(link.waitForEvents(3));
    EXPECT_EQ(link.events, (LinkEvents{frameEvent(state), frameEvent(pong), frameEvent(receipt)}));
}

TEST(LANFramedChannel, BytesThatAreNoFrameEndTheChannel) {
    struct Case {
        const char* what;
        Bytes bytes;
        WireError expected;
    };
    // Each case breaks a different rule: the first two fail on the length, the third is well
    // formed but sent from the wrong side, and the last has a complete body of three bytes that
    // does not parse.
    const Case cases[] = {
        {"a zero length", lengthPrefix(0), WireError::EmptyFrame{}},
        // Refused from the prefix alone: no body byte is ever written.
        {"a length over the cap", lengthPrefix(32769), WireError::FrameTooLarge{32769}},
        {"a frame only the controller sends", framed(WireFrame{WireFrame::Ping{}}),
         WireError::WrongSender{WireFrameType::ping, WireRole::phone}},
        {"a body that is not JSON", joined({lengthPrefix(3), bytesOf("abc")}), WireError::NonCanonical{}},
    };
    // A new link for each case, because an undecodable frame ends the channel for good.
    for (const Case& c : cases) {
        Loopback link;
        ASSERT_TRUE(link.open()) << c.what;
        link.channel->start();
        // A good frame first, in the same write: delivered before the channel ends.
        link.peer.write(joined({framed(pong), c.bytes, framed(pong)}));
        ASSERT_TRUE(link.waitForEvents(2)) << c.what;
        // The second pong, written after the bad bytes, is missing here: nothing is decoded past
        // the first error, since the frame boundaries can no longer be relied on.
        EXPECT_EQ(link.events, (LinkEvents{frameEvent(pong), LinkEvent::undecodable(c.expected)})) << c.what;
        EXPECT_TRUE(link.peer.waitUntilDisconnected()) << c.what;
        // The refused send reports failure through its result alone and adds no event, as the
        // count below shows.
        EXPECT_FALSE(link.channel->send(WireFrame{WireFrame::Ping{}})) << c.what;
        EXPECT_EQ(link.events.size(), 2U) << c.what;
    }
}

TEST(LANFramedChannel, LargestLengthIsAcceptedAndWaitsForItsWholeBody) {
    Loopback link;
    ASSERT_TRUE(link.open());
    link.channel->start();
    const Bytes body(32768, ' ');
    link.peer.write(lengthPrefix(32768));
    link.peer.write(ByteView(body).first(body.size() - 1));
    // 4 prefix bytes and 32767 of the 32768 body bytes make 32771 read. The channel has everything
    // but the last byte and must stay silent.
    ASSERT_TRUE(link.waitForBytesRead(4 + body.size() - 1));
    EXPECT_TRUE(link.events.empty());

    link.peer.write(ByteView(body).last(1));
    ASSERT_TRUE(link.waitForEvents(1));
    // Whitespace is not canonical JSON: the body was read and judged.
    EXPECT_EQ(link.events, (LinkEvents{LinkEvent::undecodable(WireError::NonCanonical{})}));
}

TEST(LANFramedChannel, PeerEndingMidFrameClosesWithoutReasonAndSendsFailFromThen) {
    const Bytes second = framed(receipt);
    Loopback link;
    ASSERT_TRUE(link.open());
    link.channel->start();
    // Half of a second frame stays in the channel's buffer when the peer closes.
    link.peer.write(joined({framed(pong), ByteView(second).first(second.size() / 2)}));
    ASSERT_TRUE(link.waitForEvents(1));
    link.peer.close();
    ASSERT_TRUE(link.waitForEvents(2));
    // The unfinished frame is discarded without an error of its own: the event is the same as for
    // a stream that ends between frames.
    EXPECT_EQ(link.events, (LinkEvents{frameEvent(pong), LinkEvent::closed()}));
    // The channel lets go of its handler once it has closed, so whatever the handler captured is
    // no longer held by it.
    EXPECT_EQ(link.channel->onEvent(), nullptr);

    EXPECT_FALSE(link.channel->send(testing::sampleCommandRequestFrame()));
    // Both calls have to be harmless after the end: no second closed event and no new read.
    link.channel->cancel();
    link.channel->start();
    EXPECT_EQ(link.events.size(), 2U);
}

TEST(LANFramedChannel, SendWritesFramedBytesAndRefusesWhatCannotBeEncoded) {
    const WireFrame request = testing::sampleCommandRequestFrame();
    const WireFrame outOfRange{
        WireFrame::CommandRequest{WireCommandRequest{.id = "cmd-1", .command = {WireCommand::SetBrightness{5}}}}};
    Loopback link;
    ASSERT_TRUE(link.open());
    link.channel->start();

    // A frame that cannot be encoded is refused without harming the channel, and the sends after
    // it still succeed.
    EXPECT_FALSE(link.channel->send(outOfRange));
    ASSERT_TRUE(link.channel->send(request));
    ASSERT_TRUE(link.channel->send(WireFrame{WireFrame::Ping{}}));
    const Bytes expected = joined({framed(request), framed(WireFrame{WireFrame::Ping{}})});
    // The stream begins with the request, so the refused frame left no bytes behind, not even a
    // prefix.
    EXPECT_EQ(link.peer.read(expected.size()), expected);

    link.channel->cancel();
    EXPECT_FALSE(link.channel->send(request));
    EXPECT_TRUE(link.peer.waitUntilDisconnected());
    // Closing from this side is silent: cancel gives no closed event, unlike an end caused by the
    // peer or by an error.
    EXPECT_TRUE(link.events.empty());
}

TEST(LANFramedChannel, CancelBeforeStartReadsAndDeliversNothing) {
    Loopback link;
    ASSERT_TRUE(link.open(framed(pong)));
    // The frame handed over at construction is ready for delivery, but cancel discards it too. The
    // second cancel checks that repeating the call does no harm, and start must stay without
    // effect afterwards.
    link.channel->cancel();
    link.channel->cancel();
    link.channel->start();
    EXPECT_TRUE(link.peer.waitUntilDisconnected());
    EXPECT_EQ(link.connection->readsAsked, 0);
    EXPECT_TRUE(link.events.empty());
    EXPECT_FALSE(link.channel->send(WireFrame{WireFrame::Ping{}}));
}

TEST(LANFramedChannel, HandlerTearingTheLinkDownInsideADeliveryGetsNothingMore) {
    Loopback link;
    // Three frames are ready before start, so the channel is in the middle of its delivery loop
    // when the handler tears it down. The usual recorder is left out because the handler below
    // takes its place.
    ASSERT_TRUE(link.open(joined({framed(receipt), framed(pong), framed(state)}), false));
    const std::weak_ptr<LANFramedChannel> weak = link.channel;
    // What the engine does on teardown, letting go of the channel last.
    link.channel->setOnEvent([&](const LinkEvent& event) {
        link.events.push_back(event);
        // The handler replaces itself while it is running and goes on using its captures, so the
        // channel has to keep the running handler alive until it returns.
        link.channel->setOnEvent(nullptr);
        link.channel->cancel();
        link.channel.reset();
    });
    // The handler drops the last outside reference during this call, so the channel must keep
    // itself alive until start has finished.
    link.channel->start();
    EXPECT_EQ(link.events, (LinkEvents{frameEvent(receipt)}));
    // Nothing left over, such as a pending read or a posted call, may still own the channel.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(link.peer.waitUntilDisconnected());
}

TEST(LANFramedChannel, FramesReadyWithoutHandlerAreDropped) {
    Loopback link;
    ASSERT_TRUE(link.open(joined({framed(receipt), framed(pong)}), false));
    link.channel->start();
    // Set too late on purpose: the two frames were ready during start, are gone by now and are not
    // replayed. Only the frame written below arrives.
    link.channel->setOnEvent(link.recorder());
    link.peer.write(framed(state));
    ASSERT_TRUE(link.waitForEvents(1));
    EXPECT_EQ(link.events, (LinkEvents{frameEvent(state)}));
}

// A connection driven by the test, for what real TCP on loopback does not do
// on demand: failed writes, read errors, completions on other threads. Like a
// real one, it never completes inside the call that asked.
class ScriptedConnection final : public LANConnection {
public:
    const LANEndpoint& endpoint() const override { return endpoint_; }
    std::optional<LANConnectionPath> currentPath() const override { return std::nullopt; }
    void setStateUpdateHandler(StateUpdateHandler) override {}
    void start() override {}
    void send(Bytes content, SendCompletion completion) override {
        sent.push_back(std::move(content));
        sends.push_back(std::move(completion));
    }
    void receive(std::size_t minimumLength, std::size_t maximumLength, ReceiveCompletion completion) override {
        // The limits are checked on each read the channel asks for: at least one byte, so that it
        // gets data as soon as there is some, and at most 65536.
        EXPECT_EQ(minimumLength, 1U);
        EXPECT_EQ(maximumLength, 65536U);
        reads.push_back(std::move(completion));
    }
    // Only counts. Completions still in the queues stay there, so a test can answer a read or a
    // write after the channel has closed.
    void cancel() override { ++cancels; }

    void completeRead(std::optional<Bytes> content, bool isComplete, std::optional<LANConnectionError> error) {
        ASSERT_FALSE(reads.empty());
        // Taken out of the queue before it is called, because the completion may ask for the next
        // read and push to the same queue.
        auto completion = std::move(reads.front());
        reads.pop_front();
        completion(std::move(content), isComplete, std::move(error));
    }
    void completeSend(std::optional<LANConnectionError> error) {
        ASSERT_FALSE(sends.empty());
        auto completion = std::move(sends.front());
        sends.pop_front();
        completion(std::move(error));
    }

    std::deque<ReceiveCompletion> reads;
    std::deque<SendCompletion> sends;
    std::vector<Bytes> sent;
    int cancels = 0;

private:
    // Never dialled, since start does nothing here; it exists so that endpoint has something to
    // return.
    const LANEndpoint endpoint_ = LANHostPortEndpoint{"192.0.2.1", 7000};
};

struct Scripted {
    Scripted() {
        // Runs once all members exist, so the handler can use the event list although it is
        // declared last. After the start below, one read is pending, ready for completeRead.
        channel->setOnEvent([this](const LinkEvent& event) { events.push_back(event); });
        channel->start();
    }

    std::shared_ptr<ScriptedConnection> connection = std::make_shared<ScriptedConnection>();
    // Must stay below the connection, because members are initialised in the order they are
    // declared.
    std::shared_ptr<LANFramedChannel> channel = LANFramedChannel::make(connection, WireTableSet::baseline(), Bytes{});
    LinkEvents events;
};

TEST(LANFramedChannel, ReadOutcomesDeliverTheirBytesBeforeTheClose) {
    const LANConnectionError reset{"Connection reset by peer"};
    struct Case {
        const char* what;
        std::optional<Bytes> content;
        bool isComplete;
        std::optional<LANConnectionError> error;
        LinkEvents expected;
    };
    // A single completion can carry bytes, the end and an error together. Bytes are decoded first
    // and the close follows; when the end and an error come together, as in the third case, the
    // error supplies the reason.
    const Case cases[] = {
        {"the last frame with the end of the stream", framed(pong), true, std::nullopt,
         LinkEvents{frameEvent(pong), LinkEvent::closed()}},
        {"a frame with an error", framed(pong), false, reset,
         LinkEvents{frameEvent(pong), LinkEvent::closed("Connection reset by peer")}},
        {"an error alone", std::nullopt, true, reset, LinkEvents{LinkEvent::closed("Connection reset by peer")}},
        {"the end alone", Bytes{}, true, std::nullopt, LinkEvents{LinkEvent::closed()}},
    };
    for (const Case& c : cases) {
        Scripted link;
        link.connection->completeRead(c.content, c.isComplete, c.error);
        EXPECT_EQ(link.events, c.expected) << c.what;
        EXPECT_EQ(link.connection->cancels, 1) << c.what;
        // The read that reported the end is not followed by another one.
        EXPECT_TRUE(link.connection->reads.empty()) << c.what;
    }
}

TEST(LANFramedChannel, EmptyReadReadsAgain) {
    Scripted link;
    link.connection->completeRead(Bytes{}, false, std::nullopt);
    EXPECT_TRUE(link.events.empty());
    // The read from start has been taken off the queue, so the one left is new. No bytes without
    // the end flag means to keep going, not to close.
    EXPECT_EQ(link.connection->reads.size(), 1U);
    EXPECT_EQ(link.connection->cancels, 0);
}

TEST(LANFramedChannel, FailedWriteClosesWithItsOwnReasonOnce) {
    Scripted link;
    ASSERT_TRUE(link.channel->send(WireFrame{WireFrame::Ping{}}));
    ASSERT_TRUE(link.channel->send(WireFrame{WireFrame::Ping{}}));
    link.connection->completeSend(std::nullopt);
    EXPECT_TRUE(link.events.empty());
    link.connection->completeSend(LANConnectionError{"Broken pipe"});
    // The reason is a fixed sentence, and the text of the write error is not passed on. For a
    // failed read the error's own text becomes the reason.
    EXPECT_EQ(link.events, (LinkEvents{LinkEvent::closed("The device's connection failed while sending.")}));

    // The read the connection still owes is answered after the close.
    link.connection->completeRead(framed(pong), true, std::nullopt);
    // Neither the frame nor the end in the late answer adds an event, and the connection is not
    // cancelled a second time.
    EXPECT_EQ(link.events.size(), 1U);
    EXPECT_EQ(link.connection->cancels, 1);
}

TEST(LANFramedChannel, LateReadAfterCancelIsIgnored) {
    Scripted link;
    link.channel->cancel();
    link.connection->completeRead(framed(pong), false, std::nullopt);
    EXPECT_TRUE(link.events.empty());
    // A cancelled channel does not ask for more after a late answer, and the frame in it is
    // dropped.
    EXPECT_TRUE(link.connection->reads.empty());
    EXPECT_EQ(link.connection->cancels, 1);
}

TEST(LANFramedChannel, CompletionsFromAnotherThreadAreDeliveredOnTheMainThread) {
    Scripted link;
    bool onMainThread = false;
    // Replaces the recorder set by the harness, to note the thread as well as the event.
    link.channel->setOnEvent([&](const LinkEvent& event) {
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        link.events.push_back(event);
    });
    // Joining first means the completion has returned before the list is looked at, so the check
    // below does not race with the other thread.
    std::thread([&] { link.connection->completeRead(framed(pong), false, std::nullopt); }).join();
    // The completion has only queued its work: nothing is delivered until the wait below lets the
    // main event loop run.
    EXPECT_TRUE(link.events.empty());
    ASSERT_TRUE(waitUntil([&] { return !link.events.empty(); }, 5s));
    EXPECT_EQ(link.events, (LinkEvents{frameEvent(pong)}));
    EXPECT_TRUE(onMainThread);
}

}  // namespace
}  // namespace vesk
