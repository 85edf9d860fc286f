#include "RemoteWireProtocol/WireRundown.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace vesk;

std::vector<WireBeatSummary> rundown(std::int64_t count) {
    std::vector<WireBeatSummary> beats;
    for (std::int64_t i = 0; i < count; ++i) {
        beats.push_back(WireBeatSummary{.id = "beat-" + std::to_string(i),
                                        .type = "message",
                                        .title = "Incoming message " + std::to_string(i),
                                        .cueLabel = "Door opens",
                                        .isDisabled = false});
    }
    return beats;
}

// A whole rundown at the most beats: split by the phone, joined by us, with
// the pages arriving last page first.
void BM_RundownSplitAndAssemble(benchmark::State& state) {
    const std::vector<WireBeatSummary> beats = rundown(state.range(0));
    for (auto _ : state) {
        auto pages = WireRundown::pages("rev:1", "Kitchen", beats);
        WireRundown::Assembler assembler;
        for (auto page = pages->rbegin(); page != pages->rend(); ++page) {
            benchmark::DoNotOptimize(assembler.accept(*page));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RundownSplitAndAssemble)->Arg(130)->Arg(4096);

// One cue label cut to a budget, as the phone does for every beat it sends.
void BM_FitCueLabel(benchmark::State& state) {
    const std::string label = "Door opens slowly while the kettle starts to whistle in the kitchen";
    for (auto _ : state) benchmark::DoNotOptimize(WireBeatSummary::fitCueLabel(label, 24));
}
BENCHMARK(BM_FitCueLabel);

}  // namespace
