#include "ControllerCore/Engine/ControllerCore.hpp"
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/SinkLANConnection.hpp"
#include "support/SinkNearbyPhone.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

// The surface model over the real engine, its phones nearby on real framed
// channels, live with a clock estimate, mid-scene with the scene's rundown, and
// every one checked: GO from the dock reaches all of them.
struct SurfacePressBenchRig {
    testing::SurfaceTestRig rig;
    std::unique_ptr<RemoteControllerSurfaceModel> model;
    std::vector<std::shared_ptr<testing::SinkLANConnection>> connections;

    explicit SurfacePressBenchRig(int phoneCount) {
        ControllerCore& engine = *rig.engine;
        const std::vector<WireRundownPage> pages = vesk::testing::sinkNearbySceneRundownPages(64);
        for (int n = 0; n < phoneCount; ++n) {
            const PhoneID phone{PhoneID::Route::lan, "3A9F61C4-0000-4000-8000-" + std::to_string(100000000000 + n)};
            connections.push_back(vesk::testing::addSinkNearbyPhone(
                engine, phone, {std::string(PeerSession::clockSyncFeature), std::string(WireOperatorControl::feature)},
                vesk::testing::sinkNearbyMidSceneState(n), pages));
        }
        engine.publish();
        model = rig.makeModel();
        // Checked by the operator, one by one, as the roster's boxes do.
        for (const RemotePeer& peer : model->peers().value()) model->setControlled(peer.id, true);
        rig.scheduler->advance(0);
        // The set-up's hellos, probes and checks are not the press's.
        for (const auto& connection : connections) connection->writes = 0;
    }

    std::int64_t writes() const {
        std::int64_t total = 0;
        for (const auto& connection : connections) total += connection->writes;
        return total;
    }

    // The phones answer before the next press, and the model hears of it.
    void answer(const Uuid& press) {
        static const WireOutcome applied{
            WireOutcome::Applied{WireBeatPosition{.timelineRevision = "rev-1", .step = 4, .currentBeatId = "beat-4"}}};
        CommandLedger& ledger = ControllerCoreTestAccess::ledger(*rig.engine);
        for (const CommandRecordRef& record : ledger.pressSummary(press).records) {
            ledger.applyReceipt(WireReceipt{record->id, applied}, record->phone, rig.clock->now());
        }
        ControllerCoreTestAccess::noteLedgerChanged(*rig.engine);
        rig.scheduler->advance(0);
    }
};

// GO as the dock presses it: from the model's perform until the last phone's
// frame is encoded, framed and handed to its connection, with the take guard
// and the targets. The press's records and the engine's publish follow the
// sends and are not timed here. Goal: under 2 ms for 50 phones. Argument: phones.
void BM_RemoteSurfacePressGoToPhones(benchmark::State& state) {
    const int phoneCount = static_cast<int>(state.range(0));
    SurfacePressBenchRig rig(phoneCount);
    const OperatorIntent go = OperatorIntent::go();
    std::int64_t pressFrames = 0;
    for (auto _ : state) {
        const std::int64_t before = rig.writes();
        const auto started = std::chrono::steady_clock::now();
        const int sent = rig.model->perform(go);
        const auto finished = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(finished - started).count());
        pressFrames += rig.writes() - before;
        if (sent != phoneCount) {
            state.SkipWithError("a phone was not reached");
            break;
        }
        rig.answer(*rig.model->lastGoPress().value());
    }
    // Each press hands exactly one frame to each phone's connection.
    if (pressFrames != state.iterations() * phoneCount) state.SkipWithError("a press wrote other than a frame a phone");
    state.counters["phones"] = phoneCount;
    state.counters["per_phone"] =
        benchmark::Counter(static_cast<double>(pressFrames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RemoteSurfacePressGoToPhones)->Unit(benchmark::kMicrosecond)->UseManualTime()->Arg(50);

}  // namespace
}  // namespace vesk
