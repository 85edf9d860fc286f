#include "RemoteWireProtocol/WireCommandIngress.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace vesk;

// A phone under a steady stream of GO presses, one every 4 ms: with the
// standard retention about 75000 settled ids stay remembered, and each press
// also forgets the oldest ones (the settled queue compacts as it goes).
void BM_IngressSteadyStream(benchmark::State& state) {
    WireCommandDeduplicator deduplicator;
    WireCommandRequest request{
        .id = "",
        .command = {WireCommand::Go{{.expectedBeatId = "beat-2", .expectedStep = 7, .timelineRevision = "rev:1"}}},
    };
    const WireOutcome applied{WireOutcome::Applied{WireBeatPosition{.timelineRevision = "rev:1", .step = 8}}};
    double now = 0;
    std::int64_t sequence = 0;
    for (auto _ : state) {
        now += 0.004;
        request.id = "GO-" + std::to_string(++sequence);
        request.cueTiming = WireCueTiming{.pressedAt = now, .phoneOffset = 0, .uncertainty = 0.01};
        const auto at = WireCommandIngress::Now::phoneClock(now);
        const auto decision = WireCommandIngress::decide(request, deduplicator, at);
        const auto& apply = std::get<WireCommandIngress::Decision::Apply>(decision.value);
        benchmark::DoNotOptimize(WireCommandIngress::complete(apply.token, request, applied, deduplicator, at));
    }
    state.counters["remembered"] = static_cast<double>(deduplicator.count());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IngressSteadyStream)->Iterations(300000);

// A repeat of a remembered id, answered from its entry.
void BM_IngressRepeat(benchmark::State& state) {
    WireCommandDeduplicator deduplicator;
    const WireCommandRequest request{.id = "MUTE-1", .command = {WireCommand::SetMute{true}}};
    const auto at = WireCommandIngress::Now::phoneClock(1);
    const auto decision = WireCommandIngress::decide(request, deduplicator, at);
    WireCommandIngress::complete(std::get<WireCommandIngress::Decision::Apply>(decision.value).token, request,
                                 {WireOutcome::Applied{}}, deduplicator, at);
    for (auto _ : state) benchmark::DoNotOptimize(WireCommandIngress::decide(request, deduplicator, at));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IngressRepeat);

}  // namespace
