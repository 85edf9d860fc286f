#include "ControllerCore/Engine/ControllerCore.hpp"
#include "RemoteWireProtocol/WireCodec.hpp"
#include "support/ControllerCoreTestAccess.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

constexpr int performBenchPhones = 50;

// Does what a live channel does with a frame before it reaches the socket:
// encodes it behind its length prefix.
class PerformBenchChannel final : public LinkChannel {
public:
    LinkEventHandler onEvent() const override { return handler_; }
    void setOnEvent(LinkEventHandler h) override { handler_ = std::move(h); }
    void start() override {}
    bool send(const WireFrame& frame) override {
        auto encoded = WireCodec::encodeFramed(frame);
        if (!encoded) return false;
        last = std::move(*encoded);
        ++frames;
        return true;
    }
    void cancel() override {}

    Bytes last;
    std::int64_t frames = 0;

private:
    LinkEventHandler handler_;
};

// 50 nearby phones mid-scene, each live with a clock estimate, so that GO
// reaches every one of them.
struct PerformBenchRig {
    std::shared_ptr<vesk::testing::CountingControllerClock> clock = std::make_shared<vesk::testing::CountingControllerClock>();
    std::shared_ptr<ControllerCore> engine;
    std::vector<std::shared_ptr<PerformBenchChannel>> channels;
    std::vector<PhoneID> phones;

    PerformBenchRig() {
        engine = ControllerCore::make(ControllerCore::Parts{
            .identity = ControllerIdentity{"linux-BENCH", "Desk", "1.0", "linux"},
            .clock = clock,
            .wallClock = [] { return std::chrono::system_clock::time_point(); },
            .discovery = nullptr,
            .dialer = nullptr,
            .videoAuthorizer = nullptr,
            .makeRelayRoom = nullptr,
            .relayCredentials = nullptr,
            .composition = ControllerComposition::copyStandard(),
            .excludedLANDeviceIDs = {},
            .scheduler = nullptr,
            .pathWatcher = nullptr,
            .discoveryDeferred = false,
        });
        for (int n = 0; n < performBenchPhones; ++n) {
            const PhoneID phone{PhoneID::Route::lan, "7D1C0A52-0000-4000-8000-" + std::to_string(100000000000 + n)};
            phones.push_back(phone);
            channels.push_back(std::make_shared<PerformBenchChannel>());
            const ControllerInstant at(0);
            ControllerCoreTestAccess::addLink(*engine, phone, channels.back(), at);
            const WireHello hello = WireHello::make(
                WireRole::phone, phone.value, "Phone " + std::to_string(n), "ios", "3.2",
                {std::string(PeerSession::clockSyncFeature), std::string(WireOperatorControl::feature)}, std::nullopt,
                WireProtocol::protocolVersion(), WireProtocol::minProtocolVersion());
            ControllerCoreTestAccess::deliver(*engine, phone, WireFrame{WireFrame::Hello{hello}}, at);
            // Three probes, each answered at once: the phone's clock 0.2 s ahead.
            for (int probe = 0; probe < 3; ++probe) {
                ControllerCoreTestAccess::deliver(*engine, phone, WireFrame{WireFrame::Pong{WireClockPong{0, 0.2, 0.2}}},
                                                  at);
            }
            WireState state{.stateSeq = 1, .deviceName = "Phone " + std::to_string(n), .timelineRevision = "rev-1",
                            .step = 3, .beatIndex = 2, .currentBeatId = "beat-3", .nextBeatId = "beat-4",
                            .surface = "messages"};
            ControllerCoreTestAccess::deliver(*engine, phone, WireFrame{WireFrame::State{state}}, at);
        }
        engine->publish();
        // The hellos and clock probes of the set-up are not the press's.
        for (const auto& channel : channels) channel->frames = 0;
    }
};

// One GO press to 50 live phones: from sendIntent until every phone's frame is
// encoded and handed to its channel, the press recorded and published. The
// ledger fills to its capacity over the run and stays full, the phones having
// answered every earlier press. Only the press is timed.
void BM_ControllerCorePressToWire(benchmark::State& state) {
    PerformBenchRig rig;
    const OperatorIntent go = OperatorIntent::go();
    const WireOutcome applied{
        WireOutcome::Applied{WireBeatPosition{.timelineRevision = "rev-1", .step = 4, .currentBeatId = "beat-4"}}};
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const Uuid press = rig.engine->sendIntent(go, rig.phones);
        const auto finished = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(finished - started).count());
        // The phones answer before the next press, as they do within a frame or two.
        CommandLedger& ledger = ControllerCoreTestAccess::ledger(*rig.engine);
        for (const CommandRecordRef& record : ledger.pressSummary(press).records) {
            ledger.applyReceipt(WireReceipt{record->id, applied}, record->phone, ControllerInstant(0));
        }
    }

    std::int64_t frames = 0;
    for (const auto& channel : rig.channels) frames += channel->frames;
    if (frames != state.iterations() * performBenchPhones) state.SkipWithError("a phone was not reached");
    state.counters["phones"] = performBenchPhones;
    state.counters["per_phone"] = benchmark::Counter(static_cast<double>(frames),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ControllerCorePressToWire)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The same 50 sends without the press's reduction to devices and its publish:
// what the per-phone road alone costs.
void BM_ControllerCoreSendIntentToPhones(benchmark::State& state) {
    PerformBenchRig rig;
    const OperatorIntent go = OperatorIntent::go();
    const WireOutcome applied{
        WireOutcome::Applied{WireBeatPosition{.timelineRevision = "rev-1", .step = 4, .currentBeatId = "beat-4"}}};
    for (auto _ : state) {
        const Uuid press = Uuid::random();
        const auto started = std::chrono::steady_clock::now();
        for (const PhoneID& phone : rig.phones) rig.engine->sendIntentToPhone(go, phone, press, ControllerInstant(0));
        const auto finished = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(finished - started).count());
        CommandLedger& ledger = ControllerCoreTestAccess::ledger(*rig.engine);
        for (const CommandRecordRef& record : ledger.pressSummary(press).records) {
            ledger.applyReceipt(WireReceipt{record->id, applied}, record->phone, ControllerInstant(0));
        }
    }
    state.counters["per_phone"] =
        benchmark::Counter(static_cast<double>(state.iterations() * performBenchPhones),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ControllerCoreSendIntentToPhones)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
}  // namespace vesk
