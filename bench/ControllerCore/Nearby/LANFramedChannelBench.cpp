#include "ControllerCore/Nearby/LANFramedChannel.hpp"
#include "ControllerCore/Nearby/NetworkLANConnection.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "support/WireFrameSamples.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

using namespace vesk;

// The channel and its connection need Qt's event loop object; made once for
// every benchmark of the executable.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "vesk_bench";
    static char* argv[] = {name, nullptr};
    // Another benchmark of the executable may have made one first (the widget benchmarks make a QApplication).
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

// A phone's frame: 0 the smallest (a bare pong), 1 a full state.
WireFrame phoneFrame(std::int64_t which) {
    return which == 0 ? WireFrame{WireFrame::Pong{}} : vesk::testing::sampleStateFrame();
}

// A channel over real TCP on the loopback interface, its far end a raw socket.
class LoopbackLink {
public:
    // False when the loopback interface cannot be used.
    bool open() {
        ensureApplication();
        server_.setProxy(QNetworkProxy::NoProxy);
        if (!server_.listen(QHostAddress(QHostAddress::LocalHost), 0)) return false;
        auto connection = NetworkLANConnection::make(
            LANHostPortEndpoint{server_.serverAddress().toString().toStdString(), server_.serverPort()});
        connection->start();
        // The connection is made on the event loop, so the wait must run it.
        const QDeadlineTimer deadline(5000);
        while (!server_.hasPendingConnections()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        peer_.reset(server_.nextPendingConnection());
        peer_->setParent(nullptr);
        channel = LANFramedChannel::make(connection, WireTableSet::baseline(), {});
        channel->setOnEvent([this](const LinkEvent& event) {
            if (std::holds_alternative<LinkEvent::Frame>(event.value)) {
                ++framesDelivered;
            } else {
                ended = true;
            }
        });
        channel->start();
        return true;
    }

    QTcpSocket& peer() { return *peer_; }

    template <typename Condition>
    void runUntil(Condition condition) {
        while (!condition() && !ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    std::shared_ptr<LANFramedChannel> channel;
    std::int64_t framesDelivered = 0;
    bool ended = false;

private:
    QTcpServer server_;
    std::unique_ptr<QTcpSocket> peer_;
};

constexpr std::int64_t framesPerBatch = 256;

// The phone writes a batch of frames; the channel reads, decodes and delivers
// each of them.
void BM_LANFramedChannelReceive(benchmark::State& state) {
    LoopbackLink link;
    if (!link.open()) return state.SkipWithError("no loopback connection");
    const Bytes one = WireCodec::encodeFramedWithTables(phoneFrame(state.range(0)), WireTableSet::baseline()).value();
    QByteArray batch;
    for (std::int64_t i = 0; i < framesPerBatch; ++i) {
        batch.append(reinterpret_cast<const char*>(one.data()), static_cast<qsizetype>(one.size()));
    }
    for (auto _ : state) {
        const std::int64_t target = link.framesDelivered + framesPerBatch;
        link.peer().write(batch);
        link.runUntil([&] { return link.framesDelivered >= target; });
    }
    if (link.ended) return state.SkipWithError("the channel ended");
    state.SetItemsProcessed(state.iterations() * framesPerBatch);
    state.SetBytesProcessed(state.iterations() * batch.size());
    state.SetLabel(std::to_string(one.size()) + " bytes a frame");
}
BENCHMARK(BM_LANFramedChannelReceive)->Arg(0)->Arg(1)->UseRealTime();

// The channel encodes and writes a batch of frames; the phone reads them all.
void BM_LANFramedChannelSend(benchmark::State& state) {
    LoopbackLink link;
    if (!link.open()) return state.SkipWithError("no loopback connection");
    const WireFrame frame = phoneFrame(state.range(0));
    const auto frameBytes =
        static_cast<qint64>(WireCodec::encodeFramedWithTables(frame, WireTableSet::baseline())->size());
    for (auto _ : state) {
        for (std::int64_t i = 0; i < framesPerBatch; ++i) link.channel->send(frame);
        qint64 received = 0;
        link.runUntil([&] {
            received += link.peer().read(framesPerBatch * frameBytes - received).size();
            return received == framesPerBatch * frameBytes;
        });
    }
    if (link.ended) return state.SkipWithError("the channel ended");
    state.SetItemsProcessed(state.iterations() * framesPerBatch);
    state.SetBytesProcessed(state.iterations() * framesPerBatch * frameBytes);
    state.SetLabel(std::to_string(frameBytes) + " bytes a frame");
}
BENCHMARK(BM_LANFramedChannelSend)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
