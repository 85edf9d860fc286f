#include "ControllerCore/Engine/ControllerCore.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/SinkLANConnection.hpp"
#include "support/SinkNearbyPhone.hpp"
#include "support/TestEngine.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

// Nearby phones mid-scene on real framed channels, each live with a clock
// estimate and the scene's whole rundown, so that GO reaches every one of them.
struct PerformBenchRig {
    std::shared_ptr<vesk::testing::CountingControllerClock> clock =
        std::make_shared<vesk::testing::CountingControllerClock>();
    std::shared_ptr<ControllerCore> engine;
    std::vector<std::shared_ptr<vesk::testing::SinkLANConnection>> connections;
    std::vector<PhoneID> phones;

    PerformBenchRig(int phoneCount, int beatCount) {
        engine = vesk::testing::makeTestEngine(clock);
        const std::vector<WireRundownPage> pages = vesk::testing::sinkNearbySceneRundownPages(beatCount);
        for (int n = 0; n < phoneCount; ++n) {
            const PhoneID phone{PhoneID::Route::lan, "7D1C0A52-0000-4000-8000-" + std::to_string(100000000000 + n)};
            phones.push_back(phone);
            connections.push_back(vesk::testing::addSinkNearbyPhone(
                *engine, phone, {std::string(PeerSession::clockSyncFeature), std::string(WireOperatorControl::feature)},
                vesk::testing::sinkNearbyMidSceneState(n), pages));
        }
        engine->publish();
        // The hellos and clock probes of the set-up are not the press's.
        for (const auto& connection : connections) connection->writes = 0;
    }

    std::int64_t writes() const {
        std::int64_t total = 0;
        for (const auto& connection : connections) total += connection->writes;
        return total;
    }

    // The phones answer a press before the next one, as they do within a frame or two.
    void answer(Uuid press) {
        static const WireOutcome applied{
            WireOutcome::Applied{WireBeatPosition{.timelineRevision = "rev-1", .step = 4, .currentBeatId = "beat-4"}}};
        CommandLedger& ledger = ControllerCoreTestAccess::ledger(*engine);
        for (const CommandRecordRef& record : ledger.pressSummary(press).records) {
            ledger.applyReceipt(WireReceipt{record->id, applied}, record->phone, ControllerInstant(0));
        }
    }
};

// One GO press: from sendIntent until every phone's frame is encoded, framed
// and its bytes handed to the phone's connection, the press recorded and
// published. The ledger fills to its capacity over the run and stays full.
// Only the press is timed. Arguments: phones, beats in the scene.
void BM_ControllerCorePressToWire(benchmark::State& state) {
    const int phoneCount = static_cast<int>(state.range(0));
    PerformBenchRig rig(phoneCount, static_cast<int>(state.range(1)));
    const OperatorIntent go = OperatorIntent::go();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const Uuid press = rig.engine->sendIntent(go, rig.phones);
        const auto finished = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(finished - started).count());
        rig.answer(press);
    }
    if (rig.writes() != state.iterations() * phoneCount) state.SkipWithError("a phone was not reached");
    state.counters["phones"] = phoneCount;
    state.counters["per_phone"] = benchmark::Counter(static_cast<double>(rig.writes()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ControllerCorePressToWire)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Args({50, 64})
    ->Args({200, 64})
    ->Args({200, 400});

// The same sends without the press's reduction to devices and its publish:
// what the per-phone road alone costs.
void BM_ControllerCoreSendIntentToPhones(benchmark::State& state) {
    const int phoneCount = static_cast<int>(state.range(0));
    PerformBenchRig rig(phoneCount, static_cast<int>(state.range(1)));
    const OperatorIntent go = OperatorIntent::go();
    for (auto _ : state) {
        const Uuid press = Uuid::random();
        const auto started = std::chrono::steady_clock::now();
        for (const PhoneID& phone : rig.phones) rig.engine->sendIntentToPhone(go, phone, press, ControllerInstant(0));
        const auto finished = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(finished - started).count());
        rig.answer(press);
    }
    state.counters["per_phone"] = benchmark::Counter(static_cast<double>(state.iterations() * phoneCount),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ControllerCoreSendIntentToPhones)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Args({50, 64})
    ->Args({200, 400});

}  // namespace
}  // namespace vesk
