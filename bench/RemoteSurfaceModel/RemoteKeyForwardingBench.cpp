#include "ControllerCore/Engine/ControllerCore.hpp"
#include "RemoteSurfaceModel/Commands/RemoteKeyRouting.hpp"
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

// Ten checked nearby phones, live on real framed channels.
struct KeyForwardingBenchRig {
    std::shared_ptr<vesk::testing::CountingControllerClock> clock =
        std::make_shared<vesk::testing::CountingControllerClock>();
    std::shared_ptr<ControllerCore> engine;
    std::vector<std::shared_ptr<vesk::testing::SinkLANConnection>> connections;
    std::vector<PhoneID> phones;

    explicit KeyForwardingBenchRig(int phoneCount) {
        engine = vesk::testing::makeTestEngine(clock);
        for (int n = 0; n < phoneCount; ++n) {
            const PhoneID phone{PhoneID::Route::lan, "5B0E1F3A-0000-4000-8000-" + std::to_string(100000000000 + n)};
            phones.push_back(phone);
            // Typing needs the phone's clock: the helper's probes give it.
            const WireState state{.stateSeq = 1,
                                  .deviceName = "Phone " + std::to_string(n),
                                  .timelineRevision = "rev-1",
                                  .step = 1,
                                  .surface = "messages"};
            connections.push_back(
                vesk::testing::addSinkNearbyPhone(*engine, phone, {std::string(PeerSession::clockSyncFeature)}, state));
        }
        engine->publish();
        for (const auto& connection : connections) connection->writes = 0;
    }
};

// One typed key: translated from the key press, routed, and its keyboard
// command built, recorded and framed for each of the ten phones, the bytes
// handed to each connection. The model's press dispatch is not in the path:
// the engine is handed the routed intent for the phones directly.
void BM_RemoteKeyForwardingKeyToFrames(benchmark::State& state) {
    KeyForwardingBenchRig rig(static_cast<int>(state.range(0)));
    const RemoteKeyPress press{Qt::Key_A, "a", Qt::NoModifier, false};
    const RemoteForwardedKeyFacts facts{
        .keyboardForwardingActive = true, .hasCommandTargets = true, .operatorCommandsAvailable = true};
    for (auto _ : state) {
        const std::optional<WireKeyboardEvent> key = forwardedKeyFromEvent(press);
        const RemoteForwardedKeyStep step = routeForwardedKey(*key, false, facts);
        const auto& perform = std::get<RemoteForwardedKeyStep::Perform>(step.value);
        benchmark::DoNotOptimize(rig.engine->sendIntent(perform.intent, rig.phones));
    }
    std::int64_t writes = 0;
    for (const auto& connection : rig.connections) writes += connection->writes;
    if (writes != state.iterations() * state.range(0)) state.SkipWithError("a phone missed a key");
}
BENCHMARK(BM_RemoteKeyForwardingKeyToFrames)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vesk
