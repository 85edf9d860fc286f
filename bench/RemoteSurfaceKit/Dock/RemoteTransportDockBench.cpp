// A click on the dock's GO, offscreen, to fifty checked phones on the real
// engine and model, their links real framed channels over sink connections.

#include "ControllerCore/Nearby/LANFramedChannel.hpp"
#include "RemoteSurfaceKit/Dock/RemoteDockButton.hpp"
#include "RemoteSurfaceKit/Dock/RemoteTransportDock.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/SinkLANConnection.hpp"

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

// Widgets need the one widget application of the process, made before any
// benchmark could make a core one; offscreen, as there is no display here.
const bool dockBenchApplication = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vesk_bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed, as in the other widget benchmarks: a static one is torn down at exit while the shared
    // decoder pool's threads still run, and its clean-up routines then crashed the process after its figures.
    new QApplication(argc, argv);
    return true;
}();

struct DockBenchRig {
    vesk::testing::SurfaceTestRig rig;
    std::unique_ptr<RemoteControllerSurfaceModel> model;
    std::vector<std::shared_ptr<vesk::testing::SinkLANConnection>> connections;
    std::unique_ptr<RemoteTransportDock> dock;
    RemoteDockButton* go = nullptr;

    explicit DockBenchRig(int phoneCount) {
        model = rig.makeModel();
        const ControllerInstant at(0);
        for (int n = 0; n < phoneCount; ++n) {
            const PhoneID phone{PhoneID::Route::lan, "5B0E1F3A-0000-4000-8000-" + std::to_string(100000000000 + n)};
            connections.push_back(std::make_shared<vesk::testing::SinkLANConnection>());
            auto channel = LANFramedChannel::make(connections.back(), rig.engine->composition().wireTables(), {});
            ControllerCoreTestAccess::addLink(*rig.engine, phone, channel, at);
            const WireHello hello =
                WireHello::make(WireRole::phone, phone.value, "Phone " + std::to_string(n), "ios", "3.2",
                                {std::string(PeerSession::clockSyncFeature)}, std::nullopt,
                                WireProtocol::protocolVersion(), WireProtocol::minProtocolVersion());
            ControllerCoreTestAccess::deliver(*rig.engine, phone, WireFrame{WireFrame::Hello{hello}}, at);
            for (int probe = 0; probe < 3; ++probe) {
                ControllerCoreTestAccess::deliver(*rig.engine, phone,
                                                  WireFrame{WireFrame::Pong{WireClockPong{0, 0.2, 0.2}}}, at);
            }
            WireState state{.stateSeq = 1,
                            .deviceName = "Phone " + std::to_string(n),
                            .timelineRevision = "rev-1",
                            .step = 1,
                            .beatIndex = 0,
                            .currentBeatId = "beat-1",
                            .nextBeatId = "beat-2",
                            .surface = "messages"};
            ControllerCoreTestAccess::deliver(*rig.engine, phone, WireFrame{WireFrame::State{state}}, at);
        }
        rig.engine->publish();
        for (const RemotePeer& peer : model->peers().value()) model->setControlled(peer.id, true);
        dock = std::make_unique<RemoteTransportDock>(*model,
                                                     RemoteTransportDock::Parts{rig.scheduler, rig.clock, nullptr});
        dock->resize(1280, 320);
        settle();
        go = dock->findChild<RemoteDockButton*>("remote.dock.go");
    }

    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::int64_t writes() const {
        std::int64_t total = 0;
        for (const auto& connection : connections) total += connection->writes;
        return total;
    }
};

// From the click on GO until the last phone's frame is handed to its
// connection: the button, the model's dispatch and records, the engine's
// commands and framing. The dock's redraw that follows runs between
// iterations (measured on its own below).
void BM_TransportDockGoClick(benchmark::State& state) {
    DockBenchRig rig(static_cast<int>(state.range(0)));
    if (!rig.go || !rig.go->isEnabled()) {
        state.SkipWithError("GO is not enabled");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t before = rig.writes();
        state.ResumeTiming();
        rig.go->click();
        state.PauseTiming();
        if (rig.writes() - before != state.range(0)) state.SkipWithError("a phone missed a GO");
        rig.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TransportDockGoClick)->Arg(50)->Unit(benchmark::kMicrosecond);

// The same press handed to the model directly, without the dock: the
// difference to the click is the view's share.
void BM_TransportDockGoPerform(benchmark::State& state) {
    DockBenchRig rig(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const std::int64_t before = rig.writes();
        state.ResumeTiming();
        benchmark::DoNotOptimize(rig.model->perform(OperatorIntent::go()));
        state.PauseTiming();
        if (rig.writes() - before != state.range(0)) state.SkipWithError("a phone missed a GO");
        rig.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TransportDockGoPerform)->Arg(50)->Unit(benchmark::kMicrosecond);

// The dock reading the model again after a press: the redraw the model's
// change signal asks for.
void BM_TransportDockRefresh(benchmark::State& state) {
    DockBenchRig rig(static_cast<int>(state.range(0)));
    rig.go->click();
    rig.settle();
    for (auto _ : state) rig.dock->refresh();
}
BENCHMARK(BM_TransportDockRefresh)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// The same redraw after one phone's next beat changed: the dock's summaries
// and that phone's line are made again, the other lines are left alone.
void BM_TransportDockRefreshAfterOnePhoneChanged(benchmark::State& state) {
    DockBenchRig rig(static_cast<int>(state.range(0)));
    const PhoneID phone{PhoneID::Route::lan, "5B0E1F3A-0000-4000-8000-" + std::to_string(100000000000)};
    std::int64_t seq = 1;
    for (auto _ : state) {
        state.PauseTiming();
        ++seq;
        const WireState next{.stateSeq = seq,
                             .deviceName = "Phone 0",
                             .timelineRevision = "rev-1",
                             .step = 1,
                             .beatIndex = 0,
                             .currentBeatId = "beat-1",
                             .nextBeatId = seq % 2 == 0 ? "beat-3" : "beat-2",
                             .surface = "messages"};
        ControllerCoreTestAccess::deliver(*rig.rig.engine, phone, WireFrame{WireFrame::State{next}},
                                          ControllerInstant(0));
        rig.rig.engine->publish();
        state.ResumeTiming();
        rig.dock->refresh();
    }
}
BENCHMARK(BM_TransportDockRefreshAfterOnePhoneChanged)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vesk
