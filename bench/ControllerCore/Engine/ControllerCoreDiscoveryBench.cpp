/*
 * Measures what it costs an engine to take in a growing crowd of nearby phones, depending on how
 * the arrivals are batched. The advertisements are built once, ahead of the timed loop. Every pass
 * then starts a new engine on a fake discovery and dialer and calls the discovery's handler
 * directly with one growing snapshot after another, so no real network takes part. Setting up and
 * destroying the engine happen with the timer paused.
 */
#include "ControllerCore/Engine/ControllerCore.hpp"
#include "RemoteWireProtocol/WireProtocol.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/TestEngine.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

constexpr int discoveryBenchPhones = 200;

// Phone n gets its own device id and name, so the engine sees separate phones. They share one
// loopback address, which is enough while the dialer is a fake.
LANAdvertisement discoveryBenchAdvertisement(int n) {
    const std::string name = "Phone " + std::to_string(n);
    TXTRecord record{{"deviceId", "phone-" + std::to_string(n)},
                     {"displayName", name},
                     {"protocolVersion", "1"},
                     {WireProtocol::txtAuthProtocolKey(), WireProtocol::authProtocols().front()}};
    const LANServiceEndpoint endpoint{name, "_trellimond._tcp", "local.", {{"127.0.0.1", 4000}}};
    return LANAdvertisement(describe(LANEndpoint{endpoint}), NearbyRouteLane::lanRestricted, endpoint,
                            std::move(record), name);
}

// 200 phones appearing on the network, handed to an engine that dials each one
// (the dials never answer) in snapshots of range(0) newly found phones each:
// 1 is one snapshot per resolved phone, 200 the whole crowd in one snapshot.
// Each snapshot lists every phone found so far, as discovery publishes them.
void BM_ControllerCoreDiscoveryArrivals(benchmark::State& state) {
    const int perSnapshot = static_cast<int>(state.range(0));
    std::vector<LANAdvertisement> advertisements;
    for (int n = 0; n < discoveryBenchPhones; ++n) advertisements.push_back(discoveryBenchAdvertisement(n));
    std::int64_t applied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new engine for each pass: one that had already been given these phones would find
        // nothing new in them.
        auto discovery = std::make_shared<vesk::testing::FakeLANDiscovery>();
        auto engine = vesk::testing::makeTestEngine(std::make_shared<vesk::testing::CountingControllerClock>(),
                                                    [&](ControllerCore::Parts& parts) {
                                                        parts.discovery = discovery;
                                                        parts.dialer = std::make_shared<vesk::testing::FakeLANDialer>();
                                                    });
        engine->start();
        state.ResumeTiming();
        // The advertisements handed over grow much faster than the phones: steps of 1 give 1 + 2 +
        // ... + 200 = 20,100 in 200 snapshots, steps of 10 give 2,100 in 20, and a step of 200
        // gives 200 in one.
        for (int found = perSnapshot;; found += perSnapshot) {
            const auto end = advertisements.begin() + std::min(found, discoveryBenchPhones);
            discovery->handler(LANDiscoverySnapshot{.advertisements = {advertisements.begin(), end},
                                                    .isBrowsing = true,
                                                    .failure = std::nullopt,
                                                    .isBlocked = false});
            ++applied;
            if (found >= discoveryBenchPhones) break;
        }
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["snapshots"] = static_cast<double>(applied) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ControllerCoreDiscoveryArrivals)->Arg(1)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesk
