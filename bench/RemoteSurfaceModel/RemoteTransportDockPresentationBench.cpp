#include "RemoteSurfaceModel/Model/RemoteCommandScopeGathering.hpp"
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteTransportDockPresentation.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"

#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

namespace vesk {
namespace {

constexpr int transportDockBenchPhones = 200;
constexpr int transportDockBenchChecked = 50;

// The dock as the view rebuilds it on every update, read from the surface
// model: 200 connected phones (half nearby, half relay), 50 checked, the
// focused one not among them. Goal: under 200 µs. With argument 1 every name
// is shared by two phones, so each checked name needs its id suffix (the worst
// case: a show names its phones apart).
void BM_TransportDockPresentationFromModel(benchmark::State& state) {
    const bool sharedNames = state.range(0) == 1;
    testing::SurfaceTestRig rig;
    const auto model = rig.makeModel();
    std::vector<PhoneSnapshot> snapshots;
    std::set<std::string> checked;
    for (int n = 0; n < transportDockBenchPhones; ++n) {
        const bool relay = n % 2 == 1;
        const PhoneID phone =
            relay ? testing::relayPhone("phone-" + std::to_string(n)) : testing::lanPhone("phone-" + std::to_string(n));
        snapshots.push_back(
            testing::snapshotOf(phone, testing::stateNamed("Player " + std::to_string(sharedNames ? n / 2 : n)),
                                "device-" + std::to_string(n)));
        if (n % 4 == 0) checked.insert(phone.description());
    }
    testing::syncPeers(*model, std::move(snapshots));
    model->setControlledIDs(checked);
    model->setSelectedID("relay:phone-1");
    if (model->connectedControlledPeers().size() != transportDockBenchChecked) {
        state.SkipWithError("the model did not keep 50 connected checked devices");
        return;
    }
    const std::optional<RemotePeer> focused = model->selectedPeer();
    for (auto _ : state) {
        RemoteTransportDockPresentation dock = transportDockPresentation(focused, *model);
        benchmark::DoNotOptimize(dock);
    }
}
BENCHMARK(BM_TransportDockPresentationFromModel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The builder alone, from the 50 names in roster order rather than name order.
void BM_TransportDockPresentationBuilder(benchmark::State& state) {
    RemoteTransportDockPresentation::Inputs inputs;
    inputs.focusedName = "Player 7";
    inputs.checkedCount = transportDockBenchChecked;
    inputs.activeGroupName = "Act two";
    for (int n = transportDockBenchChecked - 1; n >= 0; --n) {
        inputs.connectedNames.push_back((n % 3 == 0 ? "player " : "Player ") + std::to_string(n * 4));
    }
    for (auto _ : state) {
        RemoteTransportDockPresentation dock = RemoteTransportDockPresentation::make(inputs);
        benchmark::DoNotOptimize(dock);
    }
}
BENCHMARK(BM_TransportDockPresentationBuilder)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vesk
