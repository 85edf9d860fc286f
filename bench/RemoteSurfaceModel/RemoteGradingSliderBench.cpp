#include "ControllerCore/Link/LinkChannel.hpp"
#include "ControllerCore/Nearby/LANFramedChannel.hpp"
#include "ControllerCore/Relay/RelayClientMessage.hpp"
#include "RemoteSurfaceModel/Model/RemoteControllerSurfaceModel.hpp"
#include "RemoteSurfaceModel/SurfaceTestRig.hpp"
#include "RemoteWireProtocol/WireTableSet.hpp"
#include "support/ControllerCoreTestAccess.hpp"
#include "support/SinkLANConnection.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vesk {
namespace {

// The relay end of a link for benchmarks: each frame is encoded into the
// "relay" message the room socket would carry, and the text dropped.
class GradingSliderBenchRelaySink final : public LinkChannel {
public:
    GradingSliderBenchRelaySink(std::string peerId, WireTableSet tables)
        : peerId_(std::move(peerId)), tables_(std::move(tables)) {}
    LinkEventHandler onEvent() const override { return handler_; }
    void setOnEvent(LinkEventHandler handler) override { handler_ = std::move(handler); }
    void start() override {}
    bool send(const WireFrame& frame) override {
        const auto message = RelayClientMessage::relayFrame(peerId_, frame, tables_);
        if (!message) return false;
        bytes += static_cast<std::int64_t>(message->encodedText().size());
        ++writes;
        return true;
    }
    void cancel() override {}

    std::int64_t bytes = 0;
    std::int64_t writes = 0;

private:
    LinkEventHandler handler_;
    const std::string peerId_;
    const WireTableSet tables_;
};

// Fifty checked phones, half nearby on real framed channels, half on the
// relay, each reporting a state, under the surface model.
struct GradingSliderBenchRig {
    testing::SurfaceTestRig rig;
    std::vector<std::shared_ptr<testing::SinkLANConnection>> nearby;
    std::vector<std::shared_ptr<GradingSliderBenchRelaySink>> relayed;
    std::vector<PhoneID> phones;
    std::unique_ptr<RemoteControllerSurfaceModel> model;

    explicit GradingSliderBenchRig(int phoneCount) {
        ControllerCore& engine = *rig.engine;
        for (int n = 0; n < phoneCount; ++n) {
            const bool relay = n % 2 == 1;
            const PhoneID phone{relay ? PhoneID::Route::relay : PhoneID::Route::lan,
                                "9A4E2C10-0000-4000-8000-" + std::to_string(100000000000 + n)};
            std::shared_ptr<LinkChannel> channel;
            if (relay) {
                relayed.push_back(
                    std::make_shared<GradingSliderBenchRelaySink>(phone.value, engine.composition().wireTables()));
                channel = relayed.back();
            } else {
                nearby.push_back(std::make_shared<testing::SinkLANConnection>());
                channel = LANFramedChannel::make(nearby.back(), engine.composition().wireTables(), {});
            }
            ControllerCoreTestAccess::addLivePhone(engine, phone, channel, "Phone " + std::to_string(n),
                                                   rig.clock->now());
            phones.push_back(phone);
        }
        model = rig.makeModel();
        for (const PhoneID& phone : phones) model->setControlled(phone.description(), true);
        rig.scheduler->advance(0);
    }

    std::int64_t writes() const {
        std::int64_t total = 0;
        for (const auto& connection : nearby) total += connection->writes;
        for (const auto& sink : relayed) total += sink->writes;
        return total;
    }

    // A quiet moment between two changes: the phones have answered, the
    // interval of every route has passed and the draft release has run.
    void settle() {
        static const WireOutcome applied{WireOutcome::Applied{std::nullopt}};
        CommandLedger& ledger = ControllerCoreTestAccess::ledger(*rig.engine);
        for (const PhoneID& phone : phones) {
            for (const CommandRecordRef& record : ledger.allRecordsForPhone(phone)) {
                if (record->state.isPending())
                    ledger.applyReceipt(WireReceipt{record->id, applied}, phone, rig.clock->now());
            }
        }
        rig.clock->advance(1.2);
        rig.scheduler->advance(1.2);
    }
};

// One grading slider change over fifty checked phones (half nearby, half on
// the relay): the published value, each phone's draft edited, its send let
// through the throttle, the grading command built, recorded in the ledger and
// written to its channel; then the engine's one publication of the sends (and
// the model's sync of its peers from it), the hold release re-armed and the
// controls' values recomputed. Each change comes after a quiet moment, so every phone is sent
// one: the costliest change of a drag. Goal: under 1 ms.
void BM_SurfaceGradingSliderChangeToChannels(benchmark::State& state) {
    const int phoneCount = static_cast<int>(state.range(0));
    GradingSliderBenchRig bench(phoneCount);
    double value = 0.1;
    bool everyPhoneReached = true;
    for (auto _ : state) {
        bench.settle();
        value = value > 0.5 ? 0.1 : value + 0.01;
        const std::int64_t before = bench.writes();
        const auto started = std::chrono::steady_clock::now();
        bench.model->setGradingValue(RemoteGradingField::contrast, value);
        const auto finished = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(finished - started).count());
        everyPhoneReached = everyPhoneReached && bench.writes() - before == phoneCount;
    }
    if (!everyPhoneReached) state.SkipWithError("a phone was not sent the change");
    state.counters["phones"] = phoneCount;
}
BENCHMARK(BM_SurfaceGradingSliderChangeToChannels)->Arg(50)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The changes in between, while the slider moves within the send interval:
// drafted and shown, every send held back for the trailing one.
void BM_SurfaceGradingSliderChangeThrottled(benchmark::State& state) {
    const int phoneCount = static_cast<int>(state.range(0));
    GradingSliderBenchRig bench(phoneCount);
    bench.model->setGradingValue(RemoteGradingField::contrast, 0.05);
    double value = 0.1;
    for (auto _ : state) {
        value = value > 0.5 ? 0.1 : value + 0.01;
        bench.model->setGradingValue(RemoteGradingField::contrast, value);
    }
    state.counters["phones"] = phoneCount;
}
BENCHMARK(BM_SurfaceGradingSliderChangeThrottled)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vesk
